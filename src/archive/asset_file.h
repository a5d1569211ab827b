// The archive-aware file layer through which the kit opens every asset.
// A path names a loose file or an entry of a "pack" archive that stands for
// one of the directories on the path. The save file never goes through here.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace archive {

class FileSystem;
class AssetFileTable;

int setArchiveExtension(const char* extension);  // "" or 64+ characters: the default applies; returns 0
int openAssetFile(const char* path);             // a handle, or 0 when the file cannot be opened
std::size_t readAssetFile(int file, void* buffer, std::size_t bytes); // bytes read
int seekAssetFile(int file, long offset, int origin); // origin 0 start, 1 current, 2 end; 0 ok, -1 failure
long tellAssetFile(int file);                    // position, or -1
int assetFileAtEnd(int file);                    // 1 once a read reached the end
int closeAssetFile(int file);                    // 0 ok, -1 for an invalid handle
bool readWholeAssetFile(const char* path, std::vector<unsigned char>& contents); // false when it cannot be read
std::string assetFileFailure();                  // why the last open that failed did so ("" when none did)

// Closes every open asset file and archive (at shutdown); the layer stays usable.
void shutdownAssetFiles();
// Puts the layer over another file system (tests, tools); closes everything
// first and resets the extension. Null restores the real disk.
void setAssetFileSystem(std::unique_ptr<FileSystem> fileSystem);
// The layer's tables, for inspection.
AssetFileTable& assetFileTable();

} // namespace archive
