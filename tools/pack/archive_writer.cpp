/*
 * Serialises a tree of PackNode folders and files into one archive image in memory, and converts
 * between Unix times and FILETIME. writeArchive first numbers the folders and entries, then
 * appends file contents after a blank header, then builds the name, file and directory tables,
 * whose records refer to each other by byte offset. The header is filled in once those offsets are
 * known, and scrambling comes last because it covers the finished bytes.
 */
#include "archive_writer.h"

#include "archive_reader.h"
#include "pack_stream.h"
#include "unpack.h"

#include <limits>

namespace archive {
namespace {

constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000; // 1970-01-01 in FILETIME units
// The format's sizes and offsets are 32-bit fields, so sizes are compared with this in 64 bits
// before an archive is returned.
constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();

struct PlacedEntry {
    const PackNode* node;
    std::uint32_t directoryIndex = 0; // for folders: their DirectoryRecord
};

// A folder in breadth-first order. parentIndex points into the same list, and firstEntry into the
// entry list, where the folder's children lie side by side.
struct PlacedDirectory {
    const PackNode* node;
    std::uint32_t parentIndex;
    std::uint32_t firstEntry = 0;
};

// Appends the unit count, the byte sum, the upper-case name and then the name as given,
// zero-padded to unitCount * 4 bytes: with 2 units, a 5-byte name is followed by three zeros. The
// count is stored in 16 bits, so writeArchive rejects longer names beforehand.
void appendNameRecord(std::vector<std::uint8_t>& names, const std::string& name) {
    NameSearch search = makeNameRecord(name);
    std::uint8_t head[kNameRecordHeaderSize];
    store16(head, static_cast<std::uint16_t>(search.unitCount));
    store16(head + 2, search.byteSum);
    names.insert(names.end(), head, head + sizeof head);
    names.insert(names.end(), search.upperName.begin(), search.upperName.end());
    std::vector<std::uint8_t> original(search.unitCount * 4, 0);
    std::copy(name.begin(), name.end(), original.begin());
    names.insert(names.end(), original.begin(), original.end());
}

} // namespace

// FILETIME counts 100 ns steps from 1601, so 1 s and 500 ns after the Unix epoch adds 10000005
// steps to it. Times before 1601 would be negative and become 0.
std::uint64_t fileTimeFromUnix(std::int64_t seconds, long nanoseconds) {
    std::int64_t t = seconds * 10000000 + nanoseconds / 100 + kFileTimeUnixEpoch;
    return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

// Dividing before subtracting rounds down to whole seconds even before 1970: one step before the
// Unix epoch gives -1, not 0.
std::int64_t unixSecondsFromFileTime(std::uint64_t fileTime) {
    return (static_cast<std::int64_t>(fileTime / 10000000)) - kFileTimeUnixEpoch / 10000000;
}

// On failure the result is empty, error holds the reason and stats is left untouched. The nodes
// are held by pointer throughout, so the tree must not change during the call.
std::vector<std::uint8_t> writeArchive(const PackNode& root, const WriterOptions& options, std::string& error,
                                       WriterStats* stats) {
    error.clear();
    if (options.version > kMaxVersion) {
        error = "version " + std::to_string(options.version) + " is not one of 0 to 3";
        return {};
    }
    const bool packing = options.version >= kFirstPackingVersion;
    const std::size_t stride = packing ? kFileEntrySizeV2 : kFileEntrySizeV0;

    // Folders breadth first; each folder's entries back to back in the file table.
    std::vector<PlacedDirectory> directories{{&root, kNoParent, 0}};
    std::vector<PlacedEntry> entries;
    // The list grows while it is walked, which makes it the breadth-first queue. Use indices here,
    // since push_back can move the elements. A root holding folder A and file B, with file C in A,
    // gives the entries A, B, C; A is directory 1 and its firstEntry is 2.
    for (std::size_t d = 0; d < directories.size(); ++d) {
        directories[d].firstEntry = static_cast<std::uint32_t>(entries.size());
        for (const PackNode& child : directories[d].node->children) {
            NameSearch search = makeNameRecord(child.name);
            if (search.consumed != child.name.size() || child.name.find('\0') != std::string::npos) {
                error = "the name \"" + child.name + "\" holds a separator or a zero byte";
                return {};
            }
            if (search.unitCount > 0xFFFF) {
                error = "the name \"" + child.name.substr(0, 40) + "...\" is too long";
                return {};
            }
            PlacedEntry entry{&child};
            if (child.directory) {
                entry.directoryIndex = static_cast<std::uint32_t>(directories.size());
                directories.push_back({&child, static_cast<std::uint32_t>(d)});
            }
            entries.push_back(entry);
        }
    }

    // The data area, right after the header.
    std::vector<std::uint8_t> out(kHeaderSize);
    // Data offsets count from the end of the header. kNotPacked stays in place for files stored as
    // they are.
    std::vector<std::uint32_t> dataOffsets(entries.size(), 0), packedSizes(entries.size(), kNotPacked);
    WriterStats counted;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PackNode& node = *entries[i].node;
        if (node.directory) {
            ++counted.folders;
            continue;
        }
        ++counted.files;
        if (node.contents.size() > kLimit) {
            error = "\"" + node.name + "\" is larger than 4 GiB";
            return {};
        }
        // The cast cannot truncate, because the size check at the end of each round has already
        // bounded out. An empty file gets the offset where the next file's data will start.
        dataOffsets[i] = static_cast<std::uint32_t>(out.size() - kHeaderSize);
        counted.contentBytes += node.contents.size();
        std::vector<std::uint8_t> packed;
        if (packing && options.packFiles && !node.contents.empty())
            packed = packStream(node.contents.data(), node.contents.size());
        // Packing is kept only when it is strictly smaller; a file that packs to its own size is
        // stored plain.
        if (!packed.empty() && packed.size() < node.contents.size()) {
            // Never ship a stream that does not give the file back.
            std::vector<std::uint8_t> check(node.contents.size());
            if (unpackStream(packed.data(), packed.size(), check.data(), check.size()) !=
                    static_cast<std::int64_t>(check.size()) ||
                check != node.contents) {
                error = "internal error: the packed form of \"" + node.name + "\" does not unpack to it";
                return {};
            }
            packedSizes[i] = static_cast<std::uint32_t>(packed.size());
            out.insert(out.end(), packed.begin(), packed.end());
            ++counted.packedFiles;
        } else {
            out.insert(out.end(), node.contents.begin(), node.contents.end());
        }
        if (out.size() > kLimit) {
            error = "the archive would be larger than 4 GiB";
            return {};
        }
    }
    counted.storedBytes = out.size() - kHeaderSize;

    // The table block: names, file table, directory table.
    std::vector<std::uint8_t> table;
    std::vector<std::uint32_t> nameOffsets;
    for (const PlacedEntry& entry : entries) {
        nameOffsets.push_back(static_cast<std::uint32_t>(table.size()));
        appendNameRecord(table, entry.node->name);
    }
    // Name, file table and directory table offsets are relative to the start of the table block,
    // not to the archive.
    const std::uint64_t fileTableOffset = table.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PackNode& node = *entries[i].node;
        std::vector<std::uint8_t> e(stride, 0);
        store32(e.data() + entry_field::nameOffset, nameOffsets[i]);
        store32(e.data() + entry_field::attributes,
                node.attributes ? node.attributes : node.directory ? kDirectoryAttribute : kArchiveAttribute);
        store64(e.data() + entry_field::creationTime, node.creationTime);
        store64(e.data() + entry_field::lastAccessTime, node.lastAccessTime);
        store64(e.data() + entry_field::lastWriteTime, node.lastWriteTime);
        // For a folder, dataOffset is the byte position of its record in the directory table, so
        // directory 2 is stored as 2 * kDirectoryRecordSize.
        if (node.directory) {
            store32(e.data() + entry_field::dataOffset,
                    static_cast<std::uint32_t>(entries[i].directoryIndex * kDirectoryRecordSize));
            store32(e.data() + entry_field::dataSize, 0);
        } else {
            store32(e.data() + entry_field::dataOffset, dataOffsets[i]);
            store32(e.data() + entry_field::dataSize, static_cast<std::uint32_t>(node.contents.size()));
        }
        if (packing) store32(e.data() + entry_field::packedSize, node.directory ? kNotPacked : packedSizes[i]);
        table.insert(table.end(), e.begin(), e.end());
    }
    const std::uint64_t directoryTableOffset = table.size();
    for (const PlacedDirectory& directory : directories) {
        std::uint8_t d[kDirectoryRecordSize] = {};
        store32(d + directory_field::reserved, 0);
        store32(d + directory_field::parentOffset,
                directory.parentIndex == kNoParent ? kNoParent
                                                   : static_cast<std::uint32_t>(directory.parentIndex * kDirectoryRecordSize));
        store32(d + directory_field::entryCount, static_cast<std::uint32_t>(directory.node->children.size()));
        // A byte offset into the file table, so it depends on the version's stride. An empty
        // folder gets the position where the next entries begin, with a count of 0.
        store32(d + directory_field::firstEntryOffset, static_cast<std::uint32_t>(directory.firstEntry * stride));
        table.insert(table.end(), d, d + sizeof d);
    }
    const std::uint64_t tableOffset = out.size();
    // This also covers the 32-bit casts made while building the table: an offset too large for
    // them means a table over the limit, and the result is discarded here.
    if (tableOffset + table.size() > kLimit) {
        error = "the archive would be larger than 4 GiB";
        return {};
    }
    out.insert(out.end(), table.begin(), table.end());

    // Taken only after the last insert, which may have moved the buffer.
    std::uint8_t* h = out.data();
    store16(h + header_field::signature, kSignature);
    store16(h + header_field::version, options.version);
    store32(h + header_field::tableSize, static_cast<std::uint32_t>(table.size()));
    store32(h + header_field::dataAreaOffset, static_cast<std::uint32_t>(kHeaderSize));
    store32(h + header_field::tableOffset, static_cast<std::uint32_t>(tableOffset));
    store32(h + header_field::fileTableOffset, static_cast<std::uint32_t>(fileTableOffset));
    store32(h + header_field::directoryTableOffset, static_cast<std::uint32_t>(directoryTableOffset));

    // Scrambling is by absolute offset, so the whole file goes through at once.
    const ArchiveKey key = options.fallbackKey ? makeFallbackKey() : makeDefaultKey();
    // The call that undoes scrambling is used here to apply it, which relies on the operation
    // being its own inverse. Header fields must be written before this point.
    descramble(out.data(), out.size(), 0, key);
    if (stats) *stats = counted;
    return out;
}

} // namespace archive
