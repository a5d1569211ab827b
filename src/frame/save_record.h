// The save record's layout: the three best records and the medal pusher's
// whole table, one 49700-byte little-endian block. The layout alone, for
// the code that works on the record without reading or writing it.
#pragma once

#include <cstddef>
#include <cstdint>

struct SaveData {
    std::int32_t bestSinkeiSeconds;  // best concentration time in whole seconds; 0 = none yet
    std::int32_t bestWakaremiti;     // best count of the forked-road game
    std::int32_t bestDensya;         // train high score
    std::int32_t reserved[297];      // never read or changed; carried through
    std::int32_t medalState[2020];   // elements 2000..2019 of every medal array are carried through
    std::int32_t medalLayer[2020];
    std::int32_t medalKind[2020];
    float medalX[2020];
    float medalY[2020];
    float medalZ[2020];
    std::int32_t jackpotCounter;
    std::int32_t medalsLeft;
    std::int32_t savedPusherDir;
    float savedPusherPos;
    float savedPusherSpeed;
};

static_assert(sizeof(float) == 4 && sizeof(SaveData) == 49700);
static_assert(offsetof(SaveData, reserved) == 12);
static_assert(offsetof(SaveData, medalState) == 1200);
static_assert(offsetof(SaveData, medalLayer) == 9280);
static_assert(offsetof(SaveData, medalKind) == 17360);
static_assert(offsetof(SaveData, medalX) == 25440);
static_assert(offsetof(SaveData, medalY) == 33520);
static_assert(offsetof(SaveData, medalZ) == 41600);
static_assert(offsetof(SaveData, jackpotCounter) == 49680);
static_assert(offsetof(SaveData, medalsLeft) == 49684);
static_assert(offsetof(SaveData, savedPusherDir) == 49688);
static_assert(offsetof(SaveData, savedPusherPos) == 49692);
static_assert(offsetof(SaveData, savedPusherSpeed) == 49696);
