// The archive-aware file layer through which the kit opens every asset: an
// AssetFileTable (lookup.h) over the file system the program's entry chose
// (loose folders and "pack" archives on disk, or another disk for tests and
// tools), handed to the kit with its start options. A path names a loose
// file or an entry of an archive that stands for one of the directories on
// the path. The save file never goes through here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace archive {

class AssetFileTable;

// The whole of an asset through `table`; false when it cannot be opened
// (the table's lastOpenFailure() says why).
bool readWholeAssetFile(AssetFileTable& table, const char* path, std::vector<unsigned char>& contents);

} // namespace archive
