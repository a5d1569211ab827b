#include "save_data.h"

#include "file_replace.h"
#include "save_file.h"

#include <bit>
#include <cstdio>
#include <cstring>

// The record goes to the file as it lies in memory.
static_assert(std::endian::native == std::endian::little, "the save record is little-endian");

// A short file fills the record from its first byte on and leaves the rest
// as it was; a longer one gives only its first 49700 bytes. A file that does
// not open leaves the record alone.
void readSaveData(SaveData& saveData) {
    if (saveFilePath().empty()) return;
    std::FILE* f = std::fopen(saveFilePath().c_str(), "rb");
    if (!f) return;
    unsigned char bytes[sizeof(SaveData)];
    std::size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    std::memcpy(&saveData, bytes, n);
}

// The whole record, replacing the file only once the new copy is complete on
// disk, so that a failed or interrupted write keeps the previous record. A
// failure is not reported: the record stays in memory and the next write
// tries again.
void writeSaveData(const SaveData& saveData) {
    if (!prepareSaveFolder()) return;
    kit::replaceFileContents(saveFilePath().c_str(), &saveData, sizeof saveData);
}
