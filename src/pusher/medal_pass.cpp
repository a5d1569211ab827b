#include "medal_pass.h"
#include "intrinsics.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// The pushes of a medal go four at a time through SSE2 (which every x86-64
// processor has) or, where the processor has them, AVX2, or eight at a time
// through AVX-512; the plain loop, the only one elsewhere, gives the same
// results (MedalGrid::Simd).

namespace {

constexpr float kFallStep = 7;          // a dropping medal falls this much per frame
constexpr float kLandingHeight = -238;  // where a dropping medal has landed
constexpr float kLaneLeft = 150;        // x limits of dropping medals and of the pusher's lane
constexpr float kLaneRight = 485;
constexpr float kBackWall = 900;
constexpr float kCreep = 0.04f;         // drift of a landed dropping medal towards the back wall
constexpr double kTopEdge = 600;        // the pusher's top ends at pusherPos + 600
constexpr double kFace = 620;           // its face stands at pusherPos + 620
constexpr float kBackLine = 620;        // MEDAL_BACK behind it, MEDAL_FRONT in front
constexpr float kFrontEdge = 370;
constexpr float kEdgeFall = 10;         // fall per frame over an edge
constexpr float kTrayLeft = 100, kTrayRight = 545, kTrayDrift = 5;
constexpr float kPocketLeft = 290, kPocketRight = 360, kPocketHeight = -360;
constexpr float kPocketedX = -500;
constexpr float kGoneHeight = -600;     // a falling medal is finished here
constexpr float kSideLeft = 60, kSideRight = 575;
constexpr float kRailLeft = 90, kRailRight = 540, kRailZ = 420, kRailStep = 3;
constexpr float kSettleStep = 3;
constexpr float kPushedHeight = -295;   // only medals at least this high are pushed
constexpr double kReachSquared = 900;   // 30 squared
constexpr double kPushStep = 3;
constexpr double kRuleL12Back = 600;

// The floor of each table layer; other layers have none.
constexpr float kLayerFloor[4] = {0, -295, -292, -289};

bool onTable(std::int32_t state) { return state == MEDAL_BACK || state == MEDAL_FRONT; }

float sum(float a, double b) { return static_cast<float>(static_cast<double>(a) + b); }

enum class PushRule { Dropping, Layers12, Layer3 };

// The direction from one medal to another as a push uses it: the cosine and
// sine of atan2(dz, dx) in single precision, and the three comparisons that
// the rules make with the double-precision cosine.
struct Direction {
    float cosine, sine;
    bool cosineAtLeastOne, cosineNonNegative, cosineAtLeastThird;
};

// Through the maths library's atan2, cos and sin, as the rules are written.
Direction libraryDirection(double dx, double dz) {
    const double theta = std::atan2(dz, dx);
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    return {static_cast<float>(cosine), static_cast<float>(sine), cosine >= 1, cosine >= 0, 3 * cosine >= 1};
}


// Where dx or dz is zero, atan2 answers exactly +-0, +-pi/2 or +-pi by the
// signs alone, so the library's direction there is asked once per sign.
Direction exactDirection(float dx, float dz) {
    static const Direction zeroZ[2][2] = {
        {libraryDirection(1, 0), libraryDirection(-1, 0)},  // +0: dx from +0 up, dx from -0 down
        {libraryDirection(1, -0.0), libraryDirection(-1, -0.0)}};
    static const Direction zeroX[2] = {libraryDirection(0, 1), libraryDirection(0, -1)};
    if (dz == 0) return zeroZ[std::signbit(dz)][std::signbit(dx)];
    if (dx == 0) return zeroX[std::signbit(dz)];
    return libraryDirection(dx, dz);
}

// The same results for a fraction of the cost. cos(atan2(dz, dx)) is dx / r
// and sin is dz / r; computed so, they lie within about 1e-15 of the exact
// values, and so do the library's (a few units in the last place of theta,
// then of the cosine or sine). Where a window of kSure around the quick value
// rounds to one float and lies on one side of every threshold, the library's
// value rounds and compares the same way; anywhere else (near a rounding
// boundary, near 0 or 1, a zero or non-finite difference) ask the library.
constexpr double kSure = 1e-12;

// Medal j pushed in direction d: straight away from its pusher, or, when it
// lies to the pusher's right, forward (towards -z) and right by the same
// amount (always for dropping medals and layer 3; in layers 1 and 2 only
// while j is in the back part, z 600 or more).
void applyPush(SaveData& t, int j, const Direction& d, PushRule rule) {
    const double moveCos = kPushStep * d.cosine;
    const double moveSin = kPushStep * d.sine;
    bool forward = false;
    switch (rule) {
    case PushRule::Dropping: forward = d.cosineAtLeastThird; break;
    case PushRule::Layers12: forward = d.cosineAtLeastOne || (d.cosineNonNegative && t.medalZ[j] >= kRuleL12Back); break;
    case PushRule::Layer3: forward = d.cosineNonNegative; break;
    }
    if (forward)
        t.medalZ[j] = sum(t.medalZ[j], -moveCos);
    else
        t.medalZ[j] = sum(t.medalZ[j], moveSin);
    t.medalX[j] = sum(t.medalX[j], moveCos);
}

// Medal i pushes medal j by 3 when j lies within 30 of it. Only j moves.
void push(SaveData& t, int i, int j, PushRule rule) {
    const float dx = t.medalX[j] - t.medalX[i];
    const float dz = t.medalZ[j] - t.medalZ[i];
    const double ddx = dx, ddz = dz;
    // Only a distance known to be 30 or less: a non-finite position (read
    // from a damaged save) has no distance, and pushes nobody and is pushed
    // by nobody, rather than turning every medal of its layer into NaN.
    if (!(ddx * ddx + ddz * ddz <= kReachSquared)) return;
    applyPush(t, j, libraryDirection(ddx, ddz), rule);
}

bool pushesAsDropping(const SaveData& t, int i, int j) {
    return t.medalState[j] == MEDAL_DROPPING && j != i && t.medalY[j] >= kPushedHeight &&
           t.medalState[i] == MEDAL_DROPPING;
}

bool pushesInLayer(const SaveData& t, int i, int j, int layer) {
    return onTable(t.medalState[j]) && j != i && t.medalY[j] >= kPushedHeight && onTable(t.medalState[i]) &&
           t.medalLayer[i] == layer && t.medalLayer[j] == layer;
}

// Every pair tested, as the rules are written.
struct LiteralSearch {
    void begin(const SaveData&) {}
    void fetch(SaveData&, int) {}
    void moved(const SaveData&, int) {}
    void end(SaveData&) {}

