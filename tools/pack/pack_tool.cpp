/*
 * Parses one command and creates, lists, verifies or extracts an archive, turning the result into
 * an exit status. Creating goes from a folder on disk to a PackNode tree, then to bytes from
 * writeArchive, then to a temporary file that is renamed into place. Listing and verifying share
 * one depth-first walk that collects items and faults, while extracting has a walk of its own that
 * writes as it goes. Both walks start at folder record 0 and consult a FolderGuard before
 * following a record. A fault in one entry is collected and the rest still processed; the
 * collected faults decide the status at the end.
 */
#include "pack_tool.h"

#include "disk_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iomanip>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace archive {
namespace {

// Prefix of the messages on the error stream. The usage text, the hint in usageError and tooDeep
// spell the name out themselves, so a change here has to be made there too.
constexpr const char* kTool = "miruteka-pack";

// Printed exactly as it stands, line breaks included. It restates the default version from
// WriterOptions and the meaning of the exit statuses, so those have to change together with this
// text.
constexpr const char* kUsage = R"(Usage: miruteka-pack COMMAND ARGUMENTS

Makes and inspects the "pack" archives that Miruteka reads its assets from.
An archive stands for one folder: image.pack for image/, dat.pack for dat/.

Commands:
  create ARCHIVE FOLDER    pack FOLDER, its files and subfolders, into ARCHIVE
      --store              store every file as it is, packing none
      --exclude PATH       leave out PATH (relative to FOLDER, any letter case);
                           may be given more than once
      --format-version N   write format version N, 0 to 3 (default 2); files
                           are packed only from version 2 on
      --fallback-key       scramble with the format's fallback key
  list ARCHIVE             show the folder tree with sizes, packed sizes and
                           modification times (UTC)
  extract ARCHIVE FOLDER   write every file of ARCHIVE under FOLDER, making it
                           if missing; names that would land outside FOLDER
                           are refused
  verify ARCHIVE           read every entry back and check it
  --help                   show this text

Exit status: 0 success; 1 a fault in the archive, a file that could not be
read or written, or an entry refused; 2 wrong usage.
)";

// Only bytes below 0x20 and 0x7F are rewritten: a line feed comes out as the four characters \x0A.
// Quotes and backslashes inside the text stay as they are, and so do bytes from 0x80 up, which
// keeps multi-byte names readable.
std::string inQuotes(std::string_view text) {
    // Control bytes are shown escaped, so that no name can steer the terminal.
    std::string q = "\"";
    for (char c : text) {
        // Compared as unsigned, because where char is signed a byte such as 0x83 would be negative
        // and pass for a control byte.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            q += hex;
        } else {
            q += c;
        }
    }
    return q + "\"";
}

// The same escaping without the surrounding quotes, for names in the normal output. Cutting the
// first and last character works for empty text too: the quoted form is then two characters long
// and nothing is left.
std::string shown(std::string_view text) {
    std::string q = inQuotes(text);
    return q.substr(1, q.size() - 2);
}

// Reads errno at the moment of the call, so it belongs before any clean-up such as close or
// unlink, which may overwrite the value.
std::string errnoText() { return std::strerror(errno); }

// Deeper folders are not followed: the walks recurse once per level.
constexpr int kMaxFolderDepth = 255;

std::string tooDeep(const std::string& path) {
    return inQuotes(path) + ": the folder lies more than " + std::to_string(kMaxFolderDepth) +
           " folders deep, deeper than miruteka-pack follows";
}

// Keeps a walk through an archive's folders finite and linear in the size of
// its table, whatever the records say: every folder record is entered once,
// and a folder whose entries are also another's is not followed.
class FolderGuard {
public:
    // Marks a folder record as entered; false when it was before (a loop).
    bool enter(std::uint32_t directoryOffset) { return visited_.insert(directoryOffset).second; }

