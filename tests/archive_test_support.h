// Small archives for the archive tests: built with the packer's writer, and
// taken apart again (descrambled) when a test needs to damage a field.
#pragma once

#include "archive_reader.h"
#include "archive_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace archive_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline archive::PackNode file(std::string name, std::string_view contents) {
    archive::PackNode node;
    node.name = std::move(name);
    node.contents = bytesOf(contents);
    return node;
}
inline archive::PackNode file(std::string name, Bytes contents) {
    archive::PackNode node;
    node.name = std::move(name);
    node.contents = std::move(contents);
    return node;
}
inline archive::PackNode folder(std::string name, std::vector<archive::PackNode> children) {
    archive::PackNode node;
    node.name = std::move(name);
    node.directory = true;
    node.children = std::move(children);
    return node;
}
inline archive::PackNode root(std::vector<archive::PackNode> children) { return folder("", std::move(children)); }

// A writer error is a non-fatal failure: the test is marked failed, but the bytes are still
// returned and the caller carries on with them.
inline Bytes build(const archive::PackNode& tree, archive::WriterOptions options = {}) {
    std::string error;
    Bytes bytes = archive::writeArchive(tree, options, error);
    EXPECT_EQ(error, "");
    return bytes;
}

// Bytes that compress well, so the writer stores them packed.
inline Bytes repetitive(std::size_t size, unsigned seed = 1) {
    // The sequence of std::mt19937 is fixed by the standard, so one seed gives the same words on
    // every platform; a plain % keeps that, where a library distribution may differ.
    std::mt19937 random(seed);
    Bytes out;
    const char* words[] = {"medal ", "pusher ", "train ", "maze ", "card ", "road "};
    while (out.size() < size) {
        std::string_view w = words[random() % 6];
        out.insert(out.end(), w.begin(), w.end());
    }
    // The last word usually overshoots, so the result is cut to the exact size.
    out.resize(size);
    return out;
}

inline Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

// An archive descrambled for editing, and scrambled again for reading.
struct PlainArchive {
    Bytes bytes;
    archive::ArchiveKey key;

    // Descrambles the whole buffer in place from position 0, so from here on the accessors read
    // and write plain fields.
    explicit PlainArchive(Bytes scrambled, archive::ArchiveKey k = archive::makeDefaultKey())
        : bytes(std::move(scrambled)), key(k) {
        archive::descramble(bytes.data(), bytes.size(), 0, key);
    }
    // The same call scrambles again, since applying it twice with one key and one start position
    // restores the bytes. It works on a copy, so the plain bytes stay open to further edits.
    Bytes scrambled() const {
        Bytes out = bytes;
        archive::descramble(out.data(), out.size(), 0, key);
        return out;
    }

    // The field is a byte position counted from the start of the file, and four bytes must exist
    // there.
    std::uint32_t header32(std::size_t field) const { return archive::load32(bytes.data() + field); }
    void setHeader32(std::size_t field, std::uint32_t v) { archive::store32(bytes.data() + field, v); }
    std::uint16_t version() const { return archive::load16(bytes.data() + archive::header_field::version); }
    // The version is read anew at each call, so a test that overwrites it also changes where
    // entryAt looks. Take entry positions before such an edit.
    std::size_t stride() const { return version() < 2 ? archive::kFileEntrySizeV0 : archive::kFileEntrySizeV2; }
    std::size_t tableStart() const { return header32(archive::header_field::tableOffset); }
    // The file table's offset counts from the table start, not from the start of the file, so both
    // header fields are added. Changing either one moves every later result.
    std::size_t entryAt(std::size_t index) const {
        return tableStart() + header32(archive::header_field::fileTableOffset) + index * stride();
    }
    std::size_t directoryAt(std::size_t index) const {
        return tableStart() + header32(archive::header_field::directoryTableOffset) +
               index * archive::kDirectoryRecordSize;
    }
    // These take absolute positions: what entryAt, directoryAt or dataOf gives, plus a field
    // offset within the record.
    std::uint32_t get32(std::size_t at) const { return archive::load32(bytes.data() + at); }
    void set32(std::size_t at, std::uint32_t v) { archive::store32(bytes.data() + at, v); }
    void set16(std::size_t at, std::uint16_t v) { archive::store16(bytes.data() + at, v); }

    // The index of the entry whose original name is `name` (first match).
    std::size_t entryNamed(std::string_view name) const {
        for (std::size_t i = 0;; ++i) {
            std::size_t at = entryAt(i);
            if (at + stride() > bytes.size()) break;
            std::size_t record = tableStart() + get32(at + archive::entry_field::nameOffset);
            // A name record opens with a 16-bit count of 4-byte units. The original name follows
            // the 4-byte head and those units, ending at a zero byte: with 2 units it starts at
            // record + 12.
            std::size_t units = archive::load16(bytes.data() + record);
            std::string original(reinterpret_cast<const char*>(bytes.data() + record + 4 + units * 4));
            if (original == name) return i;
        }
        // The caller goes on with entry 0, but the test is already marked as failed.
        ADD_FAILURE() << "no entry named " << name;
        return 0;
    }
    // Where the stored contents of entry `index` start in the file.
    std::size_t dataOf(std::size_t index) const {
        // Unlike the tables, the data area is counted from the start of the file, so tableStart is
        // not added.
        return header32(archive::header_field::dataAreaOffset) + get32(entryAt(index) + archive::entry_field::dataOffset);
    }
};

// Reads a whole entry by inner path; none when it does not open.
inline std::optional<Bytes> readAll(archive::ArchiveReader& reader, std::string_view innerPath) {
    auto stream = archive::openEntry(reader, innerPath);
    if (!stream) return std::nullopt;
    Bytes out;
    // Longer entries are gathered over several reads, and a read of 0 ends the loop. An empty
    // entry therefore gives an empty vector, not none.
    std::uint8_t chunk[4096];
    while (std::size_t n = archive::readEntry(*stream, chunk, sizeof chunk)) out.insert(out.end(), chunk, chunk + n);
    return out;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "miruteka-archive-XXXXXX").string();
        // mkdtemp creates the folder and writes its name over the six X characters, so it needs a
        // writable string.
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The argument must not begin with a slash, because joining an absolute path drops the folder
    // in front of it.
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const Bytes& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
}

inline Bytes readFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty, the same as a file with no bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace archive_test
