// The save record: the three best records and the medal pusher's whole table,
// one 49700-byte little-endian block, read once at start and written whole.
#pragma once

#include "save_record.h"
#include "save_repair.h"

#include <string>

struct SaveFile;
struct Shared;

// The save file: up to 49700 bytes over the record (takeSaveRecord); no
// file leaves it alone.
void readSaveData(const SaveFile& file, SaveData& saveData);
// The whole record; the file always holds a complete old or new record.
// True once the new record is written.
bool writeSaveData(const SaveFile& file, const SaveData& saveData);
// The scenes' save: shared.saveData to the save file the game was handed,
// then shared.saveDone, told whether the write was complete.
void writeSaveData(const Shared& shared);
