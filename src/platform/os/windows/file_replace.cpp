#include "file_replace.h"

#include "link_walk.h"
#include "system_parts.h"
#include "owner.h"
#include "wide.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <io.h>

namespace kit {

std::string host::folderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string host::nameOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

using windows::systemPath;

constexpr std::size_t kUniqueLength = 6;

bool writeAll(HANDLE file, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x4000'0000 ? 0x4000'0000 : static_cast<DWORD>(size);
        DWORD n = 0;
        if (!::WriteFile(file, p, chunk, &n, nullptr)) return false;
        if (n == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        p += n;
        size -= n;
    }
    return true;
}

// Removes the temporary files that writers which died left behind: of our
// naming and regular files. A writer holds its temporary file open from its
// creation until after the rename, so a file that opens here unshared (and
// to be deleted on closing) has no writer any more.
void removeStaleTemporaries(const std::string& dir, const std::string& prefix) {
    WIN32_FIND_DATAW item{};
    HANDLE find = ::FindFirstFileExW(systemPath(dir + "/" + prefix + "*").c_str(), FindExInfoBasic, &item,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = windows::utf8(item.cFileName);
        if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (item.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        HANDLE stale = ::CreateFileW(systemPath(dir + "/" + name).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (stale != INVALID_HANDLE_VALUE) ::CloseHandle(stale);
    } while (::FindNextFileW(find, &item));
    ::FindClose(find);
}

// A new temporary file beside the target, created exclusively (never
// through a link, since anything at the name fails it); its name in `name`.
// Its handle is shared, so that the rename can take the file while it is
// still open: an open file is never taken for a dead writer's.
HANDLE createTemporary(const std::string& prefix, std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    LARGE_INTEGER seed{};
    for (int attempt = 0; attempt < 16; ++attempt) {
        ::QueryPerformanceCounter(&seed);
        std::uint64_t x = static_cast<std::uint64_t>(seed.QuadPart) * 0x9E3779B97F4A7C15ull ^
                          (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^ static_cast<std::uint64_t>(attempt);
        name = prefix;
        for (std::size_t i = 0; i < kUniqueLength; ++i) {
            name += kLetters[x % (sizeof kLetters - 1)];
            x /= sizeof kLetters - 1;
        }
        HANDLE file = ::CreateFileW(systemPath(name).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

} // namespace

std::string host::tooManyLinks() { return "too many levels of links"; }

namespace {

// The file that a write at `path` replaces, once the links on the way are
// followed as far as they may be.
struct Target {
    std::string path;
    bool existed = false;
};

// Where a write at `path` goes; false with `why` set when it may not.
bool chooseTarget(const char* path, Target& target, std::string& why) {
    archive::LinkWalk walk;
    if (!followLinksToTarget(path, walk, why)) return false;
    target.path = walk.path;
    target.existed = walk.exists;
    if (!walk.exists) return true;
    // A file that may not be written (read-only, or its access list says
    // so) stays as it is, as does anything that is not a regular file.
    HANDLE old = ::CreateFileW(systemPath(target.path).c_str(), GENERIC_WRITE | READ_CONTROL,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
        why = windows::lastErrorText();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = ::GetFileType(old) == FILE_TYPE_DISK && ::GetFileInformationByHandle(old, &info);
    const bool folder = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    const bool regular = disk && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    const bool own = regular && windows::ownedByUserOrSystem(old);
    ::CloseHandle(old);
    if (walk.followed && !own) {
        why = "it links to " + target.path + ", which is not a regular file of this user";
        return false;
    }
    if (!regular) {
        why = folder ? "a folder" : "not a regular file";
        return false;
    }
    return true;
}

// Writes `size` bytes to a new temporary file beside the target, flushes it
// and renames it over the target, the rename written through before it
// returns; the temporary file's handle (now the target's) in `file`, open
// for writing after the bytes. On failure the temporary file is gone, `file`
// is closed and `why` says why.
bool writeInPlace(const Target& target, const void* data, std::size_t size, HANDLE& file, std::string& why) {
    const std::string dir = host::folderOf(target.path);
    const std::string prefix = temporaryFilePrefix(target.path.c_str());
    removeStaleTemporaries(dir, host::nameOf(prefix));
    std::string temporary;
    file = createTemporary(prefix, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        why = windows::lastErrorText();
        return false;
    }
    // Written through to the disk, flushed, then renamed over the target in
    // one step (the same folder and volume: the system's rename replaces the
    // name atomically).
    bool ok = writeAll(file, data, size) && ::FlushFileBuffers(file);
    DWORD error = ok ? 0 : ::GetLastError();
    if (ok && !::MoveFileExW(systemPath(temporary).c_str(), systemPath(target.path).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = ::GetLastError();
    }
    if (!ok) {
        ::DeleteFileW(systemPath(temporary).c_str());
        ::CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        why = windows::errorText(error);
    }
    return ok;
}

} // namespace

bool replaceFileContents(const char* path, const void* data, std::size_t size, std::string* why) {
    std::string problem = !data && size > 0 ? "no file named" : "";
    Target target;
    HANDLE file = INVALID_HANDLE_VALUE;
    const bool ok = problem.empty() && chooseTarget(path, target, problem) &&
                    writeInPlace(target, data, size, file, problem);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file); // after the rename
    if (!ok && why) *why = problem;
    return ok;
}

int createFileInPlace(const char* path, std::string_view head, std::string& why) {
    Target target;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!chooseTarget(path, target, why) || !writeInPlace(target, head.data(), head.size(), file, why)) return -1;
    // Kept as a C runtime descriptor, as on POSIX.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (fd < 0) {
        why = "no descriptor left";
        ::CloseHandle(file);
    }
    return fd;
}

std::FILE* createStreamInPlace(const char* path, std::string_view head, std::string& why) {
    const int fd = createFileInPlace(path, head, why);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::_fdopen(fd, "wb"); // "\n" line ends on every system
    if (!stream) {
        why = std::strerror(errno);
        ::_close(fd);
    }
    return stream;
}

std::string fileInPlaceProblem(const char* path) {
    Target target;
    std::string why;
    return chooseTarget(path, target, why) ? std::string() : why;
}

bool createNewFile(const char* path) {
    HANDLE file = ::CreateFileW(systemPath(path ? path : "").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

} // namespace kit
