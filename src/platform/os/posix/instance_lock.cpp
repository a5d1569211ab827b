#include "instance_lock.h"

#include "private_folder.h"
#include "user_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::sdl {

namespace {

// The folder, made if missing (its missing parents too, each private to the
// user), opened without following a link and checked as opened: -1, with
// `why` set, when it is not the user's own or others may write in it.
int openPrivateFolder(const std::string& folder, std::string& why) {
    if (!makeFoldersFor(folder + "/lock")) {
        why = folder + ": " + std::strerror(errno);
        return -1;
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        why = folder + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    if (!isPrivateFolder(info)) {
        ::close(fd);
        why = folder + " is not a private folder of this user";
        return -1;
    }
    return fd;
}

} // namespace

std::string lockFileName(const std::string& caption) {
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : caption) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "kit-%016llx.lock", static_cast<unsigned long long>(h));
    return name;
}

bool InstanceLock::acquire(const std::string& folder, const std::string& caption) {
    release();
    unavailable_.clear();
    std::string why;
    const int folderFd = folder.empty() ? -1 : openPrivateFolder(folder, why);
    if (folder.empty()) why = "no folder for it";
    path_ = folder + "/" + lockFileName(caption);
    int fd = folderFd < 0 ? -1
                          : ::openat(folderFd, lockFileName(caption).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                                     0600);
    if (fd < 0 && why.empty()) why = path_ + ": " + std::strerror(errno);
    if (folderFd >= 0) ::close(folderFd);
    if (fd < 0) {
        unavailable_ = why;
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
