// The one-copy lock: while a process holds the lock of a caption, another
// process (or another lock object) cannot take it. The lock is an flock on a
// file named from a hash of the caption, in a private folder of the user
// under /tmp ("/tmp/miruteka-<uid>"). Every copy of the user looks there,
// whatever its environment ($XDG_RUNTIME_DIR, $TMPDIR) says, so copies
// started differently still exclude each other. The lock goes away by itself
// when the holder dies.
#pragma once

#include <string>

namespace kit::sdl {

class InstanceLock {
public:
    // `root` is where the user's private folder is made; /tmp but in tests.
    explicit InstanceLock(std::string root = "/tmp") : root_(std::move(root)) {}
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    // False when another holder has the caption's lock. When no lock file can
    // be made at all (the folder is not private to the user: someone else
    // made it first) the copy is let through, with one line on stderr.
    bool acquire(const std::string& caption);
    void release();
    bool held() const { return fd_ >= 0; }
    // The lock file of the last acquire.
    const std::string& path() const { return path_; }

private:
    std::string root_;
    std::string path_;
    int fd_ = -1;
};

} // namespace kit::sdl
