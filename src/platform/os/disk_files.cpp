// The disk side of the asset lookup that is the same on every system: the
// archive files read through the C library, the names of folders listed
// once and matched without regard to case, a path walked folder by folder,
// loose files opened as given or as matched. The system's own calls are in
// os/posix/disk_files.cpp and os/windows/disk_files.cpp (system_parts.h).
#include "disk_files.h"

#include "system_parts.h"

#include <algorithm>
#include <cerrno>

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
        if (offset > size_) return 0;
        // Move the file's read position only when it is not already there, so
        // that a file read from start to end in pieces never seeks.
        if (offset != position_) {
            if (!host::seek(file_, offset)) {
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

std::unique_ptr<ArchiveReader> openArchive(const std::string& path) { return openArchiveFile(openRegularFile(path)); }

std::unique_ptr<ArchiveReader> openArchiveFile(std::FILE* file) {
    if (!file) return nullptr;
    const long long size = host::fileSize(file);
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

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> readFolder(const std::string& folder) {
    std::vector<std::string> names = host::folderNames(folder);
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
    std::string current = host::walkStart(base, path);
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t sep = path.find_first_of(host::separators(), at);
        std::size_t end = sep == std::string_view::npos ? path.size() : sep;
        std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        std::string exact = joinHost(current, part);
        const bool listed = listings && listings->has(current);
        if (part == "." || part == ".." || (!listed && host::exists(exact))) {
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

std::string DiskFileSystem::workingDirectory() {
    // Read once a lookup; its archive and loose-file steps use it again.
    lookupDirectory_ = hostWorkingDirectory();
    return host::lookupFormOf(lookupDirectory_);
}

std::optional<std::string> DiskFileSystem::hostPathOf(const std::string& lookupPath) {
    const std::string drive = host::lookupDrive(lookupPath);
    if (drive.empty()) return std::nullopt; // another drive, or a network path
    std::string_view rest = std::string_view(lookupPath).substr(drive.size());

    // Under the working directory, start from it as it is spelt on disk.
    std::string base = host::driveRoot(drive);
    const std::string workHost = lookupDirectory_.empty() ? hostWorkingDirectory() : lookupDirectory_;
    std::string work;
    appendUpper(work, host::lookupFormOf(workHost));
    while (!work.empty() && work.back() == '\\') work.pop_back();
    std::string upper;
    appendUpper(upper, lookupPath);
    if (work.size() > drive.size() && upper.size() > work.size() && upper.compare(0, work.size(), work) == 0 &&
        isSeparator(static_cast<std::uint8_t>(lookupPath[work.size()]))) {
        base = workHost;
        rest = std::string_view(lookupPath).substr(work.size());
    }
    std::string relative;
    for (std::string_view part : components(rest)) {
        if (!relative.empty()) relative += '/';
        relative += part;
    }
    return matchPathIgnoringCase(base, relative, &listings_);
}

std::FILE* DiskFileSystem::openLoose(const char* path) {
    std::string given(path);
    std::replace(given.begin(), given.end(), '\\', '/');
    const bool relative = host::isRelative(given);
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
