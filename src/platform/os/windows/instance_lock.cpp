#include "instance_lock.h"

#include "system_parts.h"
#include "user_paths.h"
#include "wide.h"

#include <io.h>
#include <windows.h>

namespace kit {

// The lock is the lock file held open with no sharing: nobody else can open
// it while this process lives, and the system lets go when it ends. It is
// kept in the user's local application data, which no other account can
// write, so no other account can hold it first.
InstanceLock::Outcome host::lockIn(const std::string& folder, const std::string& name, int& fd, std::string& path,
                                   std::string& why) {
    const std::string file = folder + "/" + name;
    if (!makeFoldersFor(file)) {
        why = folder + ": " + windows::lastErrorText();
        return InstanceLock::Nowhere;
    }
    HANDLE handle = ::CreateFileW(windows::systemPath(file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            path = file;
            return InstanceLock::Busy;
        }
        why = file + ": " + windows::errorText(error);
        return InstanceLock::Nowhere;
    }
    // Kept as a C runtime descriptor, as on POSIX.
    const int opened = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (opened < 0) {
        ::CloseHandle(handle);
        why = file + ": no descriptor left";
        return InstanceLock::Nowhere;
    }
    path = file;
    fd = opened;
    return InstanceLock::Held;
}

void host::unlock(int fd) {
    ::_close(fd); // also lets go of the file
}

} // namespace kit
