// The one-copy lock's walk through the folders, the same on every system;
// each system's take of the lock file in one folder is in its own folder
// (os/posix/instance_lock.cpp, os/windows/instance_lock.cpp).
#include "instance_lock.h"

#include "system_parts.h"

#include <cstdint>
#include <cstdio>

namespace kit {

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
    for (const std::string& folder : folders) {
        int fd = -1;
        std::string path, why;
        const Outcome outcome = host::lockIn(folder, name, fd, path, why);
        if (!path.empty()) path_ = path;
        if (outcome == Held) {
            fd_ = fd;
            return Held;
        }
        if (outcome == Busy) return Busy;
        why_ += (why_.empty() ? "" : "; ") + why;
    }
    if (folders.empty()) why_ = "no folder for it";
    return Nowhere;
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        host::unlock(fd_);
        fd_ = -1;
    }
}

} // namespace kit
