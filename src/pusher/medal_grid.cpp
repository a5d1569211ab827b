#include "medal_grid.h"
#include "intrinsics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>


namespace {

constexpr float kPushedHeight = -295; // only medals at least this high are pushed

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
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
    std::fill(std::begin(x_), std::end(x_), kEmpty);
    std::fill(std::begin(z_), std::end(z_), 0.0f);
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
    const int place = chunk * kLanes + count_[chunk]++;
    x_[place] = x;
    z_[place] = z;
    slot_[place] = static_cast<std::int16_t>(slot);
    place_[slot] = place;
    group_[slot] = static_cast<std::int8_t>(group);
    cell_[slot] = static_cast<std::int16_t>(cell);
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
    const int lastPlace = last * kLanes + count_[last] - 1;
    const int place = place_[slot];
    if (place != lastPlace) {
        const int moved = slot_[lastPlace];
        x_[place] = x_[lastPlace];
        z_[place] = z_[lastPlace];
        slot_[place] = static_cast<std::int16_t>(moved);
        place_[moved] = place;
    }
    x_[lastPlace] = kEmpty;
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
        const Box& box = boxOf(cell_[slot]);
        if (finite ? box.holds(x, z) : cell_[slot] == 0) {
            x_[place_[slot]] = copyX;
            z_[place_[slot]] = z;
            return;
        }
    }
    const int cell = finite ? cellOf(x, z) : 0;
    unlink(slot);
    link(slot, group, cell, copyX, z);
}

void MedalGrid::update(const SaveData& table, int slot) { take(table, slot); }

const MedalGrid::Box& MedalGrid::boxOf(int cell) {
    static const auto boxes = [] {
        constexpr float far = std::numeric_limits<float>::infinity();
        std::array<Box, kCells> out{};
        for (int cell = 0; cell < kCells; ++cell) {
            const int c = cell % kColumns, r = cell / kColumns;
            out[cell] = {c == 0 ? -far : kFirstX + kCellUnits * static_cast<float>(c) - kMargin,
                         c == kColumns - 1 ? far : kFirstX + kCellUnits * static_cast<float>(c + 1) + kMargin,
                         r == 0 ? -far : kFirstZ + kCellUnits * static_cast<float>(r) - kMargin,
                         r == kRows - 1 ? far : kFirstZ + kCellUnits * static_cast<float>(r + 1) + kMargin};
        }
        return out;
    }();
    return boxes[cell];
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

int MedalGrid::gather(float x, float z, int group, int self, Near& near) {
    near.count = 0;
    near.chunkCount = 0;
    if (!std::isfinite(x) || !std::isfinite(z)) return 0;
    // Three columns and three rows of cells always hold the square of 2 *
    // (kSpan + kMargin) (under 64) around (x, z): every medal within reach
    // is filed in a cell whose box holds it.
    static_assert(2 * (kSpan + kMargin) < 2 * kCellUnits);
    const int left = std::min(column(x - (kSpan + kMargin)), kColumns - 3);
    const int low = std::min(row(z - (kSpan + kMargin)), kRows - 3);
    const int cell = low * kColumns + left;
    const int corner = group * kCells + cell;
    // The medal itself is out of its own reach while it searches.
    const bool selfHere = group_[self] == group;
    float& selfX = x_[selfHere ? place_[self] : 0];
    const float keptX = selfX;
    if (selfHere) selfX = kEmpty;
    switch (simd_) {
#if MIRUTEKA_SIMD
    case Simd::Avx2: gatherAvx2(corner, cell, x, z, near); break;
#endif
    default: gatherLanes(corner, cell, x, z, near); break;
    }
    selfX = keptX;
    return near.count;
}

void MedalGrid::moveFound(const Near& near, const float* newX, const float* newZ) {
    std::int16_t strays[Near::kMostChunks * kLanes];
    int strayCount;
    switch (simd_) {
#if MIRUTEKA_SIMD
    case Simd::Avx2: strayCount = moveFoundAvx2(near, newX, newZ, strays); break;
#endif
    default: strayCount = moveFoundLanes(near, newX, newZ, strays); break;
    }
    // Filed anew once all are known, as filing one anew moves another medal
    // into its lane.
    for (int k = 0; k < strayCount; ++k) relink(strays[k]);
}

void MedalGrid::storeAll(SaveData& table) const {
    for (int slot = 0; slot < kSlots; ++slot) fetch(table, slot);
}

// The lanes of a chunk whose medal lies within kLooseReachSquared of (x, z),
// one bit each: two four-wide halves or lane by lane, the same float
// operations in every lane.
unsigned MedalGrid::nearLanes(int chunk, float x, float z) const {
    const float* xs = x_ + chunk * kLanes;
    const float* zs = z_ + chunk * kLanes;
#if MIRUTEKA_SIMD
    if (simd_ != Simd::Plain) {
        const __m128 vx = _mm_set1_ps(x), vz = _mm_set1_ps(z), reach = _mm_set1_ps(kLooseReachSquared);
        unsigned mask = 0;
        for (int half = 0; half < 2; ++half) {
            const __m128 dx = _mm_sub_ps(_mm_load_ps(xs + 4 * half), vx);
            const __m128 dz = _mm_sub_ps(_mm_load_ps(zs + 4 * half), vz);
            const __m128 d = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
            mask |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(d, reach))) << (4 * half);
        }
        return mask;
    }