    // Claims the entries of a folder for this walk; false when some of them
    // were walked already as another folder's.
    bool claimEntries(const DirectoryRecord& directory, std::size_t stride) {
        const std::uint64_t start = directory.firstEntryOffset;
        // Widened to 64 bits before multiplying, so a huge entry count from a damaged record
        // cannot wrap round to a small range.
        const std::uint64_t end = start + std::uint64_t{directory.entryCount} * stride;
        // An empty folder occupies nothing, so it claims nothing, and several empty folders may
        // give the same offset.
        if (start == end) return true;
        // The claimed ranges never overlap, so only the two neighbours of the new start can
        // collide with it. With a stride of 10, a folder of 3 entries at 100 claims 100 to 130. A
        // later one of 2 entries at 120 finds no range starting at or after 120, but the one
        // before ends at 130, past 120, and it is refused. One starting at 130 is accepted, as the
        // end is exclusive.
        auto next = claimed_.lower_bound(start);
        if (next != claimed_.end() && next->first < end) return false;
        if (next != claimed_.begin() && std::prev(next)->second > start) return false;
        claimed_.emplace(start, end);
        return true;
    }

private:
    // Holds the root's offset from the start, because the walks begin at record 0 without calling
    // enter for it. A folder entry that points back to 0 is therefore recognised as a loop.
    std::set<std::uint32_t> visited_{0};
    std::map<std::uint64_t, std::uint64_t> claimed_; // first entry -> end of the entries, in the file table
};

// The names of the folders walked, for many lookups: the same answers as the
// reader's own search, each folder's entries read once.
class NameIndex {
public:
    // Entries whose name lies outside the table are passed over here; the walk reports them. Of
    // two entries with the same key the first one stays, since try_emplace does not overwrite, and
    // verify relies on this to notice the second.
    void add(const ArchiveReader& reader, std::uint32_t directoryOffset, const std::vector<FileEntry>& entries) {
        auto& names = folders_[directoryOffset];
        for (const FileEntry& entry : entries)
            if (auto stored = reader.nameOf(entry))
                names.try_emplace(key(entry.isDirectory(), stored->unitCount, stored->byteSum, stored->upperName), entry);
    }

    // A folder that was not walked answers nothing: the walk has reported
    // why it was not followed.
    std::optional<FileEntry> search(std::uint32_t directoryOffset, const NameSearch& name, bool wantDirectory) const {
        // Both steps use find, not operator[], so a lookup leaves the index unchanged and a
        // missing folder is not confused with an empty one.
        auto folder = folders_.find(directoryOffset);
        if (folder == folders_.end()) return std::nullopt;
        auto found = folder->second.find(key(wantDirectory, name.unitCount, name.byteSum, name.upperName.data()));
        if (found == folder->second.end()) return std::nullopt;
        return found->second;
    }

private:
    // Joins everything a lookup compares into one string: a file with 2 units and byte sum 300
    // gives F2:300: followed by 8 bytes of the upper-case name. The pointer must have unitCount *
    // 4 readable bytes behind it. They are appended by length, so zero bytes among them count as
    // well.
    static std::string key(bool directory, std::size_t unitCount, std::uint16_t byteSum, const std::uint8_t* upper) {
        std::string k(directory ? "D" : "F");
        k += std::to_string(unitCount) + ":" + std::to_string(byteSum) + ":";
        k.append(reinterpret_cast<const char*>(upper), unitCount * 4);
        return k;
    }
    // Folder record offset, then name key, to the entry. The entries are copies, so they stay
    // valid after the walk has dropped its own list.
    std::unordered_map<std::uint32_t, std::unordered_map<std::string, FileEntry>> folders_;
};

// Returns the status for wrong usage, so that a caller can report and leave in one statement.
int usageError(std::ostream& err, const std::string& message) {
    err << kTool << ": " << message << "\n" << "Try 'miruteka-pack --help' for more information.\n";
    return kExitUsage;
}

