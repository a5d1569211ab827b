#include "instance_lock.h"

#include "user_paths.h"
#include "wide.h"

#include <cstdint>
#include <cstdio>

#include <io.h>
#include <windows.h>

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

// The lock is the lock file held open with no sharing: nobody else can open
// it while this process lives, and the system lets go when it ends. It is
// kept in the user's local application data, which no other account can
// write, so no other account can hold it first.
InstanceLock::Outcome InstanceLock::take(const std::vector<std::string>& folders, const std::string& caption) {
    release();
    why_.clear();
    const std::string name = lockFileName(caption);
    auto unusable = [&](const std::string& why) { why_ += (why_.empty() ? "" : "; ") + why; };
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + name;
        if (!makeFoldersFor(path)) {
            unusable(folder + ": " + windows::lastErrorText());
            continue;
        }
        HANDLE file = ::CreateFileW(windows::systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
                path_ = path;
                return Busy;
            }
            unusable(path + ": " + windows::errorText(error));
            continue;
        }
        // Kept as a C runtime descriptor, as on POSIX.
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
        if (fd < 0) {
            ::CloseHandle(file);
            unusable(path + ": no descriptor left");
            continue;
        }
        path_ = path;
        fd_ = fd;
        return Held;
    }
    if (folders.empty()) why_ = "no folder for it";
    return Nowhere;
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::_close(fd_); // also lets go of the file
        fd_ = -1;
    }
}

} // namespace kit
