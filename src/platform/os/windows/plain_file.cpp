/*
 * Keeps a file open between calls, for appending or for reading. AppendFile holds a C runtime
 * descriptor, from a file that createFileInPlace has already put in place with its head; ReadFile
 * holds a bare system handle, checked to be a regular file. Both let go of an earlier file before
 * they open another.
 */
#include "plain_file.h"

#include "file_replace.h"
#include "wide.h"

#include <algorithm>

#include <io.h>
#include <windows.h>

namespace kit {

namespace {

// Opens a disk file; INVALID_HANDLE_VALUE with `why` set when it cannot, or
// when it is a folder, a pipe or a device.
HANDLE openRegularFile(const std::string& path, DWORD access, DWORD disposition, std::string& why) {
    // The backup flag lets a folder open too, so that the check below can name it instead of
    // reporting a bare access error.
    HANDLE file = ::CreateFileW(windows::systemPath(path).c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = windows::lastErrorText();
        return file;
    }
    // Zeroed, so when the query fails no folder bit is set and the reason is "not a regular file".
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    if (!disk || !::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "a folder" : "not a regular file";
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

} // namespace

bool AppendFile::create(const std::string& path, std::string_view head, std::string& why) {
    close();
    const int fd = createFileInPlace(path.c_str(), head, why); // a C runtime descriptor
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

bool AppendFile::write(const void* data, std::size_t size, std::string* why) {
    // Not open: false, with `why` left alone.
    if (handle_ < 0) return false;
    // Only borrowed: the descriptor still owns this handle, so it is not closed here.
    HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(static_cast<int>(handle_)));
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t left = size - done;
        DWORD n = 0;
        // At most 1 GiB a call, as the count is 32 bits: 2.5 GiB goes out as 1, 1 and 0.5 when
        // each call writes all it is given.
        if (!::WriteFile(file, bytes + done, left > 0x4000'0000 ? 0x4000'0000 : static_cast<DWORD>(left), &n, nullptr)) {
            if (why) *why = windows::lastErrorText();
            return false;
        }
        // Success with nothing written would loop for ever, so it counts as a full disk. Bytes
        // from earlier rounds stay in the file.
        if (n == 0) {
            if (why) *why = windows::errorText(ERROR_DISK_FULL);
            return false;
        }
        done += n;
    }
    return true;
}

void AppendFile::close() {
    if (handle_ < 0) return;
    ::_close(static_cast<int>(handle_)); // also closes the system's handle
    handle_ = -1;
}

bool ReadFile::open(const std::string& path, std::string& why) {
    close();
    HANDLE file = openRegularFile(path, GENERIC_READ, OPEN_EXISTING, why);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

} // namespace kit
