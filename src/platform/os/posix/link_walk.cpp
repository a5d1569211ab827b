#include "link_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace archive {
namespace {

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

LinkWalk followOwnLinks(const std::string& path) {
    LinkWalk walk;
    walk.path = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        // The name itself, not what it points at; its owner and its target
        // are read from this very link, so it cannot be swapped in between.
        const int fd = ::open(walk.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0) ::close(fd);
            walk.exists = false;
            return walk;
        }
        if (!S_ISLNK(info.st_mode)) {
            ::close(fd);
            walk.exists = true;
            return walk;
        }
        if (info.st_uid != ::geteuid() && info.st_uid != 0) {
            ::close(fd);
            walk.result = LinkWalk::ForeignLink;
            return walk;
        }
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t n = ::readlinkat(fd, "", target.data(), target.size());
        ::close(fd);
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) { // changed under us: as if absent
            walk.exists = false;
            return walk;
        }
        std::string next(target.data(), static_cast<std::size_t>(n));
        walk.path = next[0] == '/' ? next : folderOf(walk.path) + next;
        walk.followed = true;
    }
    walk.result = LinkWalk::TooManyLinks;
    return walk;
}

} // namespace archive
