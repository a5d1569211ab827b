/*
 * Reads a disk file in steps through Win32: openFileStart opens it and hands the handle out as an
 * integer, readSome takes the next bytes from the handle's own file position, and closeFile gives
 * the handle back.
 */
#include "file_read.h"

#include "system_parts.h"
#include "wide.h"

#include <windows.h>

namespace kit {

std::intptr_t host::openFileStart(const char* path, FileReadResult& failure, std::string& why) {
    HANDLE file = ::CreateFileW(windows::systemPath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        failure = missing ? FileReadResult::Missing : FileReadResult::Failed;
        // A missing file is told by `failure` alone; `why` stays as it was.
        if (!missing) why = windows::errorText(error);
        return -1;
    }
    // A disk file: not a pipe or a device of that name (a folder does not
    // open without the backup flag).
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        failure = FileReadResult::Failed;
        why = "not a regular file";
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(file);
}

long long host::readSome(std::intptr_t file, void* data, std::size_t size, std::string& why) {
    // ReadFile counts in 32 bits. A bare cast would turn a request for exactly 4 GiB into 0 bytes,
    // which looks like the end of the file; the cap asks for 1 GiB instead.
    const DWORD chunk = size > 0x4000'0000 ? 0x4000'0000 : static_cast<DWORD>(size);
    DWORD n = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), data, chunk, &n, nullptr)) {
        why = windows::lastErrorText();
        return -1;
    }
    // May be less than `size`; 0 is the end of the file.
    return n;
}

void host::closeFile(std::intptr_t file) { ::CloseHandle(reinterpret_cast<HANDLE>(file)); }

} // namespace kit
