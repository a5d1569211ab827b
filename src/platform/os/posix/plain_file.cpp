#include "plain_file.h"

#include "file_replace.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {

// Opens a regular file with `flags`; -1 with `why` set when it cannot, or
// when it is a folder, a FIFO or a device (opened without blocking: a FIFO
// without a writer or reader must not hang the program).
int openRegularFile(const std::string& path, int flags, std::string& why) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = S_ISDIR(info.st_mode) ? "a folder" : "not a regular file";
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

bool AppendFile::create(const std::string& path, std::string_view head, std::string& why) {
    close();
    const int fd = createFileInPlace(path.c_str(), head, why);
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

bool AppendFile::write(const void* data, std::size_t size, std::string* why) {
    if (handle_ < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(static_cast<int>(handle_), bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (why) *why = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void AppendFile::close() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool ReadFile::open(const std::string& path, std::string& why) {
    close();
    const int fd = openRegularFile(path, O_RDONLY, why);
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

} // namespace kit
