#include "medal_grid.h"

#include <cmath>
#include <cstring>

int MedalGrid::groupOf(const SaveData& table, int slot) {
    const std::int32_t state = table.medalState[slot];
    if (state == -1) return 0;
    const std::int32_t layer = table.medalLayer[slot];
    if ((state == 1 || state == 2) && layer >= 1 && layer <= 3) return layer;
    return kNoGroup;
}

void MedalGrid::link(int slot, int group, int cell) {
    group_[slot] = static_cast<std::int8_t>(group);
    cell_[slot] = static_cast<std::int16_t>(cell);
    std::int16_t& head = head_[group][cell];
    prev_[slot] = kNone;
    next_[slot] = head;
    if (head != kNone) prev_[head] = static_cast<std::int16_t>(slot);
    head = static_cast<std::int16_t>(slot);
}

void MedalGrid::unlink(int slot) {
    const int group = group_[slot];
    if (group == kNoGroup) return;
    if (prev_[slot] != kNone)
        next_[prev_[slot]] = next_[slot];
    else
        head_[group][cell_[slot]] = next_[slot];
    if (next_[slot] != kNone) prev_[next_[slot]] = prev_[slot];
    group_[slot] = kNoGroup;
}

void MedalGrid::rebuild(const SaveData& table) {
    std::memset(head_, 0xff, sizeof head_); // every list empty (kNone)
    for (int slot = kSlots - 1; slot >= 0; --slot) {
        group_[slot] = kNoGroup;
        const int group = groupOf(table, slot);
        if (group != kNoGroup) link(slot, group, cellOf(table.medalX[slot], table.medalZ[slot]));
    }
}

void MedalGrid::update(const SaveData& table, int slot) {
    const int group = groupOf(table, slot);
    const int cell = group == kNoGroup ? 0 : cellOf(table.medalX[slot], table.medalZ[slot]);
    if (group == group_[slot] && (group == kNoGroup || cell == cell_[slot])) return;
    unlink(slot);
    if (group != kNoGroup) link(slot, group, cell);
}

