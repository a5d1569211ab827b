// Fuzz target: any bytes as an archive (open, walk, look up, read, seek) and
// as a packed stream. Nothing may crash, hang or read outside a buffer.
#include "archive_reader.h"
#include "unpack.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxEntriesWalked = 2048;

void readThrough(archive::ArchiveReader& reader, const archive::FileEntry& entry) {
    auto stream = archive::openEntry(reader, entry);
    if (!stream) return;
    std::uint8_t buffer[4096];
    for (int i = 0; i < 64 && archive::readEntry(*stream, buffer, sizeof buffer) > 0; ++i) {
    }
    archive::seekEntry(*stream, static_cast<std::int64_t>(entry.dataSize / 2), 0);
    archive::readEntry(*stream, buffer, 7);
    archive::seekEntry(*stream, -3, 2);
    archive::readEntry(*stream, buffer, sizeof buffer);
    archive::readEntry(*stream, buffer, 1);
    archive::entryAtEnd(*stream);
    archive::tellEntry(*stream);
}

void walk(archive::ArchiveReader& reader) {
    struct Pending {
        std::uint32_t directory;
        std::string path;
    };
    std::vector<Pending> pending{{0, ""}};
    std::set<std::uint32_t> seen{0};
    std::size_t walked = 0;
    while (!pending.empty() && walked < kMaxEntriesWalked) {
        Pending here = pending.back();
        pending.pop_back();
        auto directory = reader.directoryAt(here.directory);
        auto entries = directory ? reader.entriesOf(*directory) : std::nullopt;
        if (!entries) continue;
        for (const archive::FileEntry& entry : *entries) {
            if (++walked > kMaxEntriesWalked) break;
            auto name = reader.nameOf(entry);
            std::string path = here.path + (name ? std::string(name->originalName) : std::string("?"));
            if (entry.isDirectory()) {
                if (seen.insert(entry.dataOffset).second) pending.push_back({entry.dataOffset, path + "\\"});
                continue;
            }
            archive::findEntry(reader, path);
            readThrough(reader, entry);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto reader = archive::openArchiveFromMemory(std::vector<std::uint8_t>(data, data + size))) {
        walk(*reader);
        for (const char* path : {"A", "a\\b", "\\X", "DIR/FILE.TXT", "..\\x", "\x95\x5C\\y", ""})
            if (auto entry = archive::findEntry(*reader, path)) readThrough(*reader, *entry);
    }
    // The same bytes as a packed stream, into a buffer of its claimed size:
    // at most what a stream of this length can give, as the reader allows.
    std::int64_t claimed = archive::unpackStream(data, size, nullptr, 0);
    if (claimed >= 0 && size >= archive::kPackedStreamHeaderSize &&
        static_cast<std::uint64_t>(claimed) <= (size - archive::kPackedStreamHeaderSize) * archive::kMaxUnpackRatio) {
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(claimed));
        archive::unpackStream(data, size, out.get(), static_cast<std::size_t>(claimed));
    }
    return 0;
}
