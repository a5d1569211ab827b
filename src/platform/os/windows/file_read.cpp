#include "file_read.h"

#include "wide.h"

#include <windows.h>

namespace kit {

FileReadResult readFileStart(const char* path, void* buffer, std::size_t size, std::size_t& bytesRead,
                             std::string& why) {
    bytesRead = 0;
    if (!path || (!buffer && size > 0)) {
        why = "no file named";
        return FileReadResult::Failed;
    }
    HANDLE file = ::CreateFileW(windows::systemPath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileReadResult::Missing;
        why = windows::errorText(error);
        return FileReadResult::Failed;
    }
    // A disk file: not a pipe or a device of that name (a folder does not
    // open without the backup flag).
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        why = "not a regular file";
        return FileReadResult::Failed;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    while (bytesRead < size) {
        const std::size_t left = size - bytesRead;
        const DWORD chunk = left > 0x4000'0000 ? 0x4000'0000 : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::ReadFile(file, out + bytesRead, chunk, &n, nullptr)) {
            why = windows::lastErrorText();
            ::CloseHandle(file);
            bytesRead = 0;
            return FileReadResult::Failed;
        }
        if (n == 0) break;
        bytesRead += n;
    }
    ::CloseHandle(file);
    return FileReadResult::Read;
}

} // namespace kit
