/*
 * Turns down an empty path before any folder is made.
 */
#include "save_file.h"

#include "user_paths.h"

bool prepareSaveFolder(const SaveFile& file) {
    if (file.path.empty()) return false;
    if (file.makeFolder) kit::makeFoldersFor(file.path);
    return true;
}