// The fixed texts for a missing time (0) and for one that gmtime_r cannot convert are padded to
// the width of a full date and time, so the names after this column stay aligned in a listing.
std::string timeText(std::uint64_t fileTime) {
    if (fileTime == 0) return "-                  ";
    std::time_t seconds = static_cast<std::time_t>(unixSecondsFromFileTime(fileTime));
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return "?                  ";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// The cast to unsigned char is required: std::tolower is undefined for negative values other than
// EOF, and bytes from 0x80 up are negative where char is signed. The sizes are compared first
// because std::equal reads as many characters from b as a has.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// ---- reading a folder ---------------------------------------------------------------

struct FolderReader {
    // All three members refer to objects of the caller, which must outlive the reader. A false
    // result from the reading methods comes with error filled in; warnings go straight to the
    // stream and do not stop the run.
    const std::vector<std::string>& excludes;
    std::ostream& warnings;
    std::string& error;

    // The whole relative path has to match, not just its last part: sub/a.txt leaves out that one
    // file and not an a.txt elsewhere. Excluding a folder leaves out all that is below it, since
    // read then never enters it.
    bool excluded(const std::string& relative) const {
        return std::any_of(excludes.begin(), excludes.end(),
                           [&](const std::string& e) { return equalIgnoringCase(e, relative); });
    }

    // Appends to contents, so the caller passes an empty vector. Reading until fread returns 0
    // avoids relying on the size that lstat gave, which may have changed in the meantime.
    bool readFile(const std::string& path, std::vector<std::uint8_t>& contents) {
        std::FILE* file = openRegularFile(path);
        if (!file) {
            error = "cannot read " + inQuotes(path) + ": " + errnoText();
            return false;
        }
        std::uint8_t chunk[65536];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.insert(contents.end(), chunk, chunk + n);
        // A short count from fread means either the end of the file or an error, and ferror tells
        // them apart. It has to be asked before fclose ends the stream.
        const bool failed = std::ferror(file);
        std::fclose(file);
        if (failed) error = "cannot read " + inQuotes(path);
        return !failed;
    }

    // Fills folder with the children found at path and calls itself for subfolders. The path
    // serves for opening files and for messages, while relative, with '/' between its parts and
    // empty at the top, is matched against the exclusions. The first failure ends the whole read,
    // so no archive is made from part of a tree.
    bool read(const std::string& path, const std::string& relative, PackNode& folder) {
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            error = "cannot read the folder " + inQuotes(path) + ": " + errnoText();
            return false;
        }
        // The names are gathered and the folder closed before any child is visited, so however
        // deep the recursion goes, it holds no open folder handles from the levels above.
        std::vector<std::string> names;
        while (const dirent* item = ::readdir(dir)) {
            std::string name = item->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        // readdir gives no particular order. Sorting by bytes makes the stored order depend on the
        // names alone.
        std::sort(names.begin(), names.end());

        for (const std::string& name : names) {
            const std::string childPath = path + "/" + name;
            const std::string childRelative = relative.empty() ? name : relative + "/" + name;
            // Tested before lstat and before the name check, so an excluded item that cannot be
            // read or stored does not stop the run.
            if (excluded(childRelative)) continue;
            struct stat info {};
            // lstat does not follow links, so a symbolic link is seen as a link and skipped with
            // the warning below. This also keeps a link to a parent folder from sending the
            // recursion round in circles.
            if (::lstat(childPath.c_str(), &info) != 0) {
                error = "cannot read " + inQuotes(childPath) + ": " + errnoText();
                return false;
            }
            if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
                warnings << kTool << ": skipping " << inQuotes(childPath) << ": not a regular file or folder\n";
                continue;
            }
            if (!storable(name, childPath)) return false;
            PackNode node;
            node.name = name;
            node.directory = S_ISDIR(info.st_mode);
            // Linux keeps no creation time; the modification time stands for all three.
            node.lastWriteTime = fileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
            // Stored as a FILETIME, in units of 100 nanoseconds, so finer parts of the
            // modification time do not survive.
            node.creationTime = node.lastAccessTime = node.lastWriteTime;
            if (node.directory) {
                if (!read(childPath, childRelative, node)) return false;
            } else if (!readFile(childPath, node.contents)) {
                return false;
            }
            folder.children.push_back(std::move(node));
        }
        // Checked once the children are complete. Each subfolder has already made the same check
        // for itself in its own call.
        return distinct(folder, path);
    }

    // Whether the name, stored, is found again: no '\', and read as Shift-JIS
    // its last byte does not start a two-byte character (which would swallow
    // the separator after it in a path).
    bool storable(const std::string& name, const std::string& path) {
        if (name.find('\\') != std::string::npos) {
            error = "cannot store " + inQuotes(path) + ": archives take '\\' in a name for a separator";
            return false;
        }
        // The appended separator is a probe. For a 3-byte name ending in 0x83, which starts a
        // two-byte character in Shift-JIS, the '/' is taken as the second byte, so the name does
        // not end after 3 bytes and is refused. For an ordinary 3-byte name it does end there.
        if (makeNameRecord(name + "/").consumed != name.size()) {
            error = "cannot store " + inQuotes(path) +
                    ": read as Shift-JIS, its last byte starts a two-byte character, so the name could not be looked up";
            return false;
        }
        return true;
    }

    // Lookups ignore the case of ASCII letters: two files (or two folders)
    // whose names differ only so could not both be found.
    bool distinct(const PackNode& folder, const std::string& path) {
        // The kind is part of the key, so a file named DATA and a folder named data may stand side
        // by side, while two files named DATA and data clash. The names compared are the
        // upper-case forms from makeNameRecord, the same that lookups use.
        std::set<std::pair<bool, std::vector<std::uint8_t>>> seen;
        for (const PackNode& child : folder.children) {
            if (!seen.insert({child.directory, makeNameRecord(child.name).upperName}).second) {
                error = "cannot store the folder " + inQuotes(path) + ": it holds two " +
                        (child.directory ? "folders" : "files") + " named like " + inQuotes(child.name) +
                        " that differ only in letter case, and archives could serve only one of them";
                return false;
            }
        }
        return true;
    }
};

