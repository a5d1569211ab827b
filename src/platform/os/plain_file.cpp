// Reading a regular file whole or its start, on any system: a ReadFile read
// a piece at a time, through the system's reads (system_parts.h).
#include "plain_file.h"

#include "system_parts.h"

#include <algorithm>

namespace kit {

namespace {

// Reads the file's bytes until the end or `limit`; `whole` says whether more
// beyond `limit` is an error ("too large") or only left unread.
bool readRegularFileUpTo(const std::string& path, std::size_t limit, bool whole, std::string& bytes,
                         std::string& why) {
    ReadFile file;
    if (!file.open(path, why)) return false;
    bytes.clear();
    char chunk[65536];
    while (true) {
        const std::size_t wanted = whole ? sizeof chunk : std::min(sizeof chunk, limit - bytes.size());
        if (wanted == 0) break;
        const long long n = file.read(chunk, wanted, why);
        if (n < 0) return false;
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            why = "too large";
            return false;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

long long ReadFile::read(void* data, std::size_t size, std::string& why) {
    return handle_ < 0 ? 0 : host::readSome(handle_, data, size, why);
}

void ReadFile::close() {
    if (handle_ < 0) return;
    host::closeFile(handle_);
    handle_ = -1;
}

bool readRegularFile(const std::string& path, std::string& bytes, std::string& why, std::size_t limit) {
    return readRegularFileUpTo(path, limit, true, bytes, why);
}

bool readRegularFileStart(const std::string& path, std::size_t count, std::string& bytes, std::string& why) {
    return readRegularFileUpTo(path, count, false, bytes, why);
}

} // namespace kit
