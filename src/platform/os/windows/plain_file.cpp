#include "plain_file.h"

#include "wide.h"

#include <windows.h>

namespace kit {

namespace {

// Opens a disk file; INVALID_HANDLE_VALUE with `why` set when it cannot, or
// when it is a folder, a pipe or a device.
HANDLE openRegularFile(const std::string& path, DWORD access, DWORD disposition, std::string& why) {
    HANDLE file = ::CreateFileW(windows::systemPath(path).c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = windows::lastErrorText();
        return file;
    }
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

bool AppendFile::open(const std::string& path, std::string& why) {
    close();
    // Written from its start on, one write after the other.
    HANDLE file = openRegularFile(path, GENERIC_WRITE, OPEN_ALWAYS, why);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (!::SetEndOfFile(file)) { // emptied, from its start (the position of a new handle)
        why = windows::lastErrorText();
        ::CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool AppendFile::write(const void* data, std::size_t size) {
    if (handle_ < 0) return false;
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t left = size - done;
        DWORD n = 0;
        if (!::WriteFile(file, bytes + done, left > 0x4000'0000 ? 0x4000'0000 : static_cast<DWORD>(left), &n, nullptr) ||
            n == 0)
            return false;
        done += n;
    }
    return true;
}

void AppendFile::close() {
    if (handle_ < 0) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

bool readRegularFile(const std::string& path, std::string& bytes, std::string& why, std::size_t limit) {
    HANDLE file = openRegularFile(path, GENERIC_READ, OPEN_EXISTING, why);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char chunk[65536];
    while (true) {
        DWORD n = 0;
        if (!::ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
            why = windows::lastErrorText();
            ::CloseHandle(file);
            return false;
        }
        if (n == 0) break;
        if (bytes.size() + n > limit) {
            why = "too large";
            ::CloseHandle(file);
            return false;
        }
        bytes.append(chunk, n);
    }
    ::CloseHandle(file);
    return true;
}

} // namespace kit
