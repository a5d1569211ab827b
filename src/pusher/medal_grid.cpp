#include "medal_grid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if MIRUTEKA_SIMD
#include <immintrin.h>
#endif

namespace {

constexpr float kPushedHeight = -295; // only medals at least this high are pushed

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint32_t bits(std::int32_t v) { return static_cast<std::uint32_t>(v); }

} // namespace

int MedalGrid::groupOf(const SaveData& table, int slot) {
    const std::int32_t state = table.medalState[slot];
    if (state == -1) return 0;
    const std::int32_t layer = table.medalLayer[slot];
    if ((state == 1 || state == 2) && layer >= 1 && layer <= 3) return layer;
    return kNoGroup;
}

void MedalGrid::clear() {
    std::memset(count_, 0, sizeof count_);
    std::memset(next_, 0xff, sizeof next_); // kNone
    for (int k = 0; k < kSpareChunks; ++k) spare_[k] = static_cast<std::int16_t>(kFirstChunks + k);
    spareCount_ = kSpareChunks;
    std::memset(group_, 0xff, sizeof group_); // kNoGroup
    for (Chunk& chunk : chunks_)
        for (float& x : chunk.x) x = kEmpty;
}

// Into the cell's last chunk, or a new one chained behind it when that is full.
void MedalGrid::link(int slot, int group, int cell, float x, float z) {
    int chunk = group * kCells + cell;
    while (next_[chunk] != kNone) chunk = next_[chunk];
    if (count_[chunk] == kLanes) {
        // Cannot run dry: only full chunks have one behind them.
        const int spare = spare_[--spareCount_];
        next_[chunk] = static_cast<std::int16_t>(spare);
        chunk = spare;
        next_[chunk] = kNone;
        count_[chunk] = 0;
    }
    const int lane = count_[chunk]++;
    chunks_[chunk].x[lane] = x;
    chunks_[chunk].z[lane] = z;
    chunkSlot_[chunk][lane] = static_cast<std::int16_t>(slot);
    place_[slot] = chunk * 8 + lane;
    group_[slot] = static_cast<std::int8_t>(group);
    cell_[slot] = static_cast<std::int16_t>(cell);
    box_[slot] = boxOf(cell);
}

// The cell's last medal fills the gap, so that only the last chunk of a
// cell has empty lanes; a chained chunk left empty goes back to the spares.
void MedalGrid::unlink(int slot) {
    const int group = group_[slot];
    if (group == kNoGroup) return;
    int last = group * kCells + cell_[slot], beforeLast = kNone;
    while (next_[last] != kNone) {
        beforeLast = last;
        last = next_[last];
    }
    const int lastLane = count_[last] - 1;
    const int chunk = place_[slot] >> 3, lane = place_[slot] & 7;
    if (chunk != last || lane != lastLane) {
        const int moved = chunkSlot_[last][lastLane];
        chunks_[chunk].x[lane] = chunks_[last].x[lastLane];
        chunks_[chunk].z[lane] = chunks_[last].z[lastLane];
        chunkSlot_[chunk][lane] = static_cast<std::int16_t>(moved);
        place_[moved] = place_[slot];
    }
    chunks_[last].x[lastLane] = kEmpty;
    if (--count_[last] == 0 && beforeLast != kNone) {
        next_[beforeLast] = kNone;
        spare_[spareCount_++] = static_cast<std::int16_t>(last);
    }
    group_[slot] = kNoGroup;
}

void MedalGrid::take(const SaveData& table, int slot) {
    const float x = table.medalX[slot], y = table.medalY[slot], z = table.medalZ[slot];
    const int group = groupOf(table, slot);
    if (group == kNoGroup) {
        unlink(slot);
        return;
    }
    const bool finite = std::isfinite(x) && std::isfinite(z);
    const float copyX = finite && y >= kPushedHeight ? x : std::numeric_limits<float>::quiet_NaN();
    // Where it was filed, if it still lies there (a position that is not
    // finite lies in cell 0).
    if (group == group_[slot]) {
        const Box& box = box_[slot];
        if (finite ? x >= box.left && x <= box.right && z >= box.low && z <= box.high : cell_[slot] == 0) {
            xAt(place_[slot]) = copyX;
            zAt(place_[slot]) = z;
            return;
        }
    }
    const int cell = finite ? cellOf(x, z) : 0;
    unlink(slot);
    link(slot, group, cell, copyX, z);
}

