/*
 * Turns an asset path into an upper-cased full path, then serves it from an archive standing for
 * one of its directories or as a loose file. Handles are slot numbers plus one; an open archive
 * entry holds one reference on its archive's slot, taken during the search and given back on
 * close. An unreferenced archive stays open until the slots run out or closeAll() runs, and the
 * last one found is remembered so that neighbouring files skip the walk over the directories.
 */
#include "lookup.h"

#include <algorithm>
#include <cstring>

namespace archive {
namespace {

bool isAsciiLower(std::uint8_t b) { return b >= 'a' && b <= 'z'; }
bool isAsciiLetter(std::uint8_t b) { return isAsciiLower(b) || (b >= 'A' && b <= 'Z'); }
std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// The next '\' or '/' at or after `from`, never the second byte of a
// Shift-JIS character; npos when there is none.
std::size_t nextSeparator(std::string_view text, std::size_t from) {
    // `from` must stand on the first byte of a character. In the pair 0x83 0x5C the second byte
    // has the code of '\', so a lead byte makes the scan jump two.
    for (std::size_t i = from; i < text.size(); ++i) {
        std::uint8_t b = byteAt(text, i);
        if (isSeparator(b)) return i;
        if (isLeadByte(b)) ++i;
    }
    return std::string_view::npos;
}

} // namespace

// Appends the text with its ASCII lower-case letters made upper case,
// Shift-JIS characters copied unchanged.
void appendUpper(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t b = byteAt(text, i);
        if (isLeadByte(b)) {
            out += static_cast<char>(b);
            if (i + 1 < text.size()) out += text[++i];
            continue;
        }
        out += static_cast<char>(isAsciiLower(b) ? b - 0x20 : b);
    }
}

// The components of a path ('\' or '/' separated, Shift-JIS aware); empty
// components are dropped.
std::vector<std::string_view> components(std::string_view path) {
    // The parts are views into `path`, so its characters must outlive them. "DATA//A.TXT/" gives
    // "DATA" and "A.TXT".
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t sep = nextSeparator(path, at);
        std::size_t end = sep == std::string_view::npos ? path.size() : sep;
        if (end > at) parts.push_back(path.substr(at, end - at));
        if (sep == std::string_view::npos) break;
        at = sep + 1;
    }
    return parts;
}

// ---- full paths ---------------------------------------------------------------------

std::optional<std::string> buildFullPath(std::string_view path, std::string_view workingDirectory) {
    // A drive or root prefix comes first, then each component is added behind its own '\'. From
    // "C:\Game", "data/a.txt" becomes "C:\GAME\DATA\A.TXT".
    std::string work;
    appendUpper(work, workingDirectory);

    std::string result;
    std::size_t driveLength = 0; // what ".." never removes
    std::size_t start = 0;
    auto separatorAt = [&](std::size_t i) { return i < path.size() && isSeparator(byteAt(path, i)); };
    if (separatorAt(0) && separatorAt(1)) { // a network path
        // One '\' only: the first component brings the second, so "//srv/x" ends as "\\SRV\X".
        result = "\\";
        driveLength = 1;
        start = 2;
    } else if (separatorAt(0)) { // from the root of the working directory's drive
        result = work.substr(0, 2);
        driveLength = result.size();
        start = 1;
    } else if (path.size() >= 2 && isAsciiLetter(byteAt(path, 0)) && path[1] == ':') {
        result += static_cast<char>(isAsciiLower(byteAt(path, 0)) ? path[0] - 0x20 : path[0]);
        result += ':';
        driveLength = 2;
        // With no separator after the colon the rest still counts from the drive's root: "c:a.txt"
        // becomes "C:\A.TXT".
        start = path.size() > 2 && path[2] == '\\' ? 3 : 2;
    } else { // relative to the working directory
        result = work;
        // Searched forwards, because looking back from the end could mistake a character's second
        // byte for a '\'.
        std::size_t lastSeparator = std::string::npos;
        for (std::size_t sep = nextSeparator(result, 0); sep != std::string::npos; sep = nextSeparator(result, sep + 1))
            lastSeparator = sep;
        if (!result.empty() && lastSeparator == result.size() - 1) result.pop_back(); // "C:" gives "C:"
        driveLength = std::min<std::size_t>(2, result.size());
    }

    // Where each component of the result starts (at its '\'), for "..".
    std::vector<std::size_t> marks;
    // The working directory's components can be taken back too: "C:\GAME\DATA" gives marks 2 and
    // 7, so "..\A.TXT" cuts to "C:\GAME" and becomes "C:\GAME\A.TXT".
    for (std::size_t sep = nextSeparator(result, driveLength); sep != std::string::npos;
         sep = nextSeparator(result, sep + 1))
        marks.push_back(sep);

    for (std::string_view part : components(path.substr(std::min(start, path.size())))) {
        if (part == ".") continue;
        if (part == "..") {
            if (!marks.empty()) { // never above the drive
                result.resize(marks.back());
                marks.pop_back();
            }
            continue;
        }
        // Marked before the '\' is added, so that a later ".." removes the separator along with
        // the name.
        marks.push_back(result.size());
        result += '\\';
        appendUpper(result, part);
    }
    // Measured after "." and ".." are resolved, so a longer spelling passes if its result fits.
    if (result.size() > kMaxFullPath) return std::nullopt;
    return result;
}

