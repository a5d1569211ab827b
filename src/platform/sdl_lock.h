// The one-copy lock: while a process holds the lock of a caption, another
// process (or another lock object) cannot take it. The lock is an flock on a
// file named from a hash of the caption, in a folder the program's entry
// chose (kit::lockFolder(): under $XDG_RUNTIME_DIR when that is private to
// the user, else under the user's state folder), made if missing. The lock
// goes away by itself when the holder dies.
#pragma once

#include <string>
#include <vector>

namespace kit::sdl {

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    // False when another holder has the caption's lock in `folder`. The
    // folder must belong to this user with neither group nor others allowed
    // to write it; when it is not (or no lock file can be made at all) the
    // copy is let through, with one line on stderr.
    bool acquire(const std::string& folder, const std::string& caption);
    enum Outcome { Held, Busy, Nowhere };
    Outcome take(const std::vector<std::string>& folders, const std::string& caption) {
        return acquire(folders.empty() ? std::string() : folders[0], caption) ? Held : Busy;
    }
    const std::string& why() const { return why_; }
    void release();
    bool held() const { return fd_ >= 0; }
    // The lock file of the last acquire.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string why_;
    int fd_ = -1;
};

} // namespace kit::sdl
