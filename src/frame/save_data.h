// The save record: the three best records and the medal pusher's whole table,
// one 49700-byte little-endian block, read once at start and written whole.
#pragma once

#include "save_record.h"

#include <cstddef>
#include <string>

struct SaveFile;
struct Shared;

// The save file: up to 49700 bytes over the record (takeSaveRecord); no
// file leaves it alone.
void readSaveData(const SaveFile& file, SaveData& saveData);
// A save record's bytes, from a save file or a recording, taken as the game
// takes them: the first `size` bytes (49700 at most) over the record, the
// rest as it was, then clearImpossiblePusherState. No bytes (size 0) leave
// the record as it was, less what no play leaves behind.
void takeSaveRecord(const unsigned char* bytes, std::size_t size, SaveData& saveData);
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
// True once the new record is written.
bool writeSaveData(const SaveFile& file, const SaveData& saveData);
// The scenes' save: shared.saveData to the save file the game was handed,
// then shared.saveWritten after a complete write.
void writeSaveData(const Shared& shared);
