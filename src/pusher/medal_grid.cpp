#include "medal_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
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
    chunk_[slot] = static_cast<std::int16_t>(chunk);
    lane_[slot] = static_cast<std::uint8_t>(lane);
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
    const int lastLane = count_[last] - 1;
    const int chunk = chunk_[slot], lane = lane_[slot];
    if (chunk != last || lane != lastLane) {
        const int moved = chunkSlot_[last][lastLane];
        chunks_[chunk].x[lane] = chunks_[last].x[lastLane];
        chunks_[chunk].z[lane] = chunks_[last].z[lastLane];
        chunkSlot_[chunk][lane] = static_cast<std::int16_t>(moved);
        chunk_[moved] = static_cast<std::int16_t>(chunk);
        lane_[moved] = static_cast<std::uint8_t>(lane);
    }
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
    const int cell = finite ? cellOf(x, z) : 0;
    if (group == group_[slot] && cell == cell_[slot]) {
        chunks_[chunk_[slot]].x[lane_[slot]] = copyX;
        chunks_[chunk_[slot]].z[lane_[slot]] = z;
        return;
    }
    unlink(slot);
    link(slot, group, cell, copyX, z);
}

void MedalGrid::update(const SaveData& table, int slot) { take(table, slot); }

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

int MedalGrid::gather(float x, float z, int group, int self, std::int16_t* slots, float* xs, float* zs) const {
    if (!std::isfinite(x) || !std::isfinite(z)) return 0;
    // Three columns and three rows of cells always hold the square of 2 *
    // kSpan (under 64) around (x, z).
    static_assert(2 * kSpan < 2 * kCellUnits);
    const int left = std::min(column(x - kSpan), kColumns - 3);
    const int low = std::min(row(z - kSpan), kRows - 3);
    const int corner = group * kCells + low * kColumns + left;
    static constexpr int kBlock[9] = {0,           1,           2,           kColumns,    kColumns + 1,
                                      kColumns + 2, 2 * kColumns, 2 * kColumns + 1, 2 * kColumns + 2};
    const bool selfHere = group_[self] == group;
    const int selfChunk = selfHere ? chunk_[self] : kNone;
    const unsigned selfLane = selfHere ? 1u << lane_[self] : 0;
#if defined(__SSE2__)
    const __m128 vx = _mm_set1_ps(x), vz = _mm_set1_ps(z), reach = _mm_set1_ps(kLooseReachSquared);
    auto near4 = [&](const float* cx, const float* cz) {
        const __m128 dx = _mm_sub_ps(_mm_load_ps(cx), vx);
        const __m128 dz = _mm_sub_ps(_mm_load_ps(cz), vz);
        const __m128 d = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
        return static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(d, reach)));
    };
#else
    auto near4 = [&](const float* cx, const float* cz) {
        unsigned mask = 0;
        for (int k = 0; k < 4; ++k) {
            const float dx = cx[k] - x, dz = cz[k] - z;
            mask |= static_cast<unsigned>(dx * dx + dz * dz <= kLooseReachSquared) << k;
        }
        return mask;
    };
#endif
    // One bit for each lane within reach.
    auto nearLanes = [&](int chunk) {
        const Chunk& ch = chunks_[chunk];
        const unsigned used = ((1u << count_[chunk]) - 1) & ~(chunk == selfChunk ? selfLane : 0);
        return (near4(ch.x, ch.z) | near4(ch.x + 4, ch.z + 4) << 4) & used;
    };
    int count = 0;
    auto readOut = [&](std::uint64_t lanes, auto chunkOf) {
        for (; lanes != 0; lanes &= lanes - 1) {
            const int bit = std::countr_zero(lanes);
            const int chunk = chunkOf(bit >> 3), lane = bit & 7;
            slots[count] = chunkSlot_[chunk][lane];
            xs[count] = chunks_[chunk].x[lane];
            zs[count] = chunks_[chunk].z[lane];
            ++count;
        }
    };
    // The first chunks of the nine cells, eight of them in one word.
    std::uint64_t lanes = 0;
    for (int k = 0; k < 8; ++k) lanes |= static_cast<std::uint64_t>(nearLanes(corner + kBlock[k])) << (8 * k);
    readOut(lanes, [&](int k) { return corner + kBlock[k]; });
    readOut(nearLanes(corner + kBlock[8]), [&](int) { return corner + kBlock[8]; });
    // The chunks that crowded cells chain.
    int chained = kNone;
    for (int k = 0; k < 9; ++k) chained &= next_[corner + kBlock[k]];
    if (chained != kNone) [[unlikely]]
        for (int k = 0; k < 9; ++k)
            for (int chunk = next_[corner + kBlock[k]]; chunk != kNone; chunk = next_[chunk])
                readOut(nearLanes(chunk), [&](int) { return chunk; });
    return count;
}