// ---- commands -----------------------------------------------------------------------

std::unique_ptr<ArchiveReader> openForTool(const std::string& path, std::ostream& err) {
    // Asked first so that a missing or unreachable path is reported with the system's own reason,
    // apart from a file that is there but is not an archive. A null result has already been
    // reported, so callers only return their status.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        err << kTool << ": cannot open " << inQuotes(path) << ": " << errnoText() << "\n";
        return nullptr;
    }
    auto reader = openArchive(path);
    if (!reader)
        err << kTool << ": " << inQuotes(path)
            << " is not an archive (no valid header under either key, an unknown version, or a table block "
               "outside the file)\n";
    return reader;
}

// Checks the arguments, reads the folder, builds the archive in memory and only then touches the
// disk. An error in usage or in the tree therefore leaves an existing archive as it was.
int create(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> positional, excludes;
    WriterOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--store") {
            options.packFiles = false;
        } else if (a == "--fallback-key") {
            options.fallbackKey = true;
        } else if (a == "--exclude" || a == "--format-version") {
            if (i + 1 >= arguments.size()) return usageError(err, a + " needs a value");
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash, and the loop moves past it.
            const std::string& value = arguments[++i];
            if (a == "--exclude") {
                std::string e = value;
                // Relative paths are built with '/', so an exclusion typed as sub\a.txt is turned
                // into sub/a.txt before it is compared.
                std::replace(e.begin(), e.end(), '\\', '/');
                excludes.push_back(e);
            } else if (value.size() == 1 && value[0] >= '0' && value[0] <= '3') {
                // Exactly one digit gets here, so '3' - '0' gives 3, and forms such as 02 or +2
                // are turned down below.
                options.version = static_cast<std::uint16_t>(value[0] - '0');
            } else {
                return usageError(err, "--format-version takes 0, 1, 2 or 3, not " + inQuotes(value));
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError(err, "create: unknown option " + inQuotes(a));
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return usageError(err, "create takes ARCHIVE and FOLDER");
    const std::string& archivePath = positional[0];
    const std::string& folder = positional[1];

    struct stat info {};
    // stat follows links, so FOLDER itself may be a link to a folder, although links found inside
    // it are skipped.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        err << kTool << ": " << inQuotes(folder) << " is not a folder\n";
        return kExitFault;
    }
    PackNode root;
    root.directory = true;
    std::string error;
    if (!readFolderTree(folder, excludes, root, err, error)) {
        err << kTool << ": " << error << "\n";
        return kExitFault;
    }
    WriterStats stats;
    std::vector<std::uint8_t> bytes = writeArchive(root, options, error, &stats);
    // No bytes is how writeArchive signals failure; error then holds the reason.
    if (bytes.empty()) {
        err << kTool << ": " << error << "\n";
        return kExitFault;
    }

    // Written aside and moved in place, so that a failed run leaves no half
    // archive. The temporary file is made afresh under a name of its own
    // (never through a link someone put at a name we would choose), and the
    // archive may be written by no one else: the game passes over archives
    // that others may write.
    std::string temporary = archivePath + ".tmp-XXXXXX";
    // mkostemp replaces the XXXXXX in the string itself, so temporary holds the real name from
    // here on. The file lies beside the archive, as rename cannot move between file systems. It is
    // made after the tree was read, so it cannot end up inside its own archive.
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        err << kTool << ": cannot write " << inQuotes(archivePath) << ": " << errnoText() << "\n";
        return kExitFault;
    }
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkostemp creates the file for its owner alone; this gives it the rights a plainly created
    // file would have, without write access for others. A mask of 022 gives 0644, one of 077 gives
    // 0600.
    bool written = ::fchmod(fd, 0644 & ~mask) == 0;
    // write may take fewer bytes than asked for, so the loop goes on from what is done. A call
    // interrupted by a signal is repeated; other failures end the loop through written.
    for (std::size_t done = 0; written && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += static_cast<std::size_t>(n);
    }
    // Kept before close and unlink, which may change errno.
    int writeError = written ? 0 : errno;
    // Some write errors only show when the file is closed, so a failing close counts as a failed
    // write and the rename does not happen.
    if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        err << kTool << ": cannot write " << inQuotes(temporary) << ": " << std::strerror(writeError) << "\n";
        ::unlink(temporary.c_str());
        return kExitFault;
    }
    // rename swaps the new file in for an existing archive in a single step, so a reader opens
    // either the old one or the new one, not a mixture.
    if (std::rename(temporary.c_str(), archivePath.c_str()) != 0) {
        err << kTool << ": cannot write " << inQuotes(archivePath) << ": " << errnoText() << "\n";
        ::unlink(temporary.c_str());
        return kExitFault;
    }
    out << shown(archivePath) << ": " << stats.files << " files in " << stats.folders << " folders, "
        << stats.contentBytes << " bytes stored in " << stats.storedBytes << " (" << stats.packedFiles
        << " files packed), archive " << bytes.size() << " bytes\n";
    return kExitOk;
}