void MedalGrid::update(const SaveData& table, int slot) { take(table, slot); }

MedalGrid::Box MedalGrid::boxOf(int cell) {
    constexpr float far = std::numeric_limits<float>::infinity();
    const int c = cell % kColumns, r = cell / kColumns;
    return {c == 0 ? -far : kFirstX + kCellUnits * static_cast<float>(c) - kMargin,
            c == kColumns - 1 ? far : kFirstX + kCellUnits * static_cast<float>(c + 1) + kMargin,
            r == 0 ? -far : kFirstZ + kCellUnits * static_cast<float>(r) - kMargin,
            r == kRows - 1 ? far : kFirstZ + kCellUnits * static_cast<float>(r + 1) + kMargin};
}

void MedalGrid::remember(const SaveData& table) {
    static_assert(sizeof seenState_ == kSlots * sizeof table.medalState[0]);
    std::memcpy(seenState_, table.medalState, sizeof seenState_);
    std::memcpy(seenLayer_, table.medalLayer, sizeof seenLayer_);
    std::memcpy(seenX_, table.medalX, sizeof seenX_);
    std::memcpy(seenY_, table.medalY, sizeof seenY_);
    std::memcpy(seenZ_, table.medalZ, sizeof seenZ_);
    remembered_ = true;
}

void MedalGrid::sync(const SaveData& table) {
    if (!remembered_) {
        clear();
        for (int slot = 0; slot < kSlots; ++slot) take(table, slot);
        return;
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::uint32_t changed =
            (seenState_[slot] ^ bits(table.medalState[slot])) | (seenLayer_[slot] ^ bits(table.medalLayer[slot])) |
            (seenX_[slot] ^ bits(table.medalX[slot])) | (seenY_[slot] ^ bits(table.medalY[slot])) |
            (seenZ_[slot] ^ bits(table.medalZ[slot]));
        if (changed) take(table, slot);
    }
}

int MedalGrid::gather(float x, float z, int group, int self, std::int16_t* slots, float* xs, float* zs) {
    if (!std::isfinite(x) || !std::isfinite(z)) return 0;
    // Three columns and three rows of cells always hold the square of 2 *
    // (kSpan + kMargin) (under 64) around (x, z): every medal within reach
    // is filed in a cell whose box holds it.
    static_assert(2 * (kSpan + kMargin) < 2 * kCellUnits);
    const int left = std::min(column(x - (kSpan + kMargin)), kColumns - 3);
    const int low = std::min(row(z - (kSpan + kMargin)), kRows - 3);
    const int corner = group * kCells + low * kColumns + left;
    // The medal itself is out of its own reach while it searches.
    const bool selfHere = group_[self] == group;
    float& selfX = xAt(selfHere ? place_[self] : 0);
    const float keptX = selfX;
    if (selfHere) selfX = kEmpty;
    int count = 0;
    // The medals of the lanes set in `lanes`, the bit for lane l of the k-th
    // of some chunks at place placeOf(k * 8 + l).
    auto readOut = [&](std::uint64_t lanes, auto placeOf) {
        for (; lanes != 0; lanes &= lanes - 1) {
            const int place = placeOf(std::countr_zero(lanes));
            slots[count] = chunkSlot_[place >> 3][place & 7];
            xs[count] = xAt(place);
            zs[count] = zAt(place);
            ++count;
        }
    };
    // The first chunks of the nine cells, eight of them in one word.
    unsigned near[9];
    nearBlock(corner, x, z, near);
    std::uint64_t lanes = 0;
    int chained = kNone;
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        if (k < 8) lanes |= static_cast<std::uint64_t>(near[k]) << (8 * k);
        chained &= next_[corner + kBlock[k]];
    }
    static constexpr auto kBlockPlace = [] {
        std::array<std::int16_t, 64> place{};
        for (int bit = 0; bit < 64; ++bit) place[bit] = static_cast<std::int16_t>(kBlock[bit >> 3] * 8 + (bit & 7));
        return place;
    }();
    const int cornerPlace = corner * 8;
    readOut(lanes, [&](int bit) { return cornerPlace + kBlockPlace[bit]; });
    readOut(near[8], [&](int bit) { return (corner + kBlock[8]) * 8 + bit; });
    // The chunks that crowded cells chain.
    if (chained != kNone) [[unlikely]]
        for (int k = 0; k < 9; ++k)
            for (int chunk = next_[corner + kBlock[k]]; chunk != kNone; chunk = next_[chunk])
                readOut(nearLanes(chunk, x, z), [&](int bit) { return chunk * 8 + bit; });
    selfX = keptX;
    return count;
}

