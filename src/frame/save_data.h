// The save record: the three best records and the medal pusher's whole table,
// one 49700-byte little-endian block, read once at start and written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Where the record is kept: "dat/Savedata.dat" in the working folder, or the
// file the program entry chose at start (an installed game keeps it in the
// user's data folder; "" when there is none: the record then lives in
// memory only). With makeFolder the file's missing folders are made at the
// first write.
void setSaveFile(std::string path, bool makeFolder);
const std::string& saveFilePath();

// The save file: up to 49700 bytes over the record, then
// clearImpossiblePusherState; no file leaves it alone.
void readSaveData(SaveData& saveData);
// What a damaged record would stall the medal pusher with, cleared; every
// record the game writes is left as it is. A medal slot (0..1999) whose state
// (-1..2) or layer (0..3) the machine does not know or whose x, y or z is not
// finite is freed (state, layer, kind and place 0); so is one of slots 1 to
// 1999 whose x or z lies beyond 10000 either way, whose height lies outside
// -700..100, or that drops from below -300. Slot 0, which every pass takes
// up again wherever it lies, keeps any finite place. A
// pusher motion with a direction other than 0 or 1, a position that is not
// finite or beyond 1000 either way, or a speed that is not finite or beyond
// 10 either way starts from rest (all three 0).
void clearImpossiblePusherState(SaveData& saveData);
// The whole record; the file always holds a complete old or new record.
void writeSaveData(const SaveData& saveData);
