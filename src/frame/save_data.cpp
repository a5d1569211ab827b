#include "save_data.h"

#include "file_read.h"
#include "file_replace.h"
#include "report.h"
#include "save_file.h"
#include "shared.h"

#include <bit>
#include <cstring>
#include <string>

// The record goes to the file as it lies in memory.
static_assert(std::endian::native == std::endian::little, "the save record is little-endian");

// A short file fills the record from its first byte on and leaves the rest
// as it was; a longer one gives only its first 49700 bytes, and what no play
// leaves behind is cleared from the medal pusher's part. A file that does not
// open, or is not a regular file (a FIFO must not hang the start), leaves the
// record alone.
void readSaveData(const SaveFile& file, SaveData& saveData) {
    const std::string& path = file.path;
    if (path.empty()) return;
    unsigned char bytes[sizeof(SaveData)];
    std::size_t n = 0;
    std::string why;
    kit::FileReadResult result = kit::readFileStart(path.c_str(), bytes, sizeof bytes, n, why);
    if (result == kit::FileReadResult::Read) takeSaveRecord(bytes, n, saveData);
    if (result == kit::FileReadResult::Failed)
        kit::reportProblem("save read", "cannot read the save file " + path + " (" + why +
                                            "): starting without the records it holds");
}

// The whole record, replacing the file only once the new copy is complete on
// disk, so that a failed or interrupted write keeps the previous record. On
// a failure the record stays in memory and the next write tries again.
bool writeSaveData(const SaveFile& file, const SaveData& saveData) {
    if (!prepareSaveFolder(file)) return false;
    const std::string& path = file.path;
    std::string why;
    if (kit::replaceFileContents(path.c_str(), &saveData, sizeof saveData, &why)) return true;
    kit::reportProblem("save write", "cannot write the save file " + path + " (" + why +
                                         "): the records are kept until the next save");
    return false;
}

void writeSaveData(const Shared& shared) {
    const bool written = writeSaveData(shared.saveFile, shared.saveData);
    if (shared.saveDone) shared.saveDone(written);
}