int list(const std::string& archivePath, std::ostream& out, std::ostream& err) {
    auto reader = openForTool(archivePath, err);
    if (!reader) return kExitFault;
    std::vector<ArchiveItem> items;
    std::vector<std::string> faults;
    // The items are collected first because the totals are printed above them. Faults do not cut
    // the listing short: what could be walked is shown, and the status reports the rest.
    walkArchive(*reader, [&](const ArchiveItem& item) { items.push_back(item); }, faults);

    std::size_t files = 0, folders = 0;
    std::uint64_t bytes = 0;
    for (const ArchiveItem& item : items) {
        if (item.entry.isDirectory()) {
            ++folders;
        } else {
            ++files;
            bytes += item.entry.dataSize;
        }
    }
    out << shown(archivePath) << ": format version " << reader->header().version << ", " << files << " files in "
        << folders << " folders, " << bytes << " bytes\n";
    // setw holds for one output only, while left and right stay in force, hence the switch back
    // for the columns that follow. The width of 21 is a 19-character time plus the two spaces
    // before the name.
    out << std::setw(11) << "size" << std::setw(11) << "packed" << "  " << std::left << std::setw(21)
        << "modified (UTC)" << std::right << "name\n";
    for (const ArchiveItem& item : items) {
        // Two spaces for each level: an item directly in the root has depth 0 and none, one two
        // folders down has four.
        const std::string indent(static_cast<std::size_t>(item.depth) * 2, ' ');
        if (item.entry.isDirectory()) {
            out << std::setw(11) << "" << std::setw(11) << "" << "  " << timeText(item.entry.lastWriteTime) << "  "
                << indent << shown(item.name) << "/\n";
        } else {
            out << std::setw(11) << item.entry.dataSize << std::setw(11)
                << (item.entry.isPacked() ? std::to_string(item.entry.packedSize) : std::string("-")) << "  "
                << timeText(item.entry.lastWriteTime) << "  " << indent << shown(item.name) << "\n";
        }
    }
    for (const std::string& fault : faults) err << kTool << ": " << fault << "\n";
    return faults.empty() ? kExitOk : kExitFault;
}

// Replaces contents with the unpacked bytes of the entry. clear keeps the memory already
// allocated, so callers pass the same vector for one file after another.
bool readWholeEntry(ArchiveReader& reader, const FileEntry& entry, std::vector<std::uint8_t>& contents) {
    auto stream = openEntry(reader, entry);
    if (!stream) return false;
    contents.clear();
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = readEntry(*stream, chunk, sizeof chunk)) > 0) contents.insert(contents.end(), chunk, chunk + n);
    // The read loop ends at the first 0, whatever the cause, so comparing with the recorded size
    // is what reveals an entry that stopped early.
    return contents.size() == entry.dataSize;
}

