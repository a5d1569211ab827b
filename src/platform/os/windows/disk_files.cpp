#include "disk_files.h"

#include "link_walk.h"
#include "system_parts.h"
#include "wide.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace archive {
namespace {

using kit::windows::programPath;
using kit::windows::systemPath;
using kit::windows::utf8;

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    default:
        return EIO;
    }
}

} // namespace

std::FILE* openRegularFile(const std::string& hostPath, bool followLinks) {
    // Shared with writers and with renames, as a POSIX open is; without
    // following a reparse point at the name when told so.
    HANDLE handle = ::CreateFileW(systemPath(hostPath).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(::GetLastError());
        return nullptr;
    }
    // A disk file, not a pipe, a device or (with the flag) a link.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        ::CloseHandle(handle);
        errno = link ? ELOOP : EISDIR;
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "rb");
    if (!file) ::_close(fd);
    return file;
}

// ---- this system's calls for the shared part (system_parts.h) ----------------------

namespace {

// A drive-letter path's drive ("C:"), else "".
std::string driveOf(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return std::string(path.substr(0, 2));
    return {};
}

} // namespace

namespace host {

const char* separators() { return "/\\"; }

std::string walkStart(const std::string& base, std::string_view& path) {
    const std::string drive = driveOf(path);
    if (!drive.empty()) {
        path.remove_prefix(2);
        return drive + "/";
    }
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        return driveOf(base).empty() ? std::string("/") : driveOf(base) + "/";
    return base;
}

bool exists(const std::string& path) {
    return ::GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isRelative(const std::string& path) { return driveOf(path).empty() && (path.empty() || path[0] != '/'); }

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::string pattern = folder.empty() ? "." : folder;
    if (pattern.back() != '/') pattern += '/';
    WIN32_FIND_DATAW item{};
    HANDLE find = ::FindFirstFileExW(systemPath(pattern + "*").c_str(), FindExInfoBasic, &item,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(utf8(item.cFileName));
    } while (::FindNextFileW(find, &item));
    ::FindClose(find);
    return names;
}

// (the host form has its own drive already)
std::string lookupFormOf(const std::string& hostDirectory) {
    std::string form;
    for (char c : hostDirectory) form += c == '/' ? '\\' : c;
    if (driveOf(form).empty()) form.insert(0, kRootDrive); // a network path: never matched on disk
    return form;
}

std::string lookupDrive(std::string_view lookupPath) { return driveOf(lookupPath); }

std::string driveRoot(const std::string& drive) { return drive + "/"; }

long long fileSize(std::FILE* file) { return ::_filelengthi64(::_fileno(file)); }

bool seek(std::FILE* file, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(std::numeric_limits<long long>::max()) &&
           ::_fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
}

} // namespace host

std::string DiskFileSystem::hostWorkingDirectory() {
    if (!directory_.empty()) return directory_;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return "C:/";
        if (n < buffer.size()) {
            buffer.resize(n);
            return programPath(buffer);
        }
        buffer.resize(n);
    }
}

std::unique_ptr<ArchiveReader> DiskFileSystem::openArchive(const std::string& candidate) {
    auto host = hostPathOf(candidate);
    if (!host) return nullptr;
    // An archive serves every asset below its folder, so it is used only when
    // no other account could have put it there: each link (reparse point) on
    // the way to it belongs to this user or to the administrators. Any other
    // is passed over as if it were absent (told once on stderr). Who may
    // write the file itself is the folder's access list's to say.
    const LinkWalk walk = followOwnLinks(*host);
    if (walk.result == LinkWalk::ForeignLink) {
        if (untrustedTold_.insert(*host).second)
            std::fprintf(stderr, "miruteka: not using the archive %s: it is a link that belongs to another user\n",
                         host->c_str());
        return nullptr;
    }
    if (walk.result != LinkWalk::Reached || !walk.exists) return nullptr;
    // Opened without following a link that was put in place since.
    return openArchiveFile(openRegularFile(walk.path, false));
}

} // namespace archive
