/*
 * Copies a whole asset into memory through the table, 64 KiB at a time, then closes the handle; a
 * failed open leaves `contents` unchanged.
 */
#include "asset_file.h"

#include "lookup.h"

namespace archive {

bool readWholeAssetFile(AssetFileTable& table, const char* path, std::vector<unsigned char>& contents) {
    int file = table.openAssetFile(path);
    if (!file) return false;
    contents.clear();
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = table.readAssetFile(file, chunk, sizeof chunk)) > 0) contents.insert(contents.end(), chunk, chunk + n);
    table.closeAssetFile(file);
    return true;
}

} // namespace archive
