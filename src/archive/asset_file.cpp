#include "asset_file.h"

#include "lookup.h"

namespace archive {
namespace {

std::unique_ptr<AssetFileTable>& instance() {
    static std::unique_ptr<AssetFileTable> table;
    if (!table) table = std::make_unique<AssetFileTable>(std::make_unique<PosixFileSystem>());
    return table;
}

} // namespace

AssetFileTable& assetFileTable() { return *instance(); }

int setArchiveExtension(const char* extension) { return assetFileTable().setArchiveExtension(extension); }
int openAssetFile(const char* path) { return assetFileTable().openAssetFile(path); }
std::size_t readAssetFile(int file, void* buffer, std::size_t bytes) {
    return assetFileTable().readAssetFile(file, buffer, bytes);
}
int seekAssetFile(int file, long offset, int origin) { return assetFileTable().seekAssetFile(file, offset, origin); }
long tellAssetFile(int file) { return assetFileTable().tellAssetFile(file); }
int assetFileAtEnd(int file) { return assetFileTable().assetFileAtEnd(file); }
int closeAssetFile(int file) { return assetFileTable().closeAssetFile(file); }

std::string assetFileFailure() { return assetFileTable().lastOpenFailure(); }

void shutdownAssetFiles() { assetFileTable().closeAll(); }

void setAssetFileSystem(std::unique_ptr<FileSystem> fileSystem) {
    if (!fileSystem) fileSystem = std::make_unique<PosixFileSystem>();
    instance() = std::make_unique<AssetFileTable>(std::move(fileSystem));
}

bool readWholeAssetFile(const char* path, std::vector<unsigned char>& contents) {
    int file = openAssetFile(path);
    if (!file) return false;
    contents.clear();
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = readAssetFile(file, chunk, sizeof chunk)) > 0) contents.insert(contents.end(), chunk, chunk + n);
    closeAssetFile(file);
    return true;
}

} // namespace archive
