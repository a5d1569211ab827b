// Taking a save record's bytes as the game takes them, from a save file or
// a recording alike: over the record, then cleared of what no play leaves
// behind. Plain C++ on the record's layout, nothing read or written.
#pragma once

#include "save_record.h"

#include <cstddef>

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
