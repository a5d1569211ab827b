/*
 * Opens a scrambled archive, finds entries by path and reads their contents. Opening descrambles
 * the header and then the whole table block into memory; lookups work on that copy, and only
 * contents go back to the source. A path is followed from the root one component at a time, each
 * turned into a search form that is compared with the stored names. Plain entries are read on
 * demand, packed ones are unpacked whole when opened. A stream holds a bare pointer to its reader,
 * so the reader must outlive any plain stream still being read.
 */
#include "archive_reader.h"

#include "unpack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace archive {
namespace {

// ---- sources ------------------------------------------------------------------------

class MemorySource final : public ArchiveSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        // Returning here for an offset at or past the end also keeps the subtraction below from
        // wrapping.
        if (offset >= bytes_.size()) return 0;
        std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, n);
        return n;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Whether [offset, offset + length) lies inside [0, limit), without overflow.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    // With offset 10 and limit 16 a length of 6 fits and 7 does not. The first test must come
    // first, as limit - offset would wrap for an offset past the limit.
    return offset <= limit && length <= limit - offset;
}

ArchiveHeader decodeHeader(const std::uint8_t* h) {
    ArchiveHeader header;
    header.signature = load16(h + header_field::signature);
    header.version = load16(h + header_field::version);
    header.tableSize = load32(h + header_field::tableSize);
    header.dataAreaOffset = load32(h + header_field::dataAreaOffset);
    header.tableOffset = load32(h + header_field::tableOffset);
    header.fileTableOffset = load32(h + header_field::fileTableOffset);
    header.directoryTableOffset = load32(h + header_field::directoryTableOffset);
    return header;
}

bool readHeader(ArchiveSource& source, const ArchiveKey& key, ArchiveHeader& header) {
    std::uint8_t bytes[kHeaderSize];
    if (source.readAt(0, bytes, sizeof bytes) != sizeof bytes) return false;
    descramble(bytes, sizeof bytes, 0, key);
    header = decodeHeader(bytes);
    // The signature is what tells a right key from a wrong one. On false the caller may try
    // another key, since the bytes are read afresh each time.
    return header.signature == kSignature;
}

// Searches one directory for an entry of the wanted kind whose stored name
// matches the search form; the first such entry wins.
std::optional<FileEntry> searchDirectory(const ArchiveReader& reader, std::uint32_t directoryOffset,
                                         const NameSearch& name, bool wantDirectory) {
    auto directory = reader.directoryAt(directoryOffset);
    if (!directory) return std::nullopt;
    auto entries = reader.entriesOf(*directory);
    if (!entries) return std::nullopt;
    for (const FileEntry& entry : *entries) {
        if (entry.isDirectory() != wantDirectory) continue;
        auto stored = reader.nameOf(entry);
        // Equal unit counts mean that both names have the same padded length, so the memcmp below
        // stays within the range nameOf has checked. An entry whose name record does not fit the
        // table is passed over and the search goes on.
        if (!stored || stored->unitCount != name.unitCount || stored->byteSum != name.byteSum) continue;
        if (std::memcmp(stored->upperName, name.upperName.data(), name.upperName.size()) == 0) return entry;
    }
    return std::nullopt;
}

} // namespace

// ---- names and scrambling -----------------------------------------------------------

NameSearch makeNameRecord(std::string_view text) {
    // Takes one path component, up to a separator or the end of the text. consumed counts its
    // bytes without the separator, so the caller has to step over that itself.
    NameSearch name;
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<std::uint8_t>(text[i]);
        if (isSeparator(b)) break;
        // A lead byte and the byte after it are copied as a pair. Tested on its own, a second byte
        // with the value of a separator would end the name too early, and one in the range a to z
        // would be changed. A lead byte at the very end stands alone.
        if (isLeadByte(b)) {
            name.upperName.push_back(b);
            ++i;
            if (i < text.size()) name.upperName.push_back(static_cast<std::uint8_t>(text[i++]));
            continue;
        }
        if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 0x20);
        name.upperName.push_back(b);
        ++i;
    }
    name.consumed = i;
    std::uint16_t sum = 0;
    for (std::uint8_t b : name.upperName) sum = static_cast<std::uint16_t>(sum + b);
    name.byteSum = sum;
    // Rounding this way leaves at least one zero byte after the name: 3 bytes take one unit of
    // four, 4 bytes take (4 + 4) / 4 = 2 units, and an empty name takes one.
    name.unitCount = (name.upperName.size() + 4) / 4;
    name.upperName.resize(name.unitCount * 4, 0);
    return name;
}

