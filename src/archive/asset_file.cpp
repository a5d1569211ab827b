#include "asset_file.h"

#include <cstdio>
#include <string>

namespace archive {
namespace {

constexpr int kMaxFiles = 512;
std::FILE* openFiles[kMaxFiles + 1];
bool atEnd[kMaxFiles + 1];

// '\' in an asset path separates folders, as '/' does here.
std::string loosePath(const char* path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::FILE* fileOf(int file) {
    return file >= 1 && file <= kMaxFiles ? openFiles[file] : nullptr;
}

} // namespace

int setArchiveExtension(const char*) { return 0; }

int openAssetFile(const char* path) {
    int slot = 1;
    while (slot <= kMaxFiles && openFiles[slot]) ++slot;
    if (slot > kMaxFiles) return 0;
    std::FILE* f = std::fopen(loosePath(path).c_str(), "rb");
    if (!f) return 0;
    openFiles[slot] = f;
    atEnd[slot] = false;
    return slot;
}

std::size_t readAssetFile(int file, void* buffer, std::size_t bytes) {
    std::FILE* f = fileOf(file);
    if (!f) return 0;
    std::size_t n = std::fread(buffer, 1, bytes, f);
    if (n < bytes) atEnd[file] = true;
    return n;
}

int seekAssetFile(int file, long offset, int origin) {
    std::FILE* f = fileOf(file);
    if (!f || origin < 0 || origin > 2) return -1;
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (std::fseek(f, offset, whence[origin]) != 0) return -1;
    atEnd[file] = false;
    return 0;
}

long tellAssetFile(int file) {
    std::FILE* f = fileOf(file);
    return f ? std::ftell(f) : -1;
}

int assetFileAtEnd(int file) { return fileOf(file) && atEnd[file] ? 1 : 0; }

int closeAssetFile(int file) {
    std::FILE* f = fileOf(file);
    if (!f) return -1;
    std::fclose(f);
    openFiles[file] = nullptr;
    return 0;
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