#endif
    unsigned mask = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
        const float dx = xs[lane] - x, dz = zs[lane] - z;
        mask |= static_cast<unsigned>(dx * dx + dz * dz <= kLooseReachSquared) << lane;
    }
    return mask;
}

// Each gather visits the nine cells from `corner` (in the grid of the
// group; `cell` is the same cell counted without the group), each cell's
// first chunk and the chunks chained behind it, and writes out the lanes
// within reach, one by one or picked out of a whole chunk at once.
void MedalGrid::gatherLanes(int corner, int cell, float x, float z, Near& near) const {
    for (int k = 0; k < 9; ++k) {
        for (int chunk = corner + kBlock[k]; chunk != kNone; chunk = next_[chunk]) {
            const unsigned lanes = nearLanes(chunk, x, z);
            if (lanes == 0) continue;
            near.chunks[near.chunkCount] = static_cast<std::int16_t>(chunk);
            near.cells[near.chunkCount] = static_cast<std::int16_t>(cell + kBlock[k]);
            near.lanes[near.chunkCount] = static_cast<std::uint8_t>(lanes);
            near.firsts[near.chunkCount++] = static_cast<std::int16_t>(near.count);
            for (unsigned rest = lanes; rest != 0; rest &= rest - 1) {
                const int place = chunk * kLanes + std::countr_zero(rest);
                near.xs[near.count] = x_[place];
                near.zs[near.count] = z_[place];
                ++near.count;
            }
        }
    }
}

// The found medals' copies where they were pushed to, and the strays.
int MedalGrid::moveFoundLanes(const Near& near, const float* newX, const float* newZ, std::int16_t* strays) {
    int strayCount = 0;
    for (int n = 0; n < near.chunkCount; ++n) {
        const int chunk = near.chunks[n];
        const Box& box = boxOf(near.cells[n]);
        int k = near.firsts[n];
        for (unsigned rest = near.lanes[n]; rest != 0; rest &= rest - 1, ++k) {
            const int place = chunk * kLanes + std::countr_zero(rest);
            const float x = newX[k], z = newZ[k];
            x_[place] = x;
            z_[place] = z;
            if (!box.holds(x, z)) strays[strayCount++] = slot_[place];
        }
    }
    return strayCount;
}

#if MIRUTEKA_SIMD
namespace {

// For each set of lanes (one bit each): the lanes in order, then zeros (the
// indices that move them to the front of a register); and where each lane
// of the set finds its value among those moved to the front, and whether
// it is in the set (all bits), for the way back.
struct LaneTables {
    std::array<std::array<std::int32_t, 8>, 256> pick{}, spread{}, in{};
};
constexpr LaneTables kLaneTables = [] {
    LaneTables t;
    for (int mask = 0; mask < 256; ++mask) {
        int next = 0;
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane)) {
                t.spread[mask][lane] = next;
                t.in[mask][lane] = -1;
                t.pick[mask][next++] = lane;
            }
    }
    return t;
}();

} // namespace

