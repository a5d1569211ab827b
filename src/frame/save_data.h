// The save record: the three best records and the medal pusher's whole table,
// one 49700-byte little-endian block, read once at start and written whole.
#pragma once

#include "save_record.h"

#include <string>

// Where the record is kept: "dat/Savedata.dat" in the working folder, or the
// file the program entry chose at start (an installed game keeps it in the
// user's data folder; "" when there is none: the record then lives in
// memory only). With makeFolder the file's missing folders are made at the
// first write.
void setSaveFile(std::string path, bool makeFolder);
const std::string& saveFilePath();

// The save file: up to 49700 bytes over the record; no file leaves it alone.
void readSaveData(SaveData& saveData);
// The whole record; the file always holds a complete old or new record.
void writeSaveData(const SaveData& saveData);
