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

InstanceLock::Outcome InstanceLock::take(const std::vector<std::string>& folders, const std::string& caption) {
    release();
    why_.clear();
    const std::string name = lockFileName(caption);
    auto unusable = [&](const std::string& why) { why_ += (why_.empty() ? "" : "; ") + why; };
    for (const std::string& folder : folders) {
        std::string why;
        const int folderFd = openPrivateFolder(folder, why);
        if (folderFd < 0) {
            unusable(why);
            continue;
        }
        const std::string path = folder + "/" + name;
        const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        const int openError = errno;
        ::close(folderFd);
        if (fd < 0) {
            unusable(path + ": " + std::strerror(openError));
            continue;
        }
        path_ = path;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lockError = errno;
            ::close(fd);
            if (lockError == EWOULDBLOCK) return Busy;
            unusable(path + ": " + std::strerror(lockError));
            continue;
        }
        fd_ = fd;
        return Held;
    }
    if (folders.empty()) why_ = "no folder for it";
    return Nowhere;
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::close(fd_); // also drops the flock
        fd_ = -1;
    }
}

} // namespace kit