int verify(const std::string& archivePath, std::ostream& out, std::ostream& err) {
    auto reader = openForTool(archivePath, err);
    if (!reader) return kExitFault;
    std::vector<std::string> faults;
    std::size_t files = 0, folders = 0;
    std::vector<std::uint8_t> contents;
    std::vector<ArchiveItem> items;
    // Filled by the second callback below while the first one collects the items, so a single walk
    // supplies both.
    NameIndex names;
    walkArchive(
        *reader, [&](const ArchiveItem& item) { items.push_back(item); }, faults,
        [&](std::uint32_t directory, const std::vector<FileEntry>& entries) { names.add(*reader, directory, entries); });
    // Takes the place of the reader's own search in findEntry, so checking each file does not read
    // its folders' entries again. It refers to names and must not outlive it.
    const FolderSearch indexed = [&names](std::uint32_t directory, const NameSearch& name, bool wantDirectory) {
        return names.search(directory, name, wantDirectory);
    };
    for (const ArchiveItem& item : items) {
        if (item.entry.isDirectory()) {
            ++folders;
            continue;
        }
        ++files;
        if (!readWholeEntry(*reader, item.entry, contents)) {
            faults.push_back(inQuotes(item.path) + ": its contents lie outside the archive or do not unpack to " +
                             std::to_string(item.entry.dataSize) + " bytes");
            continue;
        }
        auto found = findEntry(*reader, item.innerPath, indexed);
        // Finding some entry is not enough: with two files of the same name in one folder the
        // index holds the first, so the lookup for the second returns another position and the
        // second is reported.
        if (!found || found->position != item.entry.position)
            faults.push_back(inQuotes(item.path) + ": a lookup of its own name does not find it");
    }
    for (const std::string& fault : faults) err << kTool << ": " << fault << "\n";
    if (!faults.empty()) {
        out << shown(archivePath) << ": " << faults.size() << (faults.size() == 1 ? " fault" : " faults") << "\n";
        return kExitFault;
    }
    out << shown(archivePath) << ": " << files << " files in " << folders << " folders read back, no faults\n";
    return kExitOk;
}

// Walks the archive and writes while walking, always relative to an open folder handle instead of
// a full path. The reader, target and faults belong to the caller; guard covers one whole run.
struct Extractor {
    ArchiveReader& reader;
    const std::string& target;
    std::vector<std::string>& faults;
    FolderGuard guard{};
    std::size_t files = 0;
    std::vector<std::uint8_t> contents;

