// The one-copy lock: while a process holds the lock of a caption, another
// process (or another lock object) cannot take it. The lock is an flock on a
// file named from a hash of the caption, in the first of the folders the
// program's entry chose (kit::lockFolders(): under $XDG_RUNTIME_DIR when that
// is private to the user, then the user's state folder, then the data folder
// beside the save) that can be used, made if missing. The lock goes away by
// itself when the holder dies. The same header for every system; each
// provides it in its own folder (os/posix/instance_lock.cpp).
#pragma once

#include <string>
#include <vector>

namespace kit {

// The name of the lock file that keeps a second copy with this caption from
// starting ("kit-" and a hash of the caption).
std::string lockFileName(const std::string& caption);

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    enum Outcome {
        Held,    // this holder has it
        Busy,    // another holder has it
        Nowhere, // no folder could hold it (see why())
    };
    // Takes the caption's lock in the first of `folders` that can hold it: a
    // folder that belongs to this user with neither group nor others allowed
    // to write it (made if missing), where the lock file can be made. A
    // folder that cannot be used passes the lock on to the next; one where
    // another holder has it ends the search (Busy). Tells nothing itself.
    Outcome take(const std::vector<std::string>& folders, const std::string& caption);
    // take({folder}, caption) == Held.
    bool acquire(const std::string& folder, const std::string& caption) { return take({folder}, caption) == Held; }
    void release();
    bool held() const { return fd_ >= 0; }
    // The lock file of the last take that found a folder for it.
    const std::string& path() const { return path_; }
    // After Nowhere: why each folder could not be used, in one line.
    const std::string& why() const { return why_; }

private:
    std::string path_;
    std::string why_;
    int fd_ = -1;
};

} // namespace kit
