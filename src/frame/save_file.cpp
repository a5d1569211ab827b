#include "save_data.h"
#include "save_file.h"

#include "user_paths.h"

#include <utility>

namespace {

// Always a loose file, never read through the asset archives.
struct SaveFile {
    std::string path = "dat/Savedata.dat";
    bool makeFolder = false;
};

SaveFile& saveFile() {
    static SaveFile file;
    return file;
}

} // namespace

void setSaveFile(std::string path, bool makeFolder) {
    saveFile().path = std::move(path);
    saveFile().makeFolder = makeFolder;
}

const std::string& saveFilePath() { return saveFile().path; }

bool prepareSaveFolder() {
    if (saveFile().path.empty()) return false;
    if (saveFile().makeFolder) kit::makeFoldersFor(saveFile().path);
    return true;
}
