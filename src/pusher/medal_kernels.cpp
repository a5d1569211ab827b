// The push kernels: where the found medals go, in plain code, SSE2 and AVX2.
#include "medal_kernels.h"
#include "intrinsics.h"

#include <bit>
#include <cmath>

namespace medal {

namespace {

// The same results for a fraction of the cost. cos(atan2(dz, dx)) is dx / r
// and sin is dz / r; computed so, they lie within about 1e-15 of the exact
// values, and so do the library's (a few units in the last place of theta,
// then of the cosine or sine). Where a window of kSure around the quick value
// rounds to one float and lies on one side of every threshold, the library's
// value rounds and compares the same way; anywhere else (near a rounding
// boundary, near 0 or 1, a zero or non-finite difference) ask the library.
constexpr double kSure = 1e-12;

// Where a medal at (x, z) goes when pushed in direction d, as applyPush
// moves it.
template <PushRule rule>
void pushedTo(float x, float z, const Direction& d, float& newX, float& newZ) {
    const double moveCos = kPushStep * d.cosine;
    const double moveSin = kPushStep * d.sine;
    bool forward;
    if constexpr (rule == PushRule::Dropping)
        forward = d.cosineAtLeastThird;
    else if constexpr (rule == PushRule::Layers12)
        forward = d.cosineAtLeastOne || (d.cosineNonNegative && z >= kRuleL12Back);
    else
        forward = d.cosineNonNegative;
    newZ = forward ? sum(z, -moveCos) : sum(z, moveSin);
    newX = sum(x, moveCos);
}

// The kernels at work on one search's found medals.
struct Pushes {
    MedalGrid::Near& near;
    float* newX;
    float* newZ;

    // Where medal k goes when pushed in direction d, as the rules move it.
    template <PushRule rule>
    void pushTo(int k, const Direction& d) {
        pushedTo<rule>(near.xs[k], near.zs[k], d, newX[k], newZ[k]);
    }

    // Where each medal goes, a block at a time: the quick way
    // (cos(atan2(dz, dx)) as dx / r and sin as dz / r, see kSure), and
    // through exactDirection for the few that the quick way cannot settle.
    template <PushRule rule>
    void pushAllPlain(int count, float xi, float zi);
#if MIRUTEKA_SIMD
    template <PushRule rule>
    void pushAllSse2(int count, float xi, float zi);
    template <PushRule rule>
    void pushAllAvx2(int count, float xi, float zi);
#endif
    template <PushRule rule>
    void pushAll(MedalGrid::Simd simd, int count, float xi, float zi) {
        switch (simd) {
#if MIRUTEKA_SIMD
        case MedalGrid::Simd::Avx2: return pushAllAvx2<rule>(count, xi, zi);
        case MedalGrid::Simd::Sse2: return pushAllSse2<rule>(count, xi, zi);
#endif
        default: return pushAllPlain<rule>(count, xi, zi);
        }
    }

    // The lanes past the last one found up to a block of four repeat it.
    void padToFour(int count) {
        for (int k = count; k < count + 3; ++k) {
            near.xs[k] = near.xs[count - 1];
            near.zs[k] = near.zs[count - 1];
        }
    }

