#include "disk_files.h"

#include "link_walk.h"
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

// ---- archive files ------------------------------------------------------------------

class FileSource final : public ArchiveSource {
public:
    FileSource(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }

    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        if (offset > size_ || offset > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return 0;
        // Move the file's read position only when it is not already there, so
        // that a file read from start to end in pieces never seeks.
        if (offset != position_) {
            if (::_fseeki64(file_, static_cast<long long>(offset), SEEK_SET) != 0) {
                position_ = kUnknownPosition;
                return 0;
            }
            position_ = offset;
        }
        std::size_t n = std::fread(buffer, 1, count, file_);
        position_ += n;
        if (n < count) {
            std::clearerr(file_);
            position_ = kUnknownPosition;
        }
        return n;
    }

private:
    static constexpr std::uint64_t kUnknownPosition = ~std::uint64_t{0};
    std::FILE* file_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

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

std::unique_ptr<ArchiveReader> openArchive(const std::string& path) { return openArchiveFile(openRegularFile(path)); }

std::unique_ptr<ArchiveReader> openArchiveFile(std::FILE* file) {
    if (!file) return nullptr;
    const long long size = ::_filelengthi64(::_fileno(file));
    if (size < 0) {
        std::fclose(file);
        return nullptr;
    }
    return openArchiveFromSource(std::make_unique<FileSource>(file, static_cast<std::uint64_t>(size)));
}

// ---- names on the disk --------------------------------------------------------------

namespace {

bool isAsciiLower(std::uint8_t b) { return b >= 'a' && b <= 'z'; }
std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint8_t x = byteAt(a, i), y = byteAt(b, i);
        if (isAsciiLower(x)) x = static_cast<std::uint8_t>(x - 0x20);
        if (isAsciiLower(y)) y = static_cast<std::uint8_t>(y - 0x20);
        if (x != y) return false;
    }
    return true;
}

std::string joinHost(const std::string& directory, std::string_view name) {
    if (directory.empty()) return std::string(name);
    std::string joined = directory;
    if (joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

// A drive-letter path's drive ("C:"), else "".
std::string driveOf(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return std::string(path.substr(0, 2));
    return {};
}

// The lookup form of a host directory: '\' separators (the host form has
// its own drive already).
std::string lookupFormOf(const std::string& hostDirectory) {
    std::string form;
    for (char c : hostDirectory) form += c == '/' ? '\\' : c;
    if (driveOf(form).empty()) form.insert(0, kRootDrive); // a network path: never matched on disk
    return form;
}

bool exists(const std::string& path) {
    return ::GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> readFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW item{};
    HANDLE find = ::FindFirstFileExW(systemPath(joinHost(folder.empty() ? "." : folder, "*")).c_str(),
                                     FindExInfoBasic, &item, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(utf8(item.cFileName));
    } while (::FindNextFileW(find, &item));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Of several names that differ only in ASCII case, the first in byte order,
// so that the choice is stable.
std::optional<std::string> firstMatch(const std::vector<std::string>& sortedNames, std::string_view name) {
    for (const std::string& candidate : sortedNames)
        if (equalIgnoringAsciiCase(candidate, name)) return candidate;
    return std::nullopt;
}

} // namespace

std::optional<std::string> FolderListings::matchIgnoringCase(const std::string& folder, std::string_view name) {
    auto it = folders_.find(folder);
    if (it == folders_.end()) it = folders_.emplace(folder, readFolder(folder)).first;
    if (std::binary_search(it->second.begin(), it->second.end(), name)) return std::string(name);
    return firstMatch(it->second, name);
}

std::optional<std::string> matchPathIgnoringCase(const std::string& base, std::string_view path,
                                                 FolderListings* listings) {
    std::string current = base;
    const std::string drive = driveOf(path);
    if (!drive.empty()) {
        current = drive + "/";
        path.remove_prefix(2);
    } else if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        current = driveOf(base).empty() ? std::string("/") : driveOf(base) + "/";
    }
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t sep = path.find_first_of("/\\", at);
        std::size_t end = sep == std::string_view::npos ? path.size() : sep;
        std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        std::string exact = joinHost(current, part);
        const bool listed = listings && listings->has(current);
        if (part == "." || part == ".." || (!listed && exists(exact))) {
            current = std::move(exact);
            continue;
        }
        // No exact name: look for one that differs only in ASCII case.
        std::optional<std::string> found =
            listings ? listings->matchIgnoringCase(current, part) : firstMatch(readFolder(current), part);
        if (!found) return std::nullopt;
        current = joinHost(current, *found);
    }
    return current;
}

DiskFileSystem::DiskFileSystem(std::string directory) : directory_(std::move(directory)) {}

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

std::string DiskFileSystem::workingDirectory() {
    // Read once a lookup; its archive and loose-file steps use it again.
    lookupDirectory_ = hostWorkingDirectory();
    return lookupFormOf(lookupDirectory_);
}

std::optional<std::string> DiskFileSystem::hostPathOf(const std::string& lookupPath) {
    const std::string drive = driveOf(lookupPath);
    if (drive.empty()) return std::nullopt; // a network path
    std::string_view rest = std::string_view(lookupPath).substr(drive.size());

    // Under the working directory, start from it as it is spelt on disk.
    std::string base = drive + "/";
    const std::string host = lookupDirectory_.empty() ? hostWorkingDirectory() : lookupDirectory_;
    std::string work;
    appendUpper(work, lookupFormOf(host));
    while (!work.empty() && work.back() == '\\') work.pop_back();
    std::string upper;
    appendUpper(upper, lookupPath);
    if (work.size() > drive.size() && upper.size() > work.size() && upper.compare(0, work.size(), work) == 0 &&
        isSeparator(static_cast<std::uint8_t>(lookupPath[work.size()]))) {
        base = host;
        rest = std::string_view(lookupPath).substr(work.size());
    }
    std::string relative;
    for (std::string_view part : components(rest)) {
        if (!relative.empty()) relative += '/';
        relative += part;
    }
    return matchPathIgnoringCase(base, relative, &listings_);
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

std::FILE* DiskFileSystem::openLoose(const char* path) {
    std::string given(path);
    std::replace(given.begin(), given.end(), '\\', '/');
    const bool relative = driveOf(given).empty() && (given.empty() || given[0] != '/');
    std::string asGiven = relative && !directory_.empty() ? joinHost(directory_, given) : given;
    if (std::FILE* file = openRegularFile(asGiven)) return file;
    if (errno != ENOENT && errno != ENOTDIR) return nullptr;
    // Matched from the absolute working directory, so that what is
    // remembered of a folder stays right when the process changes directory.
    const std::string base = !relative ? std::string() : lookupDirectory_.empty() ? hostWorkingDirectory() : lookupDirectory_;
    auto matched = matchPathIgnoringCase(base, given, &listings_);
    if (!matched || *matched == asGiven) return nullptr;
    return openRegularFile(*matched);
}

} // namespace archive
