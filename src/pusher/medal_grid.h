// Where the medals lie, bucketed so that a medal finds the others within
// its reach of 30 without looking at all 2000 slots. One grid per group
// that pushes among itself: the dropping medals (state -1) and the table
// medals (state 1 or 2) of layer 1, 2 and 3. A search visits the cells that
// the square of 30 (and a hair, for the rounding of differences) around a
// medal touches; positions beyond the grid count in its border cells, which
// keeps every medal within reach in a visited cell. A medal whose x or z is
// not a finite number is within nobody's reach: it lies in an extra bucket
// of its group that no search visits, and searches from it find nothing.
//
// The grid is working space of one medal pass: rebuilt from the table at
// the start of the pass and kept up to date as the pass moves medals.
#pragma once

#include "save_data.h"

#include <cmath>
#include <cstdint>

class MedalGrid {
public:
    static constexpr int kSlots = 2000;
    static constexpr int kGroups = 4; // 0 dropping; 1, 2, 3 the table layers
    static constexpr int kNoGroup = -1;

    // Every slot of the table, as it lies now.
    void rebuild(const SaveData& table);
    // One slot after its state, layer, x or z changed.
    void update(const SaveData& table, int slot);
    // One slot after only its x or z changed.
    void moved(const SaveData& table, int slot) {
        const int cell = cellOf(table.medalX[slot], table.medalZ[slot]);
        if (cell == cell_[slot]) return;
        const int group = group_[slot];
        unlink(slot);
        link(slot, group, cell);
    }

    // Calls visit(slot) for every slot of `group` that may lie within reach
    // of (x, z), in no particular order; some may lie out of reach.
    template <class Visit>
    void visitNear(float x, float z, int group, Visit visit) const {
        if (!std::isfinite(x) || !std::isfinite(z)) return;
        const int left = column(x - kSpan), right = column(x + kSpan);
        const int low = row(z - kSpan), high = row(z + kSpan);
        for (int r = low; r <= high; ++r)
            for (int c = left; c <= right; ++c) visitCell(group, r * kColumns + c, visit);
    }

    // The group a slot belongs to now: 0 dropping, 1..3 its table layer,
    // kNoGroup when it pushes nobody and nobody pushes it.
    static int groupOf(const SaveData& table, int slot);

private:
    static constexpr float kSpan = 30.01f; // the reach, and a hair for rounding
    static constexpr double kCellUnits = 32;
    static constexpr int kColumns = 24;     // x from -96 to 672
    static constexpr int kRows = 24;        // z from 288 to 1056
    static constexpr double kFirstX = -96;
    static constexpr double kFirstZ = 288;
    static constexpr int kCells = kColumns * kRows;
    static constexpr int kWildCell = kCells; // non-finite x or z
    static constexpr std::int16_t kNone = -1;

    // Cell columns and rows of finite positions, held to the grid. Both only
    // grow with the position, so the cells between those of x - kSpan and
    // x + kSpan hold every x within reach.
    static int column(float x) {
        const float c = (x - static_cast<float>(kFirstX)) * static_cast<float>(1 / kCellUnits);
        return c < 0 ? 0 : c >= kColumns ? kColumns - 1 : static_cast<int>(c);
    }
    static int row(float z) {
        const float r = (z - static_cast<float>(kFirstZ)) * static_cast<float>(1 / kCellUnits);
        return r < 0 ? 0 : r >= kRows ? kRows - 1 : static_cast<int>(r);
    }
    static int cellOf(float x, float z) {
        if (!std::isfinite(x) || !std::isfinite(z)) return kWildCell;
        return row(z) * kColumns + column(x);
    }

    template <class Visit>
    void visitCell(int group, int cell, Visit& visit) const {
        for (int slot = head_[group][cell]; slot != kNone; slot = next_[slot]) visit(slot);
    }
    void link(int slot, int group, int cell);
    void unlink(int slot);

    std::int16_t head_[kGroups][kCells + 1];
    std::int16_t next_[kSlots];
    std::int16_t prev_[kSlots];
    std::int16_t cell_[kSlots];
    std::int8_t group_[kSlots];
};
