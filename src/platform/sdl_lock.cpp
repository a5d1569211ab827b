#include "sdl_lock.h"

#include "sdl_util.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::sdl {

namespace {

std::string lockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
    return "/tmp";
}

} // namespace

bool InstanceLock::acquire(const std::string& caption) {
    release();
    const std::string path =
        lockDirectory() + "/" + std::to_string(static_cast<unsigned long>(getuid())) + "-" + lockFileName(caption);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return !busy;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        close(fd_); // also drops the flock
        fd_ = -1;
    }
}

} // namespace kit::sdl