// The first chunks of the nine cells first, then the chunks chained behind
// them, few. No branch on the lanes found: which chunks hold any is as good
// as random.
__attribute__((target("avx2"))) void MedalGrid::gatherAvx2(int corner, int cell, float x, float z,
                                                            Near& near) const {
    const __m256 vx = _mm256_set1_ps(x), vz = _mm256_set1_ps(z), reach = _mm256_set1_ps(kLooseReachSquared);
    auto nearLanes = [&](int chunk) __attribute__((target("avx2"))) {
        const __m256 dx = _mm256_sub_ps(_mm256_load_ps(x_ + chunk * kLanes), vx);
        const __m256 dz = _mm256_sub_ps(_mm256_load_ps(z_ + chunk * kLanes), vz);
        const __m256 d = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dz, dz));
        return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, reach, _CMP_LE_OQ)));
    };
    int count = 0, chunkCount = 0;
    auto take = [&](int chunk, int chunkCell, unsigned mask) __attribute__((target("avx2"))) {
        near.chunks[chunkCount] = static_cast<std::int16_t>(chunk);
        near.cells[chunkCount] = static_cast<std::int16_t>(chunkCell);
        near.lanes[chunkCount] = static_cast<std::uint8_t>(mask);
        near.firsts[chunkCount] = static_cast<std::int16_t>(count);
        chunkCount += mask != 0;
        const __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneTables.pick[mask].data()));
        _mm256_storeu_ps(near.xs + count, _mm256_permutevar8x32_ps(_mm256_load_ps(x_ + chunk * kLanes), pick));
        _mm256_storeu_ps(near.zs + count, _mm256_permutevar8x32_ps(_mm256_load_ps(z_ + chunk * kLanes), pick));
        count += std::popcount(mask);
    };
    unsigned masks[9];
    int chained = kNone;
    for (int k = 0; k < 9; ++k) {
        masks[k] = nearLanes(corner + kBlock[k]);
        chained &= next_[corner + kBlock[k]];
    }
    for (int k = 0; k < 9; ++k) take(corner + kBlock[k], cell + kBlock[k], masks[k]);
    if (chained != kNone) [[unlikely]]
        for (int k = 0; k < 9; ++k)
            for (int chunk = next_[corner + kBlock[k]]; chunk != kNone; chunk = next_[chunk])
                take(chunk, cell + kBlock[k], nearLanes(chunk));
    near.count = count;
    near.chunkCount = chunkCount;
}

// Each chunk's found lanes take their new places at once; a medal that
// strayed from its cell's box is one of those found (the others stand where
// they were filed).
__attribute__((target("avx2"))) int MedalGrid::moveFoundAvx2(const Near& near, const float* newX, const float* newZ,
                                                              std::int16_t* strays) {
    int strayCount = 0;
    for (int n = 0; n < near.chunkCount; ++n) {
        const int chunk = near.chunks[n], first = near.firsts[n];
        const unsigned mask = near.lanes[n];
        const Box& box = boxOf(near.cells[n]);
        const auto* spreadRow = reinterpret_cast<const __m256i*>(kLaneTables.spread[mask].data());
        const auto* inRow = reinterpret_cast<const __m256i*>(kLaneTables.in[mask].data());
        const __m256i spread = _mm256_loadu_si256(spreadRow);
        const __m256 in = _mm256_castsi256_ps(_mm256_loadu_si256(inRow));
        float* xs = x_ + chunk * kLanes;
        float* zs = z_ + chunk * kLanes;
        const __m256 x =
            _mm256_blendv_ps(_mm256_load_ps(xs), _mm256_permutevar8x32_ps(_mm256_loadu_ps(newX + first), spread), in);
        const __m256 z =
            _mm256_blendv_ps(_mm256_load_ps(zs), _mm256_permutevar8x32_ps(_mm256_loadu_ps(newZ + first), spread), in);
        _mm256_store_ps(xs, x);
        _mm256_store_ps(zs, z);
        const __m256 out =
            _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(x, _mm256_set1_ps(box.left), _CMP_LT_OQ),
                                      _mm256_cmp_ps(x, _mm256_set1_ps(box.right), _CMP_GT_OQ)),
                         _mm256_or_ps(_mm256_cmp_ps(z, _mm256_set1_ps(box.low), _CMP_LT_OQ),
                                      _mm256_cmp_ps(z, _mm256_set1_ps(box.high), _CMP_GT_OQ)));
        for (unsigned lanes = static_cast<unsigned>(_mm256_movemask_ps(out)) & mask; lanes != 0; lanes &= lanes - 1)
            strays[strayCount++] = slot_[chunk * kLanes + std::countr_zero(lanes)];
    }
    return strayCount;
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
