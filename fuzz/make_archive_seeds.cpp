// Writes the seed inputs of the archive fuzz target into a folder: small
// archives made by the packer's writer (every version, both keys, packed and
// plain entries, Shift-JIS names, a file and a folder of one name), the same
// archives damaged in the ways the reader must refuse, and packed streams.
#include "archive_reader.h"
#include "archive_writer.h"
#include "pack_stream.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using archive::PackNode;

PackNode file(std::string name, std::string contents) {
    PackNode n;
    n.name = std::move(name);
    n.contents.assign(contents.begin(), contents.end());
    return n;
}

PackNode folder(std::string name, std::vector<PackNode> children) {
    PackNode n;
    n.name = std::move(name);
    n.directory = true;
    n.children = std::move(children);
    return n;
}

// Adds whole units until the size is reached, then cuts the excess: "medal pusher " has 13
// characters, so a size of 600 takes 47 units (611) and drops 11. The unit must not be empty, or
// the loop would never end.
std::string repeated(const std::string& unit, std::size_t size) {
    std::string s;
    while (s.size() < size) s += unit;
    return s.substr(0, size);
}

// The order of the root's children matters: main damages entries by their number, counting from 0,
// where 0 is HAN.PNG, 1 is TEXT.TXT and 4 is the folder SAME. The third name has 0x5C, the
// backslash, as the second byte of a two-byte character, which a path splitter must not take for a
// separator.
PackNode sampleTree() {
    return folder("", {
        file("HAN.PNG", "0123456789"),
        file("TEXT.TXT", repeated("medal pusher ", 600)),
        file("\x95\x5C.txt", "five-c"),
        file("SAME", "file"),
        folder("SAME", {file("IN.TXT", "inside")}),
        folder("TITLE", {file("a.bin", repeated("ab", 300)), folder("SUB", {file("z", "")})}),
    });
}

Bytes build(const PackNode& tree, std::uint16_t version, bool fallback) {
    archive::WriterOptions options;
    options.version = version;
    options.fallbackKey = fallback;
    std::string error;
    return archive::writeArchive(tree, options, error);
}

// Descrambles, lets `edit` change the plain bytes, scrambles again.
template <class Edit>
Bytes damaged(Bytes bytes, Edit edit) {
    // Only archives built without the fallback key can be damaged this way. Scrambling and
    // descrambling are the same call, and both start at position 0 so that the second undoes the
    // first.
    const archive::ArchiveKey key = archive::makeDefaultKey();
    archive::descramble(bytes.data(), bytes.size(), 0, key);
    edit(bytes);
    archive::descramble(bytes.data(), bytes.size(), 0, key);
    return bytes;
}

std::uint32_t at32(const Bytes& b, std::size_t i) { return archive::load32(b.data() + i); }

// The folder must already exist, since opening the stream does not create it.
void write(const std::string& folderPath, const std::string& name, const Bytes& bytes) {
    std::ofstream out(folderPath + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_archive_seeds FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    using namespace archive;

    for (std::uint16_t version = 0; version <= 3; ++version)
        write(out, "seed-v" + std::to_string(version), build(sampleTree(), version, false));
    // Version 2 like the archive damaged below, so only the key sets it apart from seed-v2.
    write(out, "seed-fallback-key", build(sampleTree(), 2, true));
    write(out, "seed-empty", build(folder("", {}), 2, false));

    const Bytes good = build(sampleTree(), 2, false);
    // These two lambdas read offsets out of the archive itself, so they work only on descrambled
    // bytes, inside an edit passed to damaged.
    auto table = [](const Bytes& b) { return at32(b, header_field::tableOffset); };
    // The stride is that of version 2 entries and must change along with the version good is built
    // with.
    auto entry = [&](const Bytes& b, std::size_t i) {
        return table(b) + at32(b, header_field::fileTableOffset) + i * kFileEntrySizeV2;
    };
    // Entries in the order the writer puts them: the root's, then each folder's.
    write(out, "broken-folder-loop", damaged(good, [&](Bytes& b) {
              store32(b.data() + entry(b, 4) + entry_field::dataOffset, 0); // SAME/ is the root again
          }));
    write(out, "broken-name-offset", damaged(good, [&](Bytes& b) {
              // An offset far past the end of so small an archive.
              store32(b.data() + entry(b, 0) + entry_field::nameOffset, 0xFFFFFFF0u);
          }));
    write(out, "broken-stream", damaged(good, [&](Bytes& b) {
              // A file's dataOffset counts from the data area, so both offsets are added to reach
              // the stream of TEXT.TXT.
              const std::size_t data = at32(b, header_field::dataAreaOffset) + at32(b, entry(b, 1) + entry_field::dataOffset);
              // Byte 8 is the first after the two 32-bit fields. Byte 9 is made equal to it and
              // byte 10 certain to differ, as the XOR with 3 flips two bits: 0xFF gives 0xFF, then
              // 0xFC.
              b[data + 9] = b[data + 8];
              b[data + 10] = static_cast<std::uint8_t>(b[data + 8] ^ 3);
          }));
    write(out, "broken-entry-count", damaged(good, [&](Bytes& b) {
              // No index is added, so this is the first directory record, the root's. It now
              // claims 268,435,455 entries where the tree has six.
              store32(b.data() + table(b) + at32(b, header_field::directoryTableOffset) + directory_field::entryCount,
                      0x0FFFFFFFu);
          }));
    write(out, "broken-data-size", damaged(good, [&](Bytes& b) {
              store32(b.data() + entry(b, 1) + entry_field::dataSize, 0xFFFFFFF0u);
          }));
    // One above 3, the highest version written by the loop above.
    write(out, "broken-version", damaged(good, [&](Bytes& b) { store16(b.data() + header_field::version, 4); }));
    write(out, "broken-table-size", damaged(good, [&](Bytes& b) {
              store32(b.data() + header_field::tableSize, 0xFFFFFF00u);
          }));
    // Cut straight from the scrambled bytes, so the header still describes the full archive.
    write(out, "broken-truncated", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));

    const std::string text = repeated("the train stops at the station ", 200);
    write(out, "stream-text", packStream(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // The fifth byte, 15, equals the length of the whole array, so adding or removing bytes means
    // changing it too.
    write(out, "stream-tokens", Bytes{102, 0, 0, 0, 15, 0, 0, 0, 0xFF, 'a', 'b', 0xFF, 4, 3, 1});
    return 0;
}
