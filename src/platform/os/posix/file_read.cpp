/*
 * Opens a regular file for reading and hands its descriptor out as an integer handle, which
 * readSome takes until closeFile releases it.
 */
#include "file_read.h"

#include "system_parts.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

std::intptr_t host::openFileStart(const char* path, FileReadResult& failure, std::string& why) {
    // Non-blocking: opening a FIFO would otherwise wait for a writer.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        failure = errno == ENOENT ? FileReadResult::Missing : FileReadResult::Failed;
        if (failure == FileReadResult::Failed) why = std::strerror(errno);
        return -1;
    }
    // The type is checked on the open descriptor, not the path, so the answer holds for the very
    // file that is read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        failure = FileReadResult::Failed;
        why = "not a regular file";
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

long long host::readSome(std::intptr_t file, void* data, std::size_t size, std::string& why) {
    ssize_t n;
    // A signal that arrives before any byte was read gives EINTR, which is no failure: the read is
    // repeated.
    do {
        n = ::read(static_cast<int>(file), data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) why = std::strerror(errno);
    return n;
}

void host::closeFile(std::intptr_t file) { ::close(static_cast<int>(file)); }

} // namespace kit
