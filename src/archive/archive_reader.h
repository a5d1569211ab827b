// Reading "pack" archives: one scrambled file standing for one directory tree.
//
// Layout (after descrambling): a 24-byte ArchiveHeader at offset 0, a table
// block (names, file table, directory table) at tableOffset, and a data area
// holding each file's contents, plain or as a packed stream.
//
// Nothing read from an archive is trusted: every offset, count and size is
// checked against the table block or the file before it is used, and a
// packed stream is never followed outside its buffers. A damaged archive is
// refused as a whole ("not an archive") when its header or table block is
// unusable; a damaged entry only fails to open, the rest still serves.
#pragma once

#include "archive_format.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

// A Shift-JIS lead byte: the byte after it belongs to the same character and
// is never taken for a separator or upper-cased.
constexpr bool isLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool isSeparator(std::uint8_t b) { return b == '\\' || b == '/'; }

struct ArchiveHeader {
    std::uint16_t signature = 0;
    std::uint16_t version = 0;
    std::uint32_t tableSize = 0;
    std::uint32_t dataAreaOffset = 0;
    std::uint32_t tableOffset = 0;
    std::uint32_t fileTableOffset = 0;
    std::uint32_t directoryTableOffset = 0;
};

struct FileEntry {
    std::uint32_t nameOffset = 0;
    std::uint32_t attributes = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t packedSize = kNotPacked; // always kNotPacked in versions 0 and 1
    std::uint32_t position = 0;            // where this entry sits in the file table

    bool isDirectory() const { return (attributes & kDirectoryAttribute) != 0; }
    bool isPacked() const { return packedSize != kNotPacked; }
};

struct DirectoryRecord {
    std::uint32_t reserved = 0;
    std::uint32_t parentOffset = kNoParent;
    std::uint32_t entryCount = 0;
    std::uint32_t firstEntryOffset = 0;
};

// The search form of one path component (the name up to the next separator).
struct NameSearch {
    std::size_t unitCount = 0;           // floor((L + 4) / 4) for the L stored bytes
    std::uint16_t byteSum = 0;           // 16-bit wrapping sum of the stored bytes
    std::vector<std::uint8_t> upperName; // the stored bytes, zero filled to unitCount * 4
    std::size_t consumed = 0;            // bytes of the text the name took, separator excluded
};

// Builds the search form of the name that starts the text: ASCII lower-case
// letters become upper case, a Shift-JIS lead byte is copied with the byte
// after it, and the name ends at '\' or '/' (never a lead byte's second byte)
// or at the end of the text.
NameSearch makeNameRecord(std::string_view text);

// Exclusive-ors each byte with the key byte of its absolute file offset
// (position + i) mod 12. Its own inverse: the packer scrambles with it too.
void descramble(std::uint8_t* bytes, std::size_t count, std::uint64_t position, const ArchiveKey& key);

// Where an archive's bytes come from: a file on disk, or memory (tests, fuzzing).
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to `count` bytes from `offset`; gives the number copied.
    virtual std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

// A name record as stored: both copies of the name.
struct StoredName {
    std::size_t unitCount = 0;
    std::uint16_t byteSum = 0;
    const std::uint8_t* upperName = nullptr; // unitCount * 4 bytes
    std::string_view originalName;           // up to its first zero byte
};

class ArchiveReader {
public:
    ArchiveReader(std::unique_ptr<ArchiveSource> source, const ArchiveHeader& header, const ArchiveKey& key,
                  std::vector<std::uint8_t> table);

    const ArchiveHeader& header() const { return header_; }
    const ArchiveKey& key() const { return key_; }
    std::uint64_t fileSize() const { return fileSize_; }
    std::size_t entryStride() const { return header_.version < kFirstPackingVersion ? kFileEntrySizeV0 : kFileEntrySizeV2; }
    bool packingAllowed() const { return header_.version >= kFirstPackingVersion; }

    // Table access; none when the record does not lie wholly inside the table block.
    std::optional<DirectoryRecord> directoryAt(std::uint32_t offset) const; // from the directory table
    std::optional<FileEntry> entryAt(std::uint32_t offset) const;           // from the file table
    std::optional<StoredName> nameOf(const FileEntry& entry) const;
    // A directory's entries; none when they run past the table block.
    std::optional<std::vector<FileEntry>> entriesOf(const DirectoryRecord& directory) const;

    // Reads `count` bytes at an absolute file offset and descrambles them;
    // gives the number read.
    std::size_t readData(std::uint64_t offset, void* buffer, std::size_t count);

    // Where findEntry stands; the root (offset 0) between lookups.
    std::uint32_t currentDirectory = 0;

private:
    std::unique_ptr<ArchiveSource> source_;
    ArchiveHeader header_;
    ArchiveKey key_;
    std::vector<std::uint8_t> table_;
    std::uint64_t fileSize_ = 0;
};

// Opens an archive over bytes held in memory; none when they are no valid
// archive. (Archive files on the disk: disk_files.h.)
std::unique_ptr<ArchiveReader> openArchiveFromMemory(std::vector<std::uint8_t> bytes);
// The same over any source.
std::unique_ptr<ArchiveReader> openArchiveFromSource(std::unique_ptr<ArchiveSource> source);
void closeArchive(std::unique_ptr<ArchiveReader>& reader);

// The file that an inner path ('\' or '/' separated, from the root) names;
// none for a missing path or a path naming a directory.
std::optional<FileEntry> findEntry(ArchiveReader& reader, std::string_view innerPath);

// How findEntry searches one folder: the first entry of the wanted kind
// (folder or file) whose stored name matches the search form, or none.
using FolderSearch =
    std::function<std::optional<FileEntry>(std::uint32_t directoryOffset, const NameSearch& name, bool wantDirectory)>;
// The same lookup with another search of each folder (for many lookups in
// one archive, an index of the folders' names built once).
std::optional<FileEntry> findEntry(ArchiveReader& reader, std::string_view innerPath, const FolderSearch& search);

// An open file inside an archive.
struct EntryStream {
    ArchiveReader* reader = nullptr;
    FileEntry entry;
    std::uint64_t position = 0;
    bool endFlag = false;
    std::unique_ptr<std::uint8_t[]> unpacked; // the whole contents of a packed file (dataSize bytes)
};

std::unique_ptr<EntryStream> openEntry(ArchiveReader& reader, std::string_view innerPath);
// Opens a file entry already found (listing, verifying); none for a directory
// or contents that lie outside the file or do not unpack cleanly.
std::unique_ptr<EntryStream> openEntry(ArchiveReader& reader, const FileEntry& entry);
std::size_t readEntry(EntryStream& stream, void* buffer, std::size_t count);
int seekEntry(EntryStream& stream, std::int64_t offset, int origin); // origin 0 start, 1 current, 2 end
std::uint64_t tellEntry(const EntryStream& stream);
bool entryAtEnd(const EntryStream& stream);
void closeEntry(std::unique_ptr<EntryStream>& stream);

} // namespace archive
