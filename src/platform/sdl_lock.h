// The one-copy lock: while a process holds the lock of a caption, another
// process (or another lock object) cannot take it. The lock is an flock on a
// per-user file named from a hash of the caption, so it goes away by itself
// when the holder dies.
#pragma once

#include <string>

namespace kit::sdl {

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    // False when another holder has the caption's lock. When no lock file can
    // be made at all (no writable directory) the copy is let through.
    bool acquire(const std::string& caption);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace kit::sdl