// ---- the tables ---------------------------------------------------------------------

AssetFileTable::AssetFileTable(std::unique_ptr<FileSystem> fileSystem)
    : fileSystem_(std::move(fileSystem)), archives_(kMaxArchives), files_(kMaxAssetFiles) {}

AssetFileTable::~AssetFileTable() { closeAll(); }

int AssetFileTable::setArchiveExtension(const char* extension) {
    std::string_view text = extension ? extension : "";
    extension_ = !text.empty() && text.size() <= kMaxExtension ? std::string(text) : std::string();
    // A cached archive was found under the old extension.
    lastArchivePrefix_.clear();
    lastArchivePath_.clear();
    lastArchiveIndex_ = -1;
    return 0;
}

std::string AssetFileTable::archiveExtension() const { return extension_.empty() ? kDefaultExtension : extension_; }

// A match carries one reference on its slot, which the caller must give back with
// releaseArchive(). None means that the path is to be read as a loose file.
std::optional<ArchiveMatch> AssetFileTable::findArchiveForPath(const std::string& fullPath) {
    // The last archive found serves every path under its directory, without
    // touching the disk.
    const std::size_t cached = lastArchivePrefix_.size();
    // The separator test keeps a remembered "C:\DATA" from claiming "C:\DATA2\A.TXT".
    if (cached && fullPath.size() > cached && fullPath.compare(0, cached, lastArchivePrefix_) == 0 &&
        isSeparator(static_cast<std::uint8_t>(fullPath[cached]))) {
        int slot = acquireArchive(lastArchivePath_, lastArchiveIndex_);
        if (slot < 0) return std::nullopt; // kept as it is: no walk then, the loose file is read
        return ArchiveMatch{slot, fullPath.substr(cached + 1)};
    }

    // Otherwise every directory on the path, from the outermost (the drive) in.
    std::string prefix;
    std::size_t at = 0;
    // The leading "\\" is stepped over, since the walk would otherwise stop at it as an empty
    // component.
    if (fullPath.size() >= 2 && fullPath[0] == '\\' && fullPath[1] == '\\') {
        prefix = "\\\\";
        at = 2;
    }
    const std::string extension = archiveExtension();
    // For "C:\GAME\DATA\A.TXT" the prefixes tried are "C:", "C:\GAME" and "C:\GAME\DATA", each
    // with '.' and the extension added. The first archive acquired wins, so an outer one hides
    // those further in.
    while (true) {
        std::size_t sep = nextSeparator(fullPath, at);
        if (sep == std::string::npos) return std::nullopt; // only the file name is left
        if (sep == at) return std::nullopt;                // an empty component
        prefix.append(fullPath, at, sep - at);
        std::string candidate = prefix + '.' + extension;
        int slot = acquireArchive(candidate, -1);
        if (slot >= 0) {
            lastArchivePrefix_ = prefix;
            lastArchivePath_ = std::move(candidate);
            lastArchiveIndex_ = slot;
            return ArchiveMatch{slot, fullPath.substr(sep + 1)};
        }
        prefix += '\\';
        at = sep + 1;
    }
}

