#include "file_read.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

FileReadResult readFileStart(const char* path, void* buffer, std::size_t size, std::size_t& bytesRead,
                             std::string& why) {
    bytesRead = 0;
    if (!path || (!buffer && size > 0)) {
        why = "no file named";
        return FileReadResult::Failed;
    }
    // Non-blocking: opening a FIFO would otherwise wait for a writer.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return FileReadResult::Missing;
        why = std::strerror(errno);
        return FileReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return FileReadResult::Failed;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto* out = static_cast<unsigned char*>(buffer);
    while (bytesRead < size) {
        ssize_t n = ::read(fd, out + bytesRead, size - bytesRead);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            bytesRead = 0;
            return FileReadResult::Failed;
        }
        if (n == 0) break;
        bytesRead += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return FileReadResult::Read;
}

} // namespace kit