    void pushDropping(SaveData& t, int i) {
        for (int j = 0; j < MEDAL_SLOTS; ++j)
            if (pushesAsDropping(t, i, j)) push(t, i, j, PushRule::Dropping);
    }

    void pushLayers(SaveData& t, int i) {
        for (int layer = 1; layer <= 3; ++layer) {
            const PushRule rule = layer == 3 ? PushRule::Layer3 : PushRule::Layers12;
            for (int j = 0; j < MEDAL_SLOTS; ++j)
                if (pushesInLayer(t, i, j, layer)) push(t, i, j, rule);
        }
    }
};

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

// Only the medals that the grid puts near. The grid's groups hold exactly
// the medals of one state and layer, and it leaves out the medals lower
// than the pushed height, so of the tests that decide a push only the exact
// reach remains.
//
// The pushes of one medal i never meet: a push moves only the medal j that
// it pushes, and whether and how j is pushed depends only on j and on i,
// which stands still during its own turn. So i pushes the same medals, by
// the same amounts, whatever the order: the pushes of i are worked out
// together from the positions before any of them, then stored, and leave
// the table exactly as in ascending j.
struct GridSearch {
    MedalGrid& grid;
    // The medals that may lie within reach of the pushing medal, then where
    // each goes (where it is, if it is not pushed).
    MedalGrid::Near near;
    alignas(32) float newX[MedalGrid::Near::kRoom];
    alignas(32) float newZ[MedalGrid::Near::kRoom];

    explicit GridSearch(MedalGrid& g) : grid(g) {}
    // The pushes move the grid's copies only; the table learns a medal's
    // position before its turn and everybody's at the end of the pass.
    void begin(const SaveData& t) { grid.sync(t); }
    void fetch(SaveData& t, int slot) { grid.fetch(t, slot); }
    void moved(const SaveData& t, int slot) { grid.update(t, slot); }
    void end(SaveData& t) {
        grid.storeAll(t);
        grid.remember(t);
    }