int AssetFileTable::acquireArchive(const std::string& archivePath, int hint) {
    // The hint is only a guess: its slot may have been emptied and given to another archive since,
    // hence the path comparison before the search of all slots.
    if (hint >= 0 && hint < kMaxArchives && archives_[hint].reader && archives_[hint].path == archivePath) {
        ++archives_[hint].refCount;
        return hint;
    }
    for (int i = 0; i < kMaxArchives; ++i) {
        if (archives_[i].reader && archives_[i].path == archivePath) {
            ++archives_[i].refCount;
            return i;
        }
    }
    auto freeSlot = [&] {
        for (int i = 0; i < kMaxArchives; ++i)
            if (!archives_[i].reader) return i;
        return -1;
    };
    int slot = freeSlot();
    if (slot < 0) { // full: let go of every archive no open file uses
        for (ArchiveSlot& archive : archives_) {
            if (archive.refCount == 0) {
                archive.reader.reset();
                archive.path.clear();
            }
        }
        slot = freeSlot();
        if (slot < 0) return -1;
    }
    auto reader = fileSystem_->openArchive(archivePath);
    if (!reader) return -1; // nothing is remembered: a later lookup tries again
    archives_[slot].path = archivePath;
    archives_[slot].refCount = 1;
    archives_[slot].reader = std::move(reader);
    return slot;
}

void AssetFileTable::releaseArchive(int slot) {
    // At zero the archive stays open for the next lookup; acquireArchive() closes it when it needs
    // room, closeAll() in any case.
    if (slot >= 0 && slot < kMaxArchives && archives_[slot].refCount > 0) --archives_[slot].refCount;
}

int AssetFileTable::openAssetFile(const char* path) {
    auto fail = [this](std::string why) {
        lastOpenFailure_ = std::move(why);
        return 0;
    };
    if (!path) return fail("no path");
    int slot = -1;
    for (int i = 0; i < kMaxAssetFiles && slot < 0; ++i)
        if (!files_[i].open()) slot = i;
    if (slot < 0) return fail("too many asset files are open");

    auto fullPath = buildFullPath(path, fileSystem_->workingDirectory());
    if (!fullPath) return fail("the path is too long"); // longer than any path the game can name
    FileSlot& file = files_[slot];
    if (auto match = findArchiveForPath(*fullPath)) {
        // The archive covering the directory decides: a file it lacks is not
        // looked for on disk.
        auto entry = archive::openEntry(*archives_[match->slot].reader, match->innerPath);
        if (!entry) {
            // The reference stays valid past the release, which lowers a count but neither closes
            // the archive nor clears its path.
            const std::string& archive = archives_[match->slot].path;
            releaseArchive(match->slot);
            return fail("not in the archive " + archive.substr(archive.find_last_of('\\') + 1) +
                        " that stands for its folder, or damaged there");
        }
        file.entry = std::move(entry);
        file.archiveSlot = match->slot;
    } else {
        // Cleared so that an error left by an earlier call is not reported as this one's; still
        // zero afterwards gives the general message.
        errno = 0;
        file.loose = fileSystem_->openLoose(path);
        if (!file.loose) return fail(errno == EISDIR ? "not a regular file" : errno ? std::strerror(errno) : "cannot be opened");
    }
    return slot + 1; // no handle is 0
}

