// The save record: the three best records and the medal pusher's whole table,
// one 49700-byte little-endian block, read once at start and written whole.
#pragma once

#include "save_record.h"

#include <string>

struct SaveFile;
struct Shared;

// The save file: up to 49700 bytes over the record; no file leaves it alone.
void readSaveData(const SaveFile& file, SaveData& saveData);
// The whole record; the file always holds a complete old or new record.
void writeSaveData(const SaveFile& file, const SaveData& saveData);
// The scenes' save: shared.saveData to the save file the game was handed.
void writeSaveData(const Shared& shared);