    void unsureTo(unsigned lanes, int k, float xi, float zi, PushRule rule) {
        for (; lanes != 0; lanes &= lanes - 1) {
            const int lane = k + std::countr_zero(lanes);
            const Direction d = exactDirection(near.xs[lane] - xi, near.zs[lane] - zi);
            switch (rule) {
            case PushRule::Dropping: pushTo<PushRule::Dropping>(lane, d); break;
            case PushRule::Layers12: pushTo<PushRule::Layers12>(lane, d); break;
            case PushRule::Layer3: pushTo<PushRule::Layer3>(lane, d); break;
            }
        }
    }
};

#if MIRUTEKA_SIMD
// Two medals in each half of a 128-bit register: the same float and double
// operations as the plain loop below, lane by lane.
template <PushRule rule>
void Pushes::pushAllSse2(int count, float xi, float zi) {
    padToFour(count);
    const __m128 vxi = _mm_set1_ps(xi), vzi = _mm_set1_ps(zi);
    const __m128d reach = _mm_set1_pd(kReachSquared), one = _mm_set1_pd(1), three = _mm_set1_pd(kPushStep);
    const __m128d sure = _mm_set1_pd(kSure), belowOne = _mm_set1_pd(1 - kSure), nearThird = _mm_set1_pd(4 * kSure);
    const __m128d tiny = _mm_set1_pd(1e-6), back = _mm_set1_pd(kRuleL12Back);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    for (int k = 0; k < count; k += 4) {
        const __m128 x4 = _mm_load_ps(near.xs + k), z4 = _mm_load_ps(near.zs + k);
        const __m128 dx4 = _mm_sub_ps(x4, vxi), dz4 = _mm_sub_ps(z4, vzi);
        __m128 half[2][2]; // new x and z of lanes 0, 1 and of lanes 2, 3, as two floats each
        unsigned unsure = 0;
        for (int h = 0; h < 2; ++h) {
            const __m128d dx = _mm_cvtps_pd(h ? _mm_movehl_ps(dx4, dx4) : dx4);
            const __m128d dz = _mm_cvtps_pd(h ? _mm_movehl_ps(dz4, dz4) : dz4);
            const __m128d x = _mm_cvtps_pd(h ? _mm_movehl_ps(x4, x4) : x4);
            const __m128d z = _mm_cvtps_pd(h ? _mm_movehl_ps(z4, z4) : z4);
            const __m128d squared = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dz, dz));
            const __m128d inverse = _mm_div_pd(one, _mm_sqrt_pd(squared));
            const __m128d cosine = _mm_mul_pd(dx, inverse), sine = _mm_mul_pd(dz, inverse);
            const __m128 cosineF = _mm_cvtpd_ps(cosine), sineF = _mm_cvtpd_ps(sine);
            const __m128 settled = _mm_and_ps(
                _mm_cmpeq_ps(_mm_cvtpd_ps(_mm_sub_pd(cosine, sure)), _mm_cvtpd_ps(_mm_add_pd(cosine, sure))),
                _mm_cmpeq_ps(_mm_cvtpd_ps(_mm_sub_pd(sine, sure)), _mm_cvtpd_ps(_mm_add_pd(sine, sure))));
            const __m128d triple = _mm_mul_pd(three, cosine);
            __m128d clear = _mm_and_pd(_mm_cmpgt_pd(_mm_and_pd(cosine, magnitude), tiny),
                                       _mm_cmpgt_pd(_mm_and_pd(sine, magnitude), tiny));
            clear = _mm_and_pd(clear, _mm_cmplt_pd(cosine, belowOne));
            clear = _mm_and_pd(clear, _mm_cmpgt_pd(_mm_and_pd(_mm_sub_pd(triple, one), magnitude), nearThird));
            const __m128d pushed = _mm_cmple_pd(squared, reach);
            const __m128d nonNegative = _mm_cmpgt_pd(cosine, _mm_setzero_pd());
            __m128d forward;
            if constexpr (rule == PushRule::Dropping)
                forward = _mm_cmpgt_pd(triple, one);
            else if constexpr (rule == PushRule::Layers12)
                forward = _mm_and_pd(nonNegative, _mm_cmpge_pd(z, back));
            else
                forward = nonNegative;
            const __m128d moveCos = _mm_mul_pd(three, _mm_cvtps_pd(cosineF));
            const __m128d moveSin = _mm_mul_pd(three, _mm_cvtps_pd(sineF));
            const __m128d movedX = _mm_add_pd(x, moveCos);
            const __m128d movedZ = _mm_or_pd(_mm_and_pd(forward, _mm_sub_pd(z, moveCos)),
                                             _mm_andnot_pd(forward, _mm_add_pd(z, moveSin)));
            half[h][0] = _mm_cvtpd_ps(_mm_or_pd(_mm_and_pd(pushed, movedX), _mm_andnot_pd(pushed, x)));
            half[h][1] = _mm_cvtpd_ps(_mm_or_pd(_mm_and_pd(pushed, movedZ), _mm_andnot_pd(pushed, z)));
            // Pushed, and not both settled in float and clear of the thresholds.
            const unsigned settledBits = static_cast<unsigned>(_mm_movemask_ps(settled)) & 3;
            unsure |= (static_cast<unsigned>(_mm_movemask_pd(pushed)) & ~(settledBits & _mm_movemask_pd(clear)))
                      << (2 * h);
        }
        _mm_store_ps(newX + k, _mm_movelh_ps(half[0][0], half[1][0]));
        _mm_store_ps(newZ + k, _mm_movelh_ps(half[0][1], half[1][1]));
        unsureTo(unsure, k, xi, zi, rule);
    }
}

