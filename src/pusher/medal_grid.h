// Where the medals lie, bucketed so that a medal finds the others within
// its reach of 30 without looking at all 2000 slots. One grid per group
// that pushes among itself: the dropping medals (state -1) and the table
// medals (state 1 or 2) of layer 1, 2 and 3.
//
// A cell keeps copies of its medals' x and z side by side in chunks of
// eight, so that the reach test runs over whole chunks at once; a cell with
// more than eight medals chains further chunks. A medal is filed in the cell
// it lies in, and stays there while it strays no further than kMargin. A
// search visits the cells that the square of 30 (and a hair, for the
// rounding of differences) and the margin around a medal touches; positions
// beyond the grid count in its border cells, which keeps every medal within
// reach in a visited cell.
//
// A medal that nobody may push (lower than -295, or with an x or z that is
// not a finite number) keeps NaN as its x copy, so no search finds it; it
// still pushes others when its turn comes, from the table's own values.
// Lanes without a medal hold NaN too.
//
// During a pass the pushes move only the copies: the pass hands a medal's
// copies to the table before its turn (fetch) and all of them at the end
// (storeAll).
//
// The grid is working space of the fast medal pass. It outlives the pass:
// at its end the pass leaves a copy of the table's medals with the grid,
// and the next pass redoes only the slots that changed in between (new
// medals, payouts, a loaded save), so the table alone decides what the grid
// holds.
#pragma once

#include "save_record.h"

#include <cmath>
#include <cstdint>
#include <limits>

class MedalGrid {
public:
    static constexpr int kSlots = 2000;
    static constexpr int kGroups = 4; // 0 dropping; 1, 2, 3 the table layers
    static constexpr int kNoGroup = -1;
    static constexpr int kLanes = 8;  // medals in one chunk

    // Brings the grid in line with the table: every slot whose state, layer,
    // x, y or z differs from the last remembered copy is taken anew; all of
    // them when there is none.
    void sync(const SaveData& table);
    // Keeps a copy of the table's medals, which the grid is in line with.
    void remember(const SaveData& table);
    // One slot after its own state, layer, x, y or z changed.
    void update(const SaveData& table, int slot);

    // The spare chunks that crowded cells chain behind their first: no cell
    // chains more than its medals / 8 of them.
    static constexpr int kSpareChunks = kSlots / kLanes;

    // What a search found near one medal: the found medals' x and z, chunk
    // after chunk; and for each chunk they lie in, its cell, the lanes found
    // there (one bit each) and where its first one lies in xs and zs. The
    // arrays have room for a few lanes past the last found, which the pass
    // may fill to whole blocks.
    struct Near {
        static constexpr int kRoom = kSlots + 2 * kLanes;
        static constexpr int kMostChunks = 9 + kSpareChunks;
        alignas(32) float xs[kRoom];
        alignas(32) float zs[kRoom];
        int count = 0;
        std::int16_t chunks[kMostChunks];
        std::int16_t cells[kMostChunks];
        std::int16_t firsts[kMostChunks];
        std::uint8_t lanes[kMostChunks];
        int chunkCount = 0;
    };
    // The medals of `group` other than `self` that may lie within reach of
    // (x, z). Every medal of the group that may be pushed and lies within
    // reach is among them; a few beyond reach may be. Returns how many.
    int gather(float x, float z, int group, int self, Near& near);
    // The medals `near` found moved to newX, newZ (in the order found, all
    // finite). Those that strayed more than kMargin from the cell they are
    // filed in are filed anew.
    void moveFound(const Near& near, const float* newX, const float* newZ);

    // During a pass the copies of pushed medals are ahead of the table: a
    // medal's own position goes to the table before its turn (fetch), and
    // every one at the end of the pass (storeAll).
    void fetch(SaveData& table, int slot) const {
        if (group_[slot] == kNoGroup) return;
        const int place = place_[slot];
        if (std::isnan(x_[place])) return; // nobody pushes it: the table's own
        table.medalX[slot] = x_[place];
        table.medalZ[slot] = z_[place];
    }
    void storeAll(SaveData& table) const;

    // The widest instructions the grid and the pass work with: plain code,
    // SSE2 (four floats or two doubles at a time; every x86-64 processor),
    // AVX2 (eight floats or four doubles; asked of the processor at run
    // time). All give the same results; the tests hold each to that.
    // (AVX-512 bought no clear gain over AVX2 in pusher_bench.)
    enum class Simd : std::uint8_t { Plain, Sse2, Avx2 };
    static Simd widestSimd();
    Simd simd() const { return simd_; }
    void limitSimd(Simd most) { simd_ = most < widestSimd() ? most : widestSimd(); }

