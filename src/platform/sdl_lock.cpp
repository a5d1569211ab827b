#include "sdl_lock.h"

#include "report.h"
#include "sdl_util.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::sdl {

namespace {

// The user's private folder under root, made if missing. Empty, with `why`
// set, when it is not a folder of this user that only the user may enter.
std::string privateFolder(const std::string& root, std::string& why) {
    const std::string folder = root + "/miruteka-" + std::to_string(static_cast<unsigned long>(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = folder + ": " + std::strerror(errno);
        return {};
    }
    // Opened without following a link, then checked as opened.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        why = folder + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return {};
    }
    ::close(fd);
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        why = folder + " is not a private folder of this user";
        return {};
    }
    return folder;
}

} // namespace

bool InstanceLock::acquire(const std::string& caption) {
    release();
    std::string why;
    const std::string folder = privateFolder(root_, why);
    path_ = folder.empty() ? std::string() : folder + "/" + lockFileName(caption);
    int fd = path_.empty() ? -1 : ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (why.empty()) why = path_ + ": " + std::strerror(errno);
        reportProblem("lock", "cannot take the one-copy lock (" + why + "): starting all the same");
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return !busy;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::close(fd_); // also drops the flock
        fd_ = -1;
    }
}

} // namespace kit::sdl