AssetFileTable::FileSlot* AssetFileTable::fileOf(int file) {
    // Handle 1 is slot 0. Numbers are reused after a close, so an old handle may reach a newer
    // file.
    if (file < 1 || file > kMaxAssetFiles || !files_[file - 1].open()) return nullptr;
    return &files_[file - 1];
}

std::size_t AssetFileTable::readAssetFile(int file, void* buffer, std::size_t bytes) {
    FileSlot* f = fileOf(file);
    if (!f || (!buffer && bytes)) return 0;
    if (f->loose) return std::fread(buffer, 1, bytes, f->loose);
    return readEntry(*f->entry, buffer, bytes);
}

int AssetFileTable::seekAssetFile(int file, long offset, int origin) {
    FileSlot* f = fileOf(file);
    if (!f || origin < 0 || origin > 2) return -1;
    if (f->loose) {
        // The C standard does not fix the values of SEEK_SET, SEEK_CUR and SEEK_END, so 0, 1 and 2
        // are mapped; the range check above keeps the index valid.
        static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        return std::fseek(f->loose, offset, whence[origin]) == 0 ? 0 : -1;
    }
    return seekEntry(*f->entry, offset, origin);
}

long AssetFileTable::tellAssetFile(int file) {
    FileSlot* f = fileOf(file);
    if (!f) return -1;
    if (f->loose) return std::ftell(f->loose);
    return static_cast<long>(tellEntry(*f->entry));
}

int AssetFileTable::assetFileAtEnd(int file) {
    FileSlot* f = fileOf(file);
    if (!f) return 0;
    // For a loose file this turns true only after a read has run into the end, not on merely
    // reaching the last byte.
    if (f->loose) return std::feof(f->loose) ? 1 : 0;
    return entryAtEnd(*f->entry) ? 1 : 0;
}

int AssetFileTable::closeAssetFile(int file) {
    FileSlot* f = fileOf(file);
    if (!f) return -1;
    if (f->loose) {
        std::fclose(f->loose);
        f->loose = nullptr;
    } else {
        // The entry goes before its reference, because the stream points at the archive's reader,
        // and only the reference keeps acquireArchive() from closing that reader.
        closeEntry(f->entry);
        releaseArchive(f->archiveSlot);
        f->archiveSlot = -1;
    }
    return 0;
}

void AssetFileTable::closeAll() {
    // Files come first: their streams point at the readers reset below. Handles that are not open
    // just give -1, which is ignored.
    for (int i = 1; i <= kMaxAssetFiles; ++i) closeAssetFile(i);
    fileSystem_->forgetFolders();
    for (ArchiveSlot& archive : archives_) {
        archive.reader.reset();
        archive.path.clear();
        archive.refCount = 0;
    }
    lastArchivePrefix_.clear();
    lastArchivePath_.clear();
    lastArchiveIndex_ = -1;
}

int AssetFileTable::openArchiveCount() const {
    return static_cast<int>(std::count_if(archives_.begin(), archives_.end(), [](const ArchiveSlot& a) { return a.reader != nullptr; }));
}

// Zero means open but idle; -1 means an empty slot or a number out of range.
int AssetFileTable::archiveRefCount(int slot) const {
    if (slot < 0 || slot >= kMaxArchives || !archives_[slot].reader) return -1;
    return archives_[slot].refCount;
}

const std::string* AssetFileTable::archivePathOf(int slot) const {
    if (slot < 0 || slot >= kMaxArchives || !archives_[slot].reader) return nullptr;
    return &archives_[slot].path;
}

int AssetFileTable::openFileCount() const {
    return static_cast<int>(std::count_if(files_.begin(), files_.end(), [](const FileSlot& f) { return f.open(); }));
}

} // namespace archive
