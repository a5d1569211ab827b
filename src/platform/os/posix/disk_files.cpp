#include "disk_files.h"

#include "link_walk.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {
namespace {

// ---- archive files ------------------------------------------------------------------

class FileSource final : public ArchiveSource {
public:
    FileSource(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }

    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        if (offset > size_ || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
        // Move the file's read position only when it is not already there, so
        // that a file read from start to end in pieces never seeks.
        if (offset != position_) {
            if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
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

} // namespace

std::FILE* openRegularFile(const std::string& hostPath, bool followLinks) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

std::unique_ptr<ArchiveReader> openArchive(const std::string& path) { return openArchiveFile(openRegularFile(path)); }

std::unique_ptr<ArchiveReader> openArchiveFile(std::FILE* file) {
    if (!file) return nullptr;
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return openArchiveFromSource(std::make_unique<FileSource>(file, static_cast<std::uint64_t>(info.st_size)));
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

// The lookup form of a host directory: the root as drive "C:", '\' separators.
std::string lookupFormOf(const std::string& hostDirectory) {
    std::string form = kRootDrive;
    for (char c : hostDirectory) form += c == '/' ? '\\' : c;
    return form;
}


// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> readFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (const dirent* item = ::readdir(dir)) names.emplace_back(item->d_name);
    ::closedir(dir);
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
    std::string current = !path.empty() && path[0] == '/' ? "/" : base;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t sep = path.find('/', at);
        std::size_t end = sep == std::string_view::npos ? path.size() : sep;
        std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        std::string exact = joinHost(current, part);
        struct stat info {};
        const bool listed = listings && listings->has(current);
        if (part == "." || part == ".." || (!listed && ::stat(exact.c_str(), &info) == 0)) {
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
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string DiskFileSystem::workingDirectory() {
    // Read once a lookup; its archive and loose-file steps use it again.
    lookupDirectory_ = hostWorkingDirectory();
    return lookupFormOf(lookupDirectory_);
}

std::optional<std::string> DiskFileSystem::hostPathOf(const std::string& lookupPath) {
    const std::string drive = kRootDrive;
    if (lookupPath.compare(0, drive.size(), drive) != 0) return std::nullopt; // another drive, or a network path
    std::string_view rest = std::string_view(lookupPath).substr(drive.size());

    // Under the working directory, start from it as it is spelt on disk.
    std::string base = "/";
    const std::string host = lookupDirectory_.empty() ? hostWorkingDirectory() : lookupDirectory_;
    std::string work;
    appendUpper(work, lookupFormOf(host));
    if (work.size() > drive.size() && lookupPath.size() > work.size() && lookupPath.compare(0, work.size(), work) == 0 &&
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
    // no other user could have put it there or changed it: each link on the
    // way to it belongs to this user or to root, and so does the file, which
    // neither group nor others may write. Any other is passed over as if it
    // were absent (told once on stderr).
    auto passOver = [&](const char* why) -> std::unique_ptr<ArchiveReader> {
        if (untrustedTold_.insert(*host).second)
            std::fprintf(stderr, "miruteka: not using the archive %s: %s\n", host->c_str(), why);
        return nullptr;
    };
    const LinkWalk walk = followOwnLinks(*host);
    if (walk.result == LinkWalk::ForeignLink) return passOver("it is a link that belongs to another user");
    if (walk.result != LinkWalk::Reached || !walk.exists) return nullptr;
    // Opened without following a link that was put in place since.
    std::FILE* file = openRegularFile(walk.path, false);
    if (!file) return nullptr;
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0) {
        std::fclose(file);
        return nullptr;
    }
    const bool ownOrRoot = info.st_uid == ::geteuid() || info.st_uid == 0;
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!ownOrRoot || othersWrite) {
        std::fclose(file);
        return passOver(ownOrRoot ? "group or others may write it" : "it belongs to another user");
    }
    return openArchiveFile(file);
}

std::FILE* DiskFileSystem::openLoose(const char* path) {
    std::string given(path);
    std::replace(given.begin(), given.end(), '\\', '/');
    const bool relative = given.empty() || given[0] != '/';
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