    // Where medal k goes when pushed in direction d, as applyPush moves it.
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
    template <PushRule rule>
    void pushAllAvx512(int count, float xi, float zi);
#endif
    template <PushRule rule>
    void pushAll(int count, float xi, float zi) {
        switch (grid.simd()) {
#if MIRUTEKA_SIMD
        case MedalGrid::Simd::Avx512: return pushAllAvx512<rule>(count, xi, zi);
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

    void pushNear(SaveData& t, int i, int group, PushRule rule) {
        const float xi = t.medalX[i], zi = t.medalZ[i];
        const int count = grid.gather(xi, zi, group, i, near);
        if (count == 0) return;
        switch (rule) {
        case PushRule::Dropping: pushAll<PushRule::Dropping>(count, xi, zi); break;
        case PushRule::Layers12: pushAll<PushRule::Layers12>(count, xi, zi); break;
        case PushRule::Layer3: pushAll<PushRule::Layer3>(count, xi, zi); break;
        }
        grid.moveFound(near, newX, newZ);
    }

    void pushDropping(SaveData& t, int i) {
        if (t.medalState[i] == MEDAL_DROPPING) pushNear(t, i, 0, PushRule::Dropping);
    }

    void pushLayers(SaveData& t, int i) {
        const int layer = t.medalLayer[i];
        if (!onTable(t.medalState[i]) || layer < 1 || layer > 3) return;
        pushNear(t, i, layer, layer == 3 ? PushRule::Layer3 : PushRule::Layers12);
    }
};

#if MIRUTEKA_SIMD
// Two medals in each half of a 128-bit register: the same float and double
// operations as the plain loop below, lane by lane.
template <PushRule rule>
void GridSearch::pushAllSse2(int count, float xi, float zi) {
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
__attribute__((target("avx2"))) void GridSearch::pushAllAvx2(int count, float xi, float zi) {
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

// Eight medals in one 512-bit register, the lane tests straight into masks.
template <PushRule rule>
__attribute__((target("avx512f,avx512vl"))) void GridSearch::pushAllAvx512(int count, float xi, float zi) {
    const __m256 vxi = _mm256_set1_ps(xi), vzi = _mm256_set1_ps(zi);
    const __m512d reach = _mm512_set1_pd(kReachSquared), one = _mm512_set1_pd(1), three = _mm512_set1_pd(kPushStep);
    const __m512d sure = _mm512_set1_pd(kSure), belowOne = _mm512_set1_pd(1 - kSure);
    const __m512d nearThird = _mm512_set1_pd(4 * kSure);
    const __m512d tiny = _mm512_set1_pd(1e-6), back = _mm512_set1_pd(kRuleL12Back);
    for (int k = 0; k < count; k += 8) {
        // Lanes past the last one found hold zeros and are not pushed.
        const __mmask8 found = count - k >= 8 ? 0xff : static_cast<__mmask8>((1u << (count - k)) - 1);
        const __m256 x8 = _mm256_maskz_load_ps(found, near.xs + k), z8 = _mm256_maskz_load_ps(found, near.zs + k);
        const __m512d dx = _mm512_cvtps_pd(_mm256_sub_ps(x8, vxi)), dz = _mm512_cvtps_pd(_mm256_sub_ps(z8, vzi));
        const __m512d x = _mm512_cvtps_pd(x8), z = _mm512_cvtps_pd(z8);
        const __m512d squared = _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dz, dz));
        const __m512d inverse = _mm512_div_pd(one, _mm512_sqrt_pd(squared));
        const __m512d cosine = _mm512_mul_pd(dx, inverse), sine = _mm512_mul_pd(dz, inverse);
        const __m256 cosineF = _mm512_cvtpd_ps(cosine), sineF = _mm512_cvtpd_ps(sine);
        const __mmask8 settled = _mm256_cmp_ps_mask(_mm512_cvtpd_ps(_mm512_sub_pd(cosine, sure)),
                                                    _mm512_cvtpd_ps(_mm512_add_pd(cosine, sure)), _CMP_EQ_OQ) &
                                 _mm256_cmp_ps_mask(_mm512_cvtpd_ps(_mm512_sub_pd(sine, sure)),
                                                    _mm512_cvtpd_ps(_mm512_add_pd(sine, sure)), _CMP_EQ_OQ);
        const __m512d triple = _mm512_mul_pd(three, cosine);
        const __mmask8 clear = _mm512_cmp_pd_mask(_mm512_abs_pd(cosine), tiny, _CMP_GT_OQ) &
                               _mm512_cmp_pd_mask(_mm512_abs_pd(sine), tiny, _CMP_GT_OQ) &
                               _mm512_cmp_pd_mask(cosine, belowOne, _CMP_LT_OQ) &
                               _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(triple, one)), nearThird, _CMP_GT_OQ);
        const __mmask8 pushed = _mm512_mask_cmp_pd_mask(found, squared, reach, _CMP_LE_OQ);
        const __mmask8 nonNegative = _mm512_cmp_pd_mask(cosine, _mm512_setzero_pd(), _CMP_GT_OQ);
        __mmask8 forward;
        if constexpr (rule == PushRule::Dropping)
            forward = _mm512_cmp_pd_mask(triple, one, _CMP_GT_OQ);
        else if constexpr (rule == PushRule::Layers12)
            forward = nonNegative & _mm512_cmp_pd_mask(z, back, _CMP_GE_OQ);
        else
            forward = nonNegative;
        const __m512d moveCos = _mm512_mul_pd(three, _mm512_cvtps_pd(cosineF));
        const __m512d moveSin = _mm512_mul_pd(three, _mm512_cvtps_pd(sineF));
        const __m512d movedX = _mm512_add_pd(x, moveCos);
        const __m512d movedZ = _mm512_mask_blend_pd(forward, _mm512_add_pd(z, moveSin), _mm512_sub_pd(z, moveCos));
        _mm256_store_ps(newX + k, _mm512_cvtpd_ps(_mm512_mask_blend_pd(pushed, x, movedX)));
        _mm256_store_ps(newZ + k, _mm512_cvtpd_ps(_mm512_mask_blend_pd(pushed, z, movedZ)));
        unsureTo(static_cast<unsigned>(pushed & ~(settled & clear)), k, xi, zi, rule);
    }
}

#endif

template <PushRule rule>
void GridSearch::pushAllPlain(int count, float xi, float zi) {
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

// Sub-step b: falling, landing, riding on the pusher, pushes among dropping medals.
template <class Search>
void dropping(SaveData& t, const PusherScene& p, PusherSink& sink, Search& search, int i) {
    float& x = t.medalX[i];
    float& y = t.medalY[i];
    float& z = t.medalZ[i];
    if (x <= kLaneLeft) x = kLaneLeft;
    if (x >= kLaneRight) x = kLaneRight;
    if (z >= kBackWall) z = kBackWall;
    if (y > kLandingHeight) {
        y -= kFallStep;
        search.moved(t, i);
        return;
    }
    if (static_cast<double>(z) <= static_cast<double>(p.pusherPos) + kTopEdge) {
        // In front of the pusher's top: onto the table, layer 3 only at the second draw.
        int layer = sink.randomInt(2) + 1;
        if (layer == 3) layer = sink.randomInt(2) + 1;
        t.medalLayer[i] = layer;
        t.medalState[i] = MEDAL_BACK;
    }
    // On the pusher's top a medal rides with it and creeps to the back wall,
    // which holds it at 900 while the pusher moves on beneath it.
    z = sum(z, static_cast<double>(p.pusherSpeed) + static_cast<double>(kCreep));
    search.moved(t, i);
    search.pushDropping(t, i);
}

// Sub-step c: in the pusher's lane, the face pushes it forward.
void back(SaveData& t, const PusherScene& p, int i) {
    float& x = t.medalX[i];
    float& z = t.medalZ[i];
    if (z >= kBackLine) {
        if (x <= kLaneLeft)
            x = kLaneLeft;
        else if (x >= kLaneRight)
            x = kLaneRight;
    }
    const double face = static_cast<double>(p.pusherPos) + kFace;
    if (static_cast<double>(z) >= face) z = static_cast<float>(face);
    if (z <= kBackLine) t.medalState[i] = MEDAL_FRONT;
}

// Sub-step d: the front edge with the pocket and the tray, the face, the
// open sides and the rails. All of it runs for a medal that began it in
// front, even once it was pocketed or won on the way.
void front(SaveData& t, PusherScene& p, PusherSink& sink, int i) {
    float& x = t.medalX[i];
    float& y = t.medalY[i];
    float& z = t.medalZ[i];
    if (z <= kFrontEdge) {
        if (x <= kTrayLeft) x -= kTrayDrift;
        if (x >= kTrayRight) x += kTrayDrift;
        y -= kEdgeFall;
        if (x >= kPocketLeft && x <= kPocketRight && y <= kPocketHeight) {
            ++p.slotStock;
            t.medalState[i] = MEDAL_FREE;
            x = kPocketedX;
            if (p.lotteryState == LOTTERY_BONUS) ++p.bonusEntered;
        }
        if (y <= kGoneHeight) {
            sink.playSound(PusherSound::TrayMedal);
            t.medalState[i] = MEDAL_FREE;
            addWonMedal(t);
        }
    }
    const double face = static_cast<double>(p.pusherPos) + kFace;
    if (static_cast<double>(z) >= face) z = static_cast<float>(face);
    if (x < kSideLeft || x > kSideRight) {
        y -= kEdgeFall;
        if (y <= kGoneHeight) {
            t.medalState[i] = MEDAL_FREE;
            y = 0;
        }
    }
    if (x <= kRailLeft && z <= kRailZ) {
        z = kRailZ;
        x -= kRailStep;
    }
    if (x >= kRailRight && z <= kRailZ) {
        z = kRailZ;
        x += kRailStep;
    }
}

// Sub-step e: down towards the layer's floor, or up onto it.
void settle(SaveData& t, int i) {
    const std::int32_t layer = t.medalLayer[i];
    const float x = t.medalX[i];
    if (t.medalState[i] == MEDAL_FREE || layer < 1 || layer > 3) return;
    if (!(t.medalZ[i] > kFrontEdge && x >= kSideLeft && x <= kSideRight)) return;
    float& y = t.medalY[i];
    if (y > kLayerFloor[layer])
        y -= kSettleStep;
    else
        y = kLayerFloor[layer];
}

template <class Search>
void pass(SaveData& t, PusherScene& p, PusherSink& sink, Search& search) {
    // Slot 0 is never free when the pass starts: whatever it holds moves as a back medal.
    t.medalState[0] = MEDAL_BACK;
    search.begin(t);
    for (int i = 0; i < MEDAL_SLOTS; ++i) {
        if (t.medalState[i] == MEDAL_FREE) continue;
        search.fetch(t, i);
        // The copy is drawn before it is placed: the picture shows where the
        // medal stood a frame ago. Keep the order.
        sink.drawMedal(i);
        sink.placeMedal(i, t.medalX[i], sum(t.medalY[i], 3.0 * t.medalLayer[i]), t.medalZ[i]);
        // Each step reads the state afresh: a medal may land, cross the
        // back line and fall over the edge in one pass.
        if (t.medalState[i] == MEDAL_DROPPING) dropping(t, p, sink, search, i);
        if (t.medalState[i] == MEDAL_BACK) back(t, p, i);
        if (t.medalState[i] == MEDAL_FRONT) front(t, p, sink, i);
        settle(t, i);
        search.moved(t, i);
        search.pushLayers(t, i);
    }
    search.end(t);
}

} // namespace

void medalPass(SaveData& table, PusherScene& scene, PusherSink& sink) {
    GridSearch search(scene.medalGrid);
    pass(table, scene, sink, search);
}

void medalPassLiteral(SaveData& table, PusherScene& scene, PusherSink& sink) {
    LiteralSearch search;
    pass(table, scene, sink, search);
}

int createMedal(SaveData& table, PusherSink& sink, float x, float z) {
    for (int slot = 0; slot < MEDAL_SLOTS; ++slot) {
        if (table.medalState[slot] != MEDAL_FREE) continue;
        table.medalState[slot] = MEDAL_DROPPING;
        table.medalKind[slot] = sink.randomInt(2);
        table.medalLayer[slot] = 0;
        table.medalY[slot] = 0;
        table.medalX[slot] = x;
        table.medalZ[slot] = z;
        return slot;
    }
    return -1;
}

void addWonMedal(SaveData& table) {
    if (table.medalsLeft < std::numeric_limits<std::int32_t>::max()) ++table.medalsLeft;
}
