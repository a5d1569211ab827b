// The one-copy lock: while a process holds the lock of a caption, another
// process (or another lock object) cannot take it. The lock is an flock on a
// file named from a hash of the caption, in a folder the program's entry
// chose (kit::lockFolder(): under $XDG_RUNTIME_DIR when that is private to
// the user, else under the user's state folder), made if missing. The lock
// goes away by itself when the holder dies. The same header for every
// system; each provides it in its own folder (os/posix/instance_lock.cpp).
#pragma once

#include <string>

namespace kit::sdl {

// The name of the lock file that keeps a second copy with this caption from
// starting ("kit-" and a hash of the caption).
std::string lockFileName(const std::string& caption);

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    // False when another holder has the caption's lock in `folder`. The
    // folder must belong to this user with neither group nor others allowed
    // to write it; when it is not (or no lock file can be made at all) the
    // copy is let through, and unavailable() says why.
    bool acquire(const std::string& folder, const std::string& caption);
    void release();
    bool held() const { return fd_ >= 0; }
    // The lock file of the last acquire.
    const std::string& path() const { return path_; }
    // Why the last acquire could take no lock and let the copy through; ""
    // when it took the lock or another holder has it.
    const std::string& unavailable() const { return unavailable_; }

private:
    std::string path_;
    std::string unavailable_;
    int fd_ = -1;
};

} // namespace kit::sdl
