#include "plain_file.h"

#include "file_replace.h"

#include <algorithm>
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

long long ReadFile::read(void* data, std::size_t size, std::string& why) {
    if (handle_ < 0) return 0;
    ssize_t got;
    do {
        got = ::read(static_cast<int>(handle_), data, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) why = std::strerror(errno);
    return got;
}

void ReadFile::close() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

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

bool readRegularFile(const std::string& path, std::string& bytes, std::string& why, std::size_t limit) {
    return readRegularFileUpTo(path, limit, true, bytes, why);
}

bool readRegularFileStart(const std::string& path, std::size_t count, std::string& bytes, std::string& why) {
    return readRegularFileUpTo(path, count, false, bytes, why);
}

} // namespace kit
