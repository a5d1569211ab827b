#include "plain_file.h"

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

bool AppendFile::open(const std::string& path, std::string& why) {
    close();
    int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, why);
    if (fd < 0) return false;
    if (::ftruncate(fd, 0) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

bool AppendFile::write(const void* data, std::size_t size) {
    if (handle_ < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(static_cast<int>(handle_), bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void AppendFile::close() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool readRegularFile(const std::string& path, std::string& bytes, std::string& why, std::size_t limit) {
    int fd = openRegularFile(path, O_RDONLY, why);
    if (fd < 0) return false;
    bytes.clear();
    char chunk[65536];
    while (true) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::strerror(errno);
        if (n > 0 && bytes.size() + static_cast<std::size_t>(n) > limit) why = "too large", n = -1;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace kit
