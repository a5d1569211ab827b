// Reading the start of a file, the same on every system but for opening and
// reading it (os/posix/file_read.cpp, os/windows/file_read.cpp).
#include "file_read.h"

#include "system_parts.h"

namespace kit {

FileReadResult readFileStart(const char* path, void* buffer, std::size_t size, std::size_t& bytesRead,
                             std::string& why) {
    bytesRead = 0;
    if (!path || (!buffer && size > 0)) {
        why = "no file named";
        return FileReadResult::Failed;
    }
    FileReadResult failure = FileReadResult::Failed;
    const std::intptr_t file = host::openFileStart(path, failure, why);
    if (file < 0) return failure;
    auto* out = static_cast<unsigned char*>(buffer);
    while (bytesRead < size) {
        const long long n = host::readSome(file, out + bytesRead, size - bytesRead, why);
        if (n < 0) {
            host::closeFile(file);
            bytesRead = 0;
            return FileReadResult::Failed;
        }
        if (n == 0) break;
        bytesRead += static_cast<std::size_t>(n);
    }
    host::closeFile(file);
    return FileReadResult::Read;
}

} // namespace kit