// Four medals in one 256-bit register.
template <PushRule rule>
__attribute__((target("avx2"))) void Pushes::pushAllAvx2(int count, float xi, float zi) {
    padToFour(count);
    const __m128 vxi = _mm_set1_ps(xi), vzi = _mm_set1_ps(zi);
    const __m256d reach = _mm256_set1_pd(kReachSquared), one = _mm256_set1_pd(1), three = _mm256_set1_pd(kPushStep);
    const __m256d sure = _mm256_set1_pd(kSure), belowOne = _mm256_set1_pd(1 - kSure);
    const __m256d nearThird = _mm256_set1_pd(4 * kSure);
    const __m256d tiny = _mm256_set1_pd(1e-6), back = _mm256_set1_pd(kRuleL12Back);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    for (int k = 0; k < count; k += 4) {
        const __m128 x4 = _mm_load_ps(near.xs + k), z4 = _mm_load_ps(near.zs + k);
        const __m256d dx = _mm256_cvtps_pd(_mm_sub_ps(x4, vxi)), dz = _mm256_cvtps_pd(_mm_sub_ps(z4, vzi));
        const __m256d x = _mm256_cvtps_pd(x4), z = _mm256_cvtps_pd(z4);
        const __m256d squared = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dz, dz));
        const __m256d inverse = _mm256_div_pd(one, _mm256_sqrt_pd(squared));
        const __m256d cosine = _mm256_mul_pd(dx, inverse), sine = _mm256_mul_pd(dz, inverse);
        const __m128 cosineF = _mm256_cvtpd_ps(cosine), sineF = _mm256_cvtpd_ps(sine);
        const __m128 settled = _mm_and_ps(_mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_sub_pd(cosine, sure)),
                                                       _mm256_cvtpd_ps(_mm256_add_pd(cosine, sure))),
                                          _mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_sub_pd(sine, sure)),
                                                       _mm256_cvtpd_ps(_mm256_add_pd(sine, sure))));
        const __m256d triple = _mm256_mul_pd(three, cosine);
        __m256d clear = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(cosine, magnitude), tiny, _CMP_GT_OQ),
                                      _mm256_cmp_pd(_mm256_and_pd(sine, magnitude), tiny, _CMP_GT_OQ));
        clear = _mm256_and_pd(clear, _mm256_cmp_pd(cosine, belowOne, _CMP_LT_OQ));
        clear = _mm256_and_pd(
            clear, _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(triple, one), magnitude), nearThird, _CMP_GT_OQ));
        const __m256d pushed = _mm256_cmp_pd(squared, reach, _CMP_LE_OQ);
        const __m256d nonNegative = _mm256_cmp_pd(cosine, _mm256_setzero_pd(), _CMP_GT_OQ);
        __m256d forward;
        if constexpr (rule == PushRule::Dropping)
            forward = _mm256_cmp_pd(triple, one, _CMP_GT_OQ);
        else if constexpr (rule == PushRule::Layers12)
            forward = _mm256_and_pd(nonNegative, _mm256_cmp_pd(z, back, _CMP_GE_OQ));
        else
            forward = nonNegative;
        const __m256d moveCos = _mm256_mul_pd(three, _mm256_cvtps_pd(cosineF));
        const __m256d moveSin = _mm256_mul_pd(three, _mm256_cvtps_pd(sineF));
        const __m256d movedX = _mm256_add_pd(x, moveCos);
        const __m256d movedZ = _mm256_blendv_pd(_mm256_add_pd(z, moveSin), _mm256_sub_pd(z, moveCos), forward);
        _mm_store_ps(newX + k, _mm256_cvtpd_ps(_mm256_blendv_pd(x, movedX, pushed)));
        _mm_store_ps(newZ + k, _mm256_cvtpd_ps(_mm256_blendv_pd(z, movedZ, pushed)));
        const unsigned unsure = static_cast<unsigned>(_mm256_movemask_pd(pushed)) &
                                ~static_cast<unsigned>(_mm_movemask_ps(settled) & _mm256_movemask_pd(clear));
        unsureTo(unsure, k, xi, zi, rule);
    }
}

#endif

template <PushRule rule>
void Pushes::pushAllPlain(int count, float xi, float zi) {
    for (int k = 0; k < count; ++k) {
        const double dx = static_cast<float>(near.xs[k] - xi), dz = static_cast<float>(near.zs[k] - zi);
        const double squared = dx * dx + dz * dz;
        if (!(squared <= kReachSquared)) {
            newX[k] = near.xs[k];
            newZ[k] = near.zs[k];
            continue;
        }
        const double inverse = 1 / std::sqrt(squared);
        const double cosine = dx * inverse, sine = dz * inverse;
        const bool settled = static_cast<float>(cosine - kSure) == static_cast<float>(cosine + kSure) &&
                             static_cast<float>(sine - kSure) == static_cast<float>(sine + kSure) &&
                             std::abs(cosine) > 1e-6 && std::abs(sine) > 1e-6 && cosine < 1 - kSure &&
                             std::abs(3 * cosine - 1) > 4 * kSure;
        pushTo<rule>(k, settled ? Direction{static_cast<float>(cosine), static_cast<float>(sine), false, cosine > 0,
                                            3 * cosine > 1}
                                : exactDirection(near.xs[k] - xi, near.zs[k] - zi));
    }
}

} // namespace

void pushFound(MedalGrid::Simd simd, PushRule rule, MedalGrid::Near& near, int count, float xi, float zi, float* newX,
               float* newZ) {
    Pushes pushes{near, newX, newZ};
    switch (rule) {
    case PushRule::Dropping: pushes.pushAll<PushRule::Dropping>(simd, count, xi, zi); break;
    case PushRule::Layers12: pushes.pushAll<PushRule::Layers12>(simd, count, xi, zi); break;
    case PushRule::Layer3: pushes.pushAll<PushRule::Layer3>(simd, count, xi, zi); break;
    }
}

} // namespace medal