    // Writes the entries of one folder record into dirfd, which stays the caller's to close. A
    // fault is recorded and the loop goes on with the next entry, so one bad record costs only
    // itself and what lies below it. shownPath is for messages only and is empty for the root.
    void folder(std::uint32_t directoryOffset, int dirfd, const std::string& shownPath, int depth) {
        auto directory = reader.directoryAt(directoryOffset);
        if (directory && !guard.claimEntries(*directory, reader.entryStride())) {
            faults.push_back(inQuotes(shownPath) + ": the folder's entries are another folder's too");
            return;
        }
        auto entries = directory ? reader.entriesOf(*directory) : std::nullopt;
        if (!entries) {
            faults.push_back("the folder " + inQuotes(shownPath.empty() ? "/" : shownPath) + " lies outside the table");
            return;
        }
        // Tells a clash within the archive from leftovers of an earlier run: the latter are
        // replaced or, for folders, reused, while a second entry of the same name is refused.
        // Files and folders share the set, because on disk they share the names.
        std::set<std::string> written; // names taken in this folder during this run
        for (const FileEntry& entry : *entries) {
            auto name = reader.nameOf(entry);
            if (!name) {
                faults.push_back("an entry in " + inQuotes(shownPath.empty() ? "/" : shownPath) +
                                 " has its name outside the table");
                continue;
            }
            const std::string original(name->originalName);
            const std::string path = shownPath.empty() ? original : shownPath + "/" + original;
            if (!isSafeExtractName(original)) {
                faults.push_back("refusing " + inQuotes(path) + ": a name like this would land outside " + inQuotes(target));
                continue;
            }
            if (!written.insert(original).second) {
                faults.push_back("refusing " + inQuotes(path) + ": an entry of the same name was written already");
                continue;
            }
            if (entry.isDirectory()) {
                if (depth >= kMaxFolderDepth) {
                    faults.push_back(tooDeep(path));
                    continue;
                }
                // Asked before mkdirat, so a folder that is refused is not left behind empty.
                if (!guard.enter(entry.dataOffset)) {
                    faults.push_back(inQuotes(path) + ": the folder refers back to one already extracted");
                    continue;
                }
                // An existing folder is accepted so that extracting over an earlier result works.
                // If the name belongs to something else, the openat below fails, as it demands a
                // real folder.
                if (::mkdirat(dirfd, original.c_str(), 0755) != 0 && errno != EEXIST) {
                    faults.push_back("cannot make the folder " + inQuotes(path) + ": " + errnoText());
                    continue;
                }
                // Never through a link that was there before.
                int sub = ::openat(dirfd, original.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) {
                    faults.push_back("cannot open the folder " + inQuotes(path) + ": " + errnoText());
                    continue;
                }
                folder(entry.dataOffset, sub, path, depth + 1);
                // Set after the recursion, because creating files in the folder would change its
                // modification time again.
                setTimes(sub, entry);
                ::close(sub);
                continue;
            }
            // The contents are read completely before the old file is removed, so a damaged entry
            // does not cost the user a copy already there.
            if (!readWholeEntry(reader, entry, contents)) {
                faults.push_back(inQuotes(path) + ": its contents lie outside the archive or do not unpack");
                continue;
            }
            // A fresh file: never written through a link that was there before.
            ::unlinkat(dirfd, original.c_str(), 0);
            // The result of unlinkat is not needed: if anything still holds the name, for example
            // a folder, O_EXCL makes this call fail and the fault is reported.
            int fd = ::openat(dirfd, original.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) {
                faults.push_back("cannot write " + inQuotes(path) + ": " + errnoText());
                continue;
            }
            std::size_t done = 0;
            while (done < contents.size()) {
                ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            if (done != contents.size()) faults.push_back("cannot write " + inQuotes(path) + ": " + errnoText());
            else ++files;
            setTimes(fd, entry);
            ::close(fd);
        }
    }

    static void setTimes(int fd, const FileEntry& entry) {
        // Zero means that no time is recorded; the file then keeps the time at which it was
        // written.
        if (!entry.lastWriteTime) return;
        // A FILETIME counts 100-nanosecond units, 10,000,000 to the second. A value ending in
        // 1234567 leaves 1234567 units, which times 100 is 123,456,700 nanoseconds. The 1601 and
        // 1970 epochs lie whole seconds apart, so this part needs no shift.
        std::uint64_t units = entry.lastWriteTime % 10000000;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixSecondsFromFileTime(entry.lastWriteTime));
        times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(units * 100);
        ::futimens(fd, times);
    }
};

int extract(const std::string& archivePath, const std::string& target, std::ostream& out, std::ostream& err) {
    auto reader = openForTool(archivePath, err);
    if (!reader) return kExitFault;
    // Makes only the last part of the path; a missing parent is an error. An existing target is
    // accepted here, and the open below refuses it if it is not a folder.
    if (::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) {
        err << kTool << ": cannot make the folder " << inQuotes(target) << ": " << errnoText() << "\n";
        return kExitFault;
    }
    int dirfd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        err << kTool << ": cannot open the folder " << inQuotes(target) << ": " << errnoText() << "\n";
        return kExitFault;
    }
    std::vector<std::string> faults;
    // The initialisers follow the order of the members: a fresh guard, no files counted yet and an
    // empty buffer.
    Extractor extractor{*reader, target, faults, FolderGuard{}, 0, {}};
    extractor.folder(0, dirfd, "", 0);
    ::close(dirfd);
    for (const std::string& fault : faults) err << kTool << ": " << fault << "\n";
    out << shown(archivePath) << ": " << extractor.files << " files written under " << shown(target);
    if (!faults.empty()) out << ", " << faults.size() << (faults.size() == 1 ? " fault" : " faults");
    out << "\n";
    return faults.empty() ? kExitOk : kExitFault;
}

