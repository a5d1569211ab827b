#include "instance_lock.h"

#include "private_folder.h"
#include "system_parts.h"
#include "user_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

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

// The lock is an flock on the lock file, in a folder opened without
// following a link and checked as opened.
InstanceLock::Outcome host::lockIn(const std::string& folder, const std::string& name, int& fd, std::string& path,
                                   std::string& why) {
    const int folderFd = openPrivateFolder(folder, why);
    if (folderFd < 0) return InstanceLock::Nowhere;
    const std::string file = folder + "/" + name;
    const int opened = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int openError = errno;
    ::close(folderFd);
    if (opened < 0) {
        why = file + ": " + std::strerror(openError);
        return InstanceLock::Nowhere;
    }
    path = file;
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        ::close(opened);
        if (lockError == EWOULDBLOCK) return InstanceLock::Busy;
        why = file + ": " + std::strerror(lockError);
        return InstanceLock::Nowhere;
    }
    fd = opened;
    return InstanceLock::Held;
}

void host::unlock(int fd) {
    ::close(fd); // also drops the flock
}

} // namespace kit