// The lanes of a chunk whose medal lies within kLooseReachSquared of (x, z),
// one bit each: two four-wide halves, one eight-wide test, or lane by lane,
// the same float operations in every lane.
unsigned MedalGrid::nearLanesPlain(int chunk, float x, float z) const {
    unsigned mask = 0;
    for (int lane = 0; lane < 8; ++lane) {
        const float dx = chunks_[chunk].x[lane] - x, dz = chunks_[chunk].z[lane] - z;
        mask |= static_cast<unsigned>(dx * dx + dz * dz <= kLooseReachSquared) << lane;
    }
    return mask;
}

unsigned MedalGrid::nearLanes(int chunk, float x, float z) const {
#if MIRUTEKA_SIMD
    if (simd_ != Simd::Plain) {
        const __m128 vx = _mm_set1_ps(x), vz = _mm_set1_ps(z), reach = _mm_set1_ps(kLooseReachSquared);
        unsigned mask = 0;
        for (int half = 0; half < 2; ++half) {
            const __m128 dx = _mm_sub_ps(_mm_load_ps(chunks_[chunk].x + 4 * half), vx);
            const __m128 dz = _mm_sub_ps(_mm_load_ps(chunks_[chunk].z + 4 * half), vz);
            const __m128 d = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
            mask |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(d, reach))) << (4 * half);
        }
        return mask;
    }
#endif
    return nearLanesPlain(chunk, x, z);
}

// nearLanes of the first chunks of the nine cells from `corner`.
void MedalGrid::nearBlock(int corner, float x, float z, unsigned* lanes) const {
#if MIRUTEKA_SIMD
    if (simd_ == Simd::Avx2) return nearBlockAvx2(corner, x, z, lanes);
#endif
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) lanes[k] = nearLanes(corner + kBlock[k], x, z);
}

#if MIRUTEKA_SIMD
__attribute__((target("avx2"))) void MedalGrid::nearBlockAvx2(int corner, float x, float z, unsigned* lanes) const {
    const __m256 vx = _mm256_set1_ps(x), vz = _mm256_set1_ps(z), reach = _mm256_set1_ps(kLooseReachSquared);
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        const Chunk& chunk = chunks_[corner + kBlock[k]];
        const __m256 dx = _mm256_sub_ps(_mm256_load_ps(chunk.x), vx);
        const __m256 dz = _mm256_sub_ps(_mm256_load_ps(chunk.z), vz);
        const __m256 d = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dz, dz));
        lanes[k] = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, reach, _CMP_LE_OQ)));
    }
}
#endif

MedalGrid::Simd MedalGrid::widestSimd() {
#if MIRUTEKA_SIMD
    static const Simd widest = __builtin_cpu_supports("avx2") ? Simd::Avx2 : Simd::Sse2;
    return widest;
#else
    return Simd::Plain;
#endif
}
