#include "instance_lock.h"

#include "user_paths.h"
#include "wide.h"

#include <cstdint>
#include <cstdio>

#include <io.h>
#include <windows.h>

namespace kit::sdl {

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

// The lock is the lock file held open with no sharing: nobody else can open
// it while this process lives, and the system lets go when it ends. It is
// kept in the user's local application data, which no other account can
// write, so no other account can hold it first.
bool InstanceLock::acquire(const std::string& folder, const std::string& caption) {
    release();
    unavailable_.clear();
    path_ = folder + "/" + lockFileName(caption);
    if (folder.empty()) {
        unavailable_ = "no folder for it";
        return true;
    }
    if (!makeFoldersFor(path_)) {
        unavailable_ = folder + ": " + windows::lastErrorText();
        return true;
    }
    HANDLE file = ::CreateFileW(windows::systemPath(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return false;
        unavailable_ = path_ + ": " + windows::errorText(error);
        return true;
    }
    // Kept as a C runtime descriptor, as on POSIX.
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (fd_ < 0) ::CloseHandle(file);
    return true;
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::_close(fd_); // also lets go of the file
        fd_ = -1;
    }
}

} // namespace kit::sdl