// Visits the entries of one folder, going into each subfolder right after the entry that names it.
// parent is null for the root; otherwise it points to the item in the calling frame, which lives
// until this call returns.
void walkFolder(ArchiveReader& reader, std::uint32_t directoryOffset, const ArchiveItem* parent,
                const std::function<void(const ArchiveItem&)>& visit, std::vector<std::string>& faults,
                FolderGuard& guard, const FolderVisit& folderVisit) {
    const std::string where = parent ? inQuotes(parent->path) : std::string("the root folder");
    auto directory = reader.directoryAt(directoryOffset);
    // Claimed before they are read: reading them is the work to keep linear.
    if (directory && !guard.claimEntries(*directory, reader.entryStride())) {
        faults.push_back(where + ": the folder's entries are another folder's too");
        return;
    }
    auto entries = directory ? reader.entriesOf(*directory) : std::nullopt;
    if (!entries) {
        faults.push_back(where + ": its folder record or entries lie outside the table");
        return;
    }
    // Called before the entries are visited, and only for folders whose entries could be read. An
    // empty function means that nobody wants it.
    if (folderVisit) folderVisit(directoryOffset, *entries);
    for (const FileEntry& entry : *entries) {
        auto name = reader.nameOf(entry);
        if (!name) {
            faults.push_back("an entry of " + where + " has its name outside the table");
            continue;
        }
        ArchiveItem item;
        item.name = std::string(name->originalName);
        item.path = parent ? parent->path + "/" + item.name : item.name;
        // The same place written twice: path with '/' for messages, innerPath with '\' for lookups
        // in the archive.
        item.innerPath = parent ? parent->innerPath + "\\" + item.name : item.name;
        item.entry = entry;
        item.depth = parent ? parent->depth + 1 : 0;
        // Visited before the checks below, so a folder that is not followed still appears as an
        // item, next to its fault.
        visit(item);
        if (!entry.isDirectory()) continue;
        // Items in the root have depth 0, so a folder at depth 254 is still entered and one at 255
        // is not. The test comes before guard.enter, so the record stays unmarked and a shallower
        // entry naming it can still be followed.
        if (item.depth >= kMaxFolderDepth) {
            faults.push_back(tooDeep(item.path));
            continue;
        }
        if (!guard.enter(entry.dataOffset)) {
            faults.push_back(inQuotes(item.path) + ": the folder refers back to one already listed");
            continue;
        }
        walkFolder(reader, entry.dataOffset, &item, visit, faults, guard, folderVisit);
    }
}

} // namespace

// Accepts a name only as a single path component. The test is by bytes, so a two-byte Shift-JIS
// character whose second byte is 0x5C counts as a separator too.
bool isSafeExtractName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

// Appends to root.children and leaves the root's own fields alone, so the caller sets directory
// and passes a node without children. On false the tree may be partly filled, and error says why.
bool readFolderTree(const std::string& folder, const std::vector<std::string>& excludes, PackNode& root,
                    std::ostream& warnings, std::string& error) {
    FolderReader reader{excludes, warnings, error};
    return reader.read(folder, "", root);
}

// Each walk gets a guard of its own, so the same reader can be walked repeatedly. Faults are
// appended, not cleared first.
void walkArchive(ArchiveReader& reader, const std::function<void(const ArchiveItem&)>& visit,
                 std::vector<std::string>& faults, const FolderVisit& folderVisit) {
    FolderGuard guard;
    walkFolder(reader, 0, nullptr, visit, faults, guard, folderVisit);
}

int runPackTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // Has to come first: the two lines below read the first argument and step past it.
    if (arguments.empty()) return usageError(err, "no command given");
    const std::string& command = arguments[0];
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage;
        return kExitOk;
    }
    // A --help after the command wins over everything else, even an unknown command or a place
    // where an option's value is expected.
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
        out << kUsage;
        return kExitOk;
    }
    if (command == "create") return create(rest, out, err);
    if (command == "list" || command == "verify") {
        // A leading dash marks a mistyped option, as neither command has options of its own. A
        // file with such a name can still be given as ./-name.
        if (rest.size() != 1 || (rest[0].size() > 1 && rest[0][0] == '-'))
            return usageError(err, command + " takes one ARCHIVE");
        return command == "list" ? list(rest[0], out, err) : verify(rest[0], out, err);
    }
    if (command == "extract") {
        if (rest.size() != 2) return usageError(err, "extract takes ARCHIVE and FOLDER");
        return extract(rest[0], rest[1], out, err);
    }
    return usageError(err, "unknown command " + inQuotes(command));
}

} // namespace archive