    // The group a slot belongs to now: 0 dropping, 1..3 its table layer,
    // kNoGroup when it pushes nobody and nobody pushes it.
    static int groupOf(const SaveData& table, int slot);

    // Reach squared as a float test lets through: every float difference
    // whose exact square sum is 900 or less sums to no more than this in
    // float arithmetic (two roundings, each well under 2^-23 of the sum).
    static constexpr float kLooseReachSquared = 900.001f;

    // The cells: squares of 32 in x and z. Cell columns and rows of finite
    // positions are held to the grid; both only grow with the position, so
    // the cells between those of x - kSpan and x + kSpan hold every x within
    // reach.
    static constexpr float kCellUnits = 32;
    static constexpr int kColumns = 24;     // x from -96 to 672
    static constexpr int kRows = 24;        // z from 288 to 1056
    static constexpr float kFirstX = -96;
    static constexpr float kFirstZ = 288;
    static int column(float x) {
        const float c = (x - kFirstX) * (1 / kCellUnits);
        return c < 0 ? 0 : c >= kColumns ? kColumns - 1 : static_cast<int>(c);
    }
    static int row(float z) {
        const float r = (z - kFirstZ) * (1 / kCellUnits);
        return r < 0 ? 0 : r >= kRows ? kRows - 1 : static_cast<int>(r);
    }
    static int cellOf(float x, float z) { return row(z) * kColumns + column(x); }

private:
    // How far a medal may stray from the cell it is filed in before it is
    // filed anew, so that medals pushed to and fro across a border stay in
    // one cell. A search looks that much further.
    static constexpr float kMargin = 1.98f;
    // The cell widened by kMargin, without end beyond the border cells.
    struct Box {
        float left, right, low, high;
        bool holds(float x, float z) const { return x >= left && x <= right && z >= low && z <= high; }
    };
    static const Box& boxOf(int cell);
    static constexpr float kSpan = 30.01f;  // the reach, and a hair for rounding
    static constexpr int kCells = kColumns * kRows;
    // The first chunk of each cell of each group, then the spare chunks.
    static constexpr int kFirstChunks = kGroups * kCells;
    static constexpr int kChunks = kFirstChunks + kSpareChunks;
    static constexpr float kEmpty = std::numeric_limits<float>::quiet_NaN();

    // The nine cells around a medal, from the lowest row and column on.
    static constexpr int kBlock[9] = {0,           1,           2,           kColumns,    kColumns + 1,
                                      kColumns + 2, 2 * kColumns, 2 * kColumns + 1, 2 * kColumns + 2};
    unsigned nearLanes(int chunk, float x, float z) const;
    static constexpr std::int16_t kNone = -1;
    void gatherLanes(int corner, int cell, float x, float z, Near& near) const;
    void gatherAvx2(int corner, int cell, float x, float z, Near& near) const;
    int moveFoundLanes(const Near& near, const float* newX, const float* newZ, std::int16_t* strays);
    int moveFoundAvx2(const Near& near, const float* newX, const float* newZ, std::int16_t* strays);
    void clear();
    void link(int slot, int group, int cell, float x, float z);
    void unlink(int slot);
    void relink(int slot) {
        const float x = x_[place_[slot]], z = z_[place_[slot]];
        const int group = group_[slot];
        unlink(slot);
        link(slot, group, cellOf(x, z), x, z);
    }
    void take(const SaveData& table, int slot);

    // Each chunk's copies of x and z in eight lanes; its lanes' slots.
    alignas(64) float x_[kChunks * kLanes];
    alignas(64) float z_[kChunks * kLanes];
    std::int16_t slot_[kChunks * kLanes];
    std::int16_t next_[kChunks];      // the cell's next chunk, kNone at its last
    std::uint8_t count_[kChunks];     // lanes in use, from the first
    std::int16_t spare_[kSpareChunks]; // spare chunks not in use
    int spareCount_;

    // Where each slot's copies lie: its chunk * 8 + its lane.
    std::int32_t place_[kSlots];
    std::int8_t group_[kSlots];
    std::int16_t cell_[kSlots];

    // The remembered copy of each slot's state, layer, x, y and z, bit for
    // bit; none before the first remember.
    bool remembered_ = false;
    Simd simd_ = widestSimd();
    std::uint32_t seenState_[kSlots], seenLayer_[kSlots], seenX_[kSlots], seenY_[kSlots], seenZ_[kSlots];
};