// XORs the bytes with the key repeated from position 0, so position must be where the bytes lie in
// the archive, not in the buffer. Position 26 starts at key[2], and ten bytes later the key begins
// again. Applying it twice gives the first bytes back.
void descramble(std::uint8_t* bytes, std::size_t count, std::uint64_t position, const ArchiveKey& key) {
    std::size_t k = static_cast<std::size_t>(position % kKeySize);
    std::size_t i = 0;
    while (i < count && k != 0) {
        bytes[i++] ^= key[k];
        k = (k + 1) % kKeySize;
    }
    // From a key boundary on, twelve bytes at a time as three words.
    std::uint32_t words[3];
    // Key and data are both copied into words by memcpy, so the XOR matches the bytewise one in
    // either byte order, and the buffer needs no alignment.
    std::memcpy(words, key.data(), sizeof words);
    for (; count - i >= kKeySize; i += kKeySize) {
        std::uint32_t block[3];
        std::memcpy(block, bytes + i, sizeof block);
        block[0] ^= words[0];
        block[1] ^= words[1];
        block[2] ^= words[2];
        std::memcpy(bytes + i, block, sizeof block);
    }
    // Fewer than twelve bytes are left and they start at key[0]. When the first loop already used
    // up count, nothing is left for this one.
    for (k = 0; i < count; ++i, ++k) bytes[i] ^= key[k];
}

// ---- the reader ---------------------------------------------------------------------

ArchiveReader::ArchiveReader(std::unique_ptr<ArchiveSource> source, const ArchiveHeader& header,
                             const ArchiveKey& key, std::vector<std::uint8_t> table)
    : source_(std::move(source)), header_(header), key_(key), table_(std::move(table)),
      fileSize_(source_->size()) {}

std::optional<DirectoryRecord> ArchiveReader::directoryAt(std::uint32_t offset) const {
    // Offsets are relative to the directory table. The sum is formed in 64 bits, since two large
    // 32-bit values could wrap round to a place inside the table.
    std::uint64_t at = std::uint64_t{header_.directoryTableOffset} + offset;
    if (!fits(at, kDirectoryRecordSize, table_.size())) return std::nullopt;
    const std::uint8_t* p = table_.data() + at;
    DirectoryRecord d;
    d.reserved = load32(p + directory_field::reserved);
    d.parentOffset = load32(p + directory_field::parentOffset);
    d.entryCount = load32(p + directory_field::entryCount);
    d.firstEntryOffset = load32(p + directory_field::firstEntryOffset);
    return d;
}

std::optional<FileEntry> ArchiveReader::entryAt(std::uint32_t offset) const {
    std::uint64_t at = std::uint64_t{header_.fileTableOffset} + offset;
    if (!fits(at, entryStride(), table_.size())) return std::nullopt;
    const std::uint8_t* p = table_.data() + at;
    FileEntry e;
    e.nameOffset = load32(p + entry_field::nameOffset);
    e.attributes = load32(p + entry_field::attributes);
    e.creationTime = load64(p + entry_field::creationTime);
    e.lastAccessTime = load64(p + entry_field::lastAccessTime);
    e.lastWriteTime = load64(p + entry_field::lastWriteTime);
    e.dataOffset = load32(p + entry_field::dataOffset);
    e.dataSize = load32(p + entry_field::dataSize);
    // Entries of versions 0 and 1 are 40 bytes long and end before this field; reading it there
    // would take bytes that belong to whatever follows.
    e.packedSize = packingAllowed() ? load32(p + entry_field::packedSize) : kNotPacked;
    e.position = offset;
    return e;
}

// A name record is a four-byte header, the uppercase copy and the original copy, both unitCount *
// 4 bytes long. The result points into table_ and is valid only as long as the reader keeps it.
std::optional<StoredName> ArchiveReader::nameOf(const FileEntry& entry) const {
    if (!fits(entry.nameOffset, kNameRecordHeaderSize, table_.size())) return std::nullopt;
    const std::uint8_t* p = table_.data() + entry.nameOffset;
    StoredName name;
    name.unitCount = load16(p);
    name.byteSum = load16(p + 2);
    const std::uint64_t copyBytes = std::uint64_t{name.unitCount} * 4;
    // Both copies are checked at once: a unitCount of 3 needs 24 bytes after the header.
    if (!fits(std::uint64_t{entry.nameOffset} + kNameRecordHeaderSize, 2 * copyBytes, table_.size()))
        return std::nullopt;
    name.upperName = p + kNameRecordHeaderSize;
    const auto* original = reinterpret_cast<const char*>(name.upperName + copyBytes);
    // The length is bounded by the copy, so a name without a closing zero byte does not run on
    // into the next record.
    name.originalName = std::string_view(original, strnlen(original, copyBytes));
    return name;
}

