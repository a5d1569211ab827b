#include "file_replace.h"

#include "link_walk.h"
#include "system_parts.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

std::string host::folderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string host::nameOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

constexpr std::size_t kUniqueLength = 6; // the XXXXXX of mkostemp

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Makes the rename itself durable; a failure here leaves a complete file either way.
void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Removes the temporary files that writers which died left behind: of our
// naming, regular files of this user, and locked by nobody. A writer holds
// the lock of its temporary file from its creation until after the rename.
void removeStaleTemporaries(const std::string& dir, const std::string& prefix) {
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    const int dirFd = ::dirfd(listing);
    while (const dirent* item = ::readdir(listing)) {
        std::string_view name(item->d_name);
        if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0) continue;
        int fd = ::openat(dirFd, item->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, item->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(dirFd, item->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

// A new temporary file beside the target, created exclusively (never through
// a link) and locked; its name in `name`. -1 on failure, errno set.
int createTemporary(const std::string& prefix, std::string& name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = prefix + std::string(kUniqueLength, 'X');
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // Another writer's clean-up may have opened the file in the moment
        // before the lock and taken it for a dead writer's: then it is gone
        // from the folder, and another one is made.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && sameFile(opened, named)) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The file size signal would end the process; ignored, the write fails with
// EFBIG instead, like any other failed write.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (saved_) ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
    bool saved_ = false;
};

} // namespace

std::string host::tooManyLinks() { return std::strerror(ELOOP); }

namespace {

// The file that a write at `path` replaces, once the links on the way are
// followed as far as they may be.
struct Target {
    std::string path;
    bool existed = false;
    bool ownFile = false; // a regular file of this user
    struct stat old {};
};

// Where a write at `path` goes; false with `why` set when it may not.
// `regularOnly` refuses anything at the name but a regular file.
bool chooseTarget(const char* path, bool regularOnly, Target& target, std::string& why) {
    archive::LinkWalk walk;
    if (!followLinksToTarget(path, walk, why)) return false;
    target.path = walk.path;
    target.existed = ::lstat(target.path.c_str(), &target.old) == 0;
    target.ownFile = target.existed && S_ISREG(target.old.st_mode) && target.old.st_uid == ::geteuid();
    if (walk.followed && !target.ownFile) {
        why = "it links to " + target.path + ", which is not a regular file of this user";
        return false;
    }
    if (regularOnly && target.existed && !S_ISREG(target.old.st_mode)) {
        why = S_ISDIR(target.old.st_mode) ? "a folder" : "not a regular file";
        return false;
    }
    if (target.existed && ::access(target.path.c_str(), W_OK) != 0) { // write-protected: leave it alone
        why = std::strerror(errno);
        return false;
    }
    return true;
}

// A locked temporary file beside the target, with the permissions it takes
// over; -1 with `why` set on failure.
int beginReplacement(const Target& target, std::string& temporary, std::string& why) {
    const std::string prefix = temporaryFilePrefix(target.path.c_str());
    removeStaleTemporaries(host::folderOf(target.path), host::nameOf(prefix));
    int fd = createTemporary(prefix, temporary);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    // The replaced file's permissions, when it was a file of this user's;
    // anything else (a device, another user's file) lends none.
    if (target.ownFile) {
        ::fchmod(fd, target.old.st_mode & 0777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0644 & ~mask);
    }
    return fd;
}

// Writes `size` bytes to the temporary file, flushes it and renames it over
// the target; on failure the temporary file is gone and `why` says why. The
// descriptor stays open either way.
bool finishReplacement(int fd, const std::string& temporary, const Target& target, const void* data,
                       std::size_t size, std::string& why) {
    bool ok;
    int error = 0;
    {
        FileSizeSignalIgnored noSignal;
        ok = writeAll(fd, data, size) && ::fsync(fd) == 0;
        if (!ok) error = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        why = std::strerror(error);
        return false;
    }
    syncDirectory(host::folderOf(target.path));
    return true;
}

} // namespace

bool replaceFileContents(const char* path, const void* data, std::size_t size, std::string* why) {
    std::string problem = !data && size > 0 ? "no file named" : "";
    Target target;
    std::string temporary;
    int fd = -1;
    const bool ok = problem.empty() && chooseTarget(path, false, target, problem) &&
                    (fd = beginReplacement(target, temporary, problem)) >= 0 &&
                    finishReplacement(fd, temporary, target, data, size, problem);
    if (fd >= 0) ::close(fd); // also lets go of the lock, after the rename
    if (!ok && why) *why = problem;
    return ok;
}

int createFileInPlace(const char* path, std::string_view head, std::string& why) {
    Target target;
    std::string temporary;
    if (!chooseTarget(path, true, target, why)) return -1;
    const int fd = beginReplacement(target, temporary, why);
    if (fd < 0) return -1;
    if (!finishReplacement(fd, temporary, target, head.data(), head.size(), why)) {
        ::close(fd);
        return -1;
    }
    return fd; // its lock goes with it: the file no longer has a temporary's name
}

std::FILE* createStreamInPlace(const char* path, std::string_view head, std::string& why) {
    const int fd = createFileInPlace(path, head, why);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "w");
    if (!stream) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return stream;
}

std::string fileInPlaceProblem(const char* path) {
    Target target;
    std::string why;
    return chooseTarget(path, true, target, why) ? std::string() : why;
}

bool createNewFile(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace kit
