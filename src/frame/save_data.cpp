#include "save_data.h"

#include "file_replace.h"

#include <bit>
#include <cstdio>
#include <cstring>

// The record goes to the file as it lies in memory.
static_assert(std::endian::native == std::endian::little, "the save record is little-endian");

namespace {

// "dat\Savedata.dat", always the loose file, never through the asset archives.
const char* const kSavePath = "dat/Savedata.dat";

} // namespace

// A short file fills the record from its first byte on and leaves the rest
// as it was; a longer one gives only its first 49700 bytes. A file that does
// not open leaves the record alone.
void readSaveData(SaveData& saveData) {
    std::FILE* f = std::fopen(kSavePath, "rb");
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
void writeSaveData(const SaveData& saveData) { kit::replaceFileContents(kSavePath, &saveData, sizeof saveData); }