std::optional<std::vector<FileEntry>> ArchiveReader::entriesOf(const DirectoryRecord& directory) const {
    const std::uint64_t first = std::uint64_t{header_.fileTableOffset} + directory.firstEntryOffset;
    // The whole run of entries is checked before reserve, so a count the table cannot hold
    // allocates nothing. It also means that each entryAt below has a value to dereference.
    if (!fits(first, std::uint64_t{directory.entryCount} * entryStride(), table_.size())) return std::nullopt;
    std::vector<FileEntry> entries;
    entries.reserve(directory.entryCount);
    for (std::uint32_t i = 0; i < directory.entryCount; ++i)
        entries.push_back(*entryAt(static_cast<std::uint32_t>(directory.firstEntryOffset + i * entryStride())));
    return entries;
}

std::size_t ArchiveReader::readData(std::uint64_t offset, void* buffer, std::size_t count) {
    std::size_t n = source_->readAt(offset, buffer, count);
    // Only the n bytes really read are descrambled, and the offset in the archive sets the key's
    // phase, so a read may start anywhere.
    descramble(static_cast<std::uint8_t*>(buffer), n, offset, key_);
    return n;
}

// ---- opening ------------------------------------------------------------------------

std::unique_ptr<ArchiveReader> openArchiveFromSource(std::unique_ptr<ArchiveSource> source) {
    if (!source) return nullptr;
    ArchiveKey key = makeDefaultKey();
    ArchiveHeader header;
    if (!readHeader(*source, key, header)) {
        // The key whose signature test succeeds is kept for the table block and, through the
        // reader, for the contents.
        key = makeFallbackKey();
        if (!readHeader(*source, key, header)) return nullptr;
    }
    if (header.version > kMaxVersion) return nullptr;
    // The table block, the tables inside it and the root directory must lie
    // inside the file; nothing is allocated that the file cannot back.
    if (!fits(header.tableOffset, header.tableSize, source->size())) return nullptr;
    // A file table may begin right at the end of the block, as it does when it is empty; entryAt
    // and entriesOf check the ranges they use.
    if (header.fileTableOffset > header.tableSize) return nullptr;
    // The root directory's record is at offset 0 of the directory table, where findEntry starts.
    if (!fits(header.directoryTableOffset, kDirectoryRecordSize, header.tableSize)) return nullptr;
    std::vector<std::uint8_t> table;
    try {
        table.resize(header.tableSize);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (source->readAt(header.tableOffset, table.data(), table.size()) != table.size()) return nullptr;
    descramble(table.data(), table.size(), header.tableOffset, key);
    return std::make_unique<ArchiveReader>(std::move(source), header, key, std::move(table));
}

std::unique_ptr<ArchiveReader> openArchiveFromMemory(std::vector<std::uint8_t> bytes) {
    return openArchiveFromSource(std::make_unique<MemorySource>(std::move(bytes)));
}

void closeArchive(std::unique_ptr<ArchiveReader>& reader) { reader.reset(); }

// ---- lookup -------------------------------------------------------------------------

std::optional<FileEntry> findEntry(ArchiveReader& reader, std::string_view innerPath) {
    return findEntry(reader, innerPath, [&reader](std::uint32_t directory, const NameSearch& name, bool wantDirectory) {
        return searchDirectory(reader, directory, name, wantDirectory);
    });
}

std::optional<FileEntry> findEntry(ArchiveReader& reader, std::string_view innerPath, const FolderSearch& search) {
    // The walk keeps its place in the reader itself, so two lookups on one reader must not
    // overlap. It is put back to the root at the end, whether or not the entry was found.
    reader.currentDirectory = 0;
    NameSearch name = makeNameRecord(innerPath);
    std::optional<FileEntry> found;
    if (name.consumed == innerPath.size()) {
        found = search(reader.currentDirectory, name, false);
    } else {
        std::size_t at = 0;
        while (true) {
            name = makeNameRecord(innerPath.substr(at));
            // For "a/b.txt" the first round consumes 1 of 7 bytes, so "a" is looked up as a
            // directory; the second starts at 2, consumes 5 and is the last, looked up as a file.
            const bool last = at + name.consumed == innerPath.size();
            if (last) {
                found = search(reader.currentDirectory, name, false);
                break;
            }
            // An empty first component (a leading separator) is the root.
            if (!(at == 0 && name.consumed == 0)) {
                // An empty component further on is searched for like any other name, so "a//b" is
                // not the same path as "a/b".
                auto directory = search(reader.currentDirectory, name, true);
                if (!directory) break;
                // For a directory entry dataOffset is the offset of its record in the directory
                // table, not a place in the data area.
                reader.currentDirectory = directory->dataOffset;
            }
            // The 1 is the separator. After a trailing one, at equals the path's length and the
            // last round looks for a file with an empty name.
            at += name.consumed + 1;
        }
    }
    reader.currentDirectory = 0;
    return found;
}

// ---- entry streams ------------------------------------------------------------------

std::unique_ptr<EntryStream> openEntry(ArchiveReader& reader, std::string_view innerPath) {
    auto entry = findEntry(reader, innerPath);
    if (!entry) return nullptr;
    return openEntry(reader, *entry);
}

std::unique_ptr<EntryStream> openEntry(ArchiveReader& reader, const FileEntry& entry) {
    // A directory has no contents to stream, and its dataOffset would be misread as a place in the
    // data area.
    if (entry.isDirectory()) return nullptr;
    const std::uint64_t start = std::uint64_t{reader.header().dataAreaOffset} + entry.dataOffset;
    auto stream = std::make_unique<EntryStream>();
    stream->reader = &reader;
    stream->entry = entry;
    if (!reader.packingAllowed() || !entry.isPacked()) {
        // Plain contents are read on demand; they must lie inside the file.
        if (!fits(start, entry.dataSize, reader.fileSize())) return nullptr;
        return stream;
    }
    // Packed contents are unpacked whole, now. A stream that lies outside the
    // file, or a size that no stream of this length could unpack to, is refused
    // before anything is allocated.
    if (entry.packedSize < kPackedStreamHeaderSize || !fits(start, entry.packedSize, reader.fileSize()))
        return nullptr;
    // A packedSize of 109 leaves 100 stream bytes, so a dataSize of up to 100 * 2049 = 204900
    // passes. With nothing after the header only a dataSize of 0 does.
    if (entry.dataSize > std::uint64_t{entry.packedSize - kPackedStreamHeaderSize} * kMaxUnpackRatio)
        return nullptr;
    try {
        std::vector<std::uint8_t> packed(entry.packedSize);
        if (reader.readData(start, packed.data(), packed.size()) != packed.size()) return nullptr;
        // The stream must unpack to exactly dataSize bytes: more would overrun
        // the buffer, fewer would leave part of it undefined.
        if (load32(packed.data()) != entry.dataSize) return nullptr;
        // Left uninitialised: the unpacking writes every byte. (Spelled with
        // new[]: not every standard library has make_unique_for_overwrite.)
        stream->unpacked = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[entry.dataSize]);
        if (unpackStream(packed.data(), packed.size(), stream->unpacked.get(), entry.dataSize) !=
            std::int64_t{entry.dataSize})
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return stream;
}

std::size_t readEntry(EntryStream& stream, void* buffer, std::size_t count) {
    if (stream.endFlag) return 0;
    const std::uint64_t size = stream.entry.dataSize;
    // The end flag is set by a read that starts at the end, even one of zero bytes, and then stays
    // set until a seek clears it.
    if (stream.position >= size) {
        stream.endFlag = true;
        return 0;
    }
    std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - stream.position));
    if (stream.entry.isPacked()) {
        // memcpy needs valid pointers even for zero bytes, so an empty read skips it.
        if (m) std::memcpy(buffer, stream.unpacked.get() + stream.position, m);
    } else {
        const std::uint64_t at =
            std::uint64_t{stream.reader->header().dataAreaOffset} + stream.entry.dataOffset + stream.position;
        m = stream.reader->readData(at, buffer, m); // fewer only on a read error
    }
    // Only the bytes really delivered count, so after a short read the next one continues right
    // behind them.
    stream.position += m;
    stream.endFlag = false; // a read that ends exactly at the end does not set it; the next one does
    return m;
}

// Moves as fseek does: origin 0 is the start, 1 the current position, 2 the end. Any other origin
// returns -1 and leaves the stream as it was.
int seekEntry(EntryStream& stream, std::int64_t offset, int origin) {
    std::int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<std::int64_t>(stream.position); break;
    case 2: base = stream.entry.dataSize; break;
    default: return -1;
    }
    std::int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : std::numeric_limits<std::int64_t>::max();
    // Targets outside the entry are moved to its nearest end rather than refused: in an entry of
    // 100 bytes, -200 from the end gives 0 and +5 gives 100. An overflowing sum was set to the
    // largest value above and so ends at 100 too.
    stream.position = static_cast<std::uint64_t>(std::clamp<std::int64_t>(target, 0, stream.entry.dataSize));
    // Cleared even when the new position is the end; the next read there sets it again.
    stream.endFlag = false;
    return 0;
}

std::uint64_t tellEntry(const EntryStream& stream) { return stream.position; }

// Reports the flag, not the position: after a read of exactly the last bytes it is still false, so
// a loop must also stop on a read that returns 0.
bool entryAtEnd(const EntryStream& stream) { return stream.endFlag; }

void closeEntry(std::unique_ptr<EntryStream>& stream) { stream.reset(); }

} // namespace archive
