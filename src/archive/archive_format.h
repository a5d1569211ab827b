// The "pack" archive format: the sizes, markers and scrambling keys that the
// reader and the packer (tools/pack) share. Everything here is fixed by the
// format; change a value and every archive already written stops opening.
//
// The scrambling keys are obfuscation so that a casual look at an archive
// shows no file contents; they are no secret and protect nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace archive {

// ---- layout ---------------------------------------------------------------------------

inline constexpr std::uint16_t kSignature = 0x5844;  // the bytes 'D' 'X' at offset 0
inline constexpr std::uint16_t kMaxVersion = 3;      // versions 0..3 open; higher ones do not
inline constexpr std::uint16_t kFirstPackingVersion = 2; // from version 2 on an entry may be packed

inline constexpr std::size_t kHeaderSize = 24;          // ArchiveHeader
inline constexpr std::size_t kFileEntrySizeV0 = 40;     // FileEntry in versions 0 and 1
inline constexpr std::size_t kFileEntrySizeV2 = 44;     // FileEntry in versions 2 and 3 (adds packedSize)
inline constexpr std::size_t kDirectoryRecordSize = 16; // DirectoryRecord
inline constexpr std::size_t kNameRecordHeaderSize = 4; // unitCount, byteSum
inline constexpr std::size_t kPackedStreamHeaderSize = 9; // originalSize, streamSize, escapeCode

inline constexpr std::uint32_t kDirectoryAttribute = 0x10; // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t kArchiveAttribute = 0x20;   // FILE_ATTRIBUTE_ARCHIVE, what the packer gives files
inline constexpr std::uint32_t kNotPacked = 0xFFFFFFFFu;   // packedSize of an entry stored plain
inline constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;    // parentOffset of the root directory

// Byte offsets of the fields inside the records.
namespace header_field {
inline constexpr std::size_t signature = 0, version = 2, tableSize = 4, dataAreaOffset = 8, tableOffset = 12,
                             fileTableOffset = 16, directoryTableOffset = 20;
}
namespace entry_field {
inline constexpr std::size_t nameOffset = 0, attributes = 4, creationTime = 8, lastAccessTime = 16,
                             lastWriteTime = 24, dataOffset = 32, dataSize = 36, packedSize = 40;
}
namespace directory_field {
inline constexpr std::size_t reserved = 0, parentOffset = 4, entryCount = 8, firstEntryOffset = 12;
}

// ---- packed streams -----------------------------------------------------------------

inline constexpr std::size_t kMinMatch = 4;          // length - 4 is what a token stores
inline constexpr std::size_t kMaxShortMatch = kMinMatch + 31; // longest match without the extra length byte
inline constexpr std::size_t kMaxMatch = kMinMatch + 8191;    // 8195: five bits plus an extra byte
inline constexpr std::size_t kMaxDistance = std::size_t{1} << 24; // a three-byte offset plus one

// The most bytes one token byte can unpack to: a four-byte token (escape, code,
// extra length byte, one offset byte) gives at most 8195 bytes. A packed entry
// claiming more than this many bytes per stream byte cannot be genuine.
inline constexpr std::uint64_t kMaxUnpackRatio = (kMaxMatch + 3) / 4; // 2049

// ---- scrambling keys ----------------------------------------------------------------

inline constexpr std::size_t kKeySize = 12;
using ArchiveKey = std::array<std::uint8_t, kKeySize>;

// The default key starts as twelve copies of this byte ...
inline constexpr std::uint8_t kDefaultKeyFill = 0x6D;
// ... and the fallback key is twelve copies of this one, used as it is.
inline constexpr std::uint8_t kFallbackKeyFill = 0xB3;

namespace key_ops {
constexpr std::uint8_t complement(std::uint8_t b) { return static_cast<std::uint8_t>(~b); }
constexpr std::uint8_t swapHalves(std::uint8_t b) { return static_cast<std::uint8_t>((b << 4) | (b >> 4)); }
constexpr std::uint8_t rotateLeft(std::uint8_t b, int bits) {
    return static_cast<std::uint8_t>((b << bits) | (b >> (8 - bits)));
}
} // namespace key_ops

// The twelve fixed byte operations, one per key position. Each is invertible.
constexpr std::uint8_t defaultKeyOperation(std::size_t position, std::uint8_t b) {
    using namespace key_ops;
    switch (position) {
    case 0: return complement(b);
    case 1: return swapHalves(b);
    case 2: return rotateLeft(b, 3);
    case 3: return static_cast<std::uint8_t>(b ^ 0x4B);
    case 4: return complement(rotateLeft(b, 1));
    case 5: return static_cast<std::uint8_t>(swapHalves(b) ^ 0x29);
    case 6: return static_cast<std::uint8_t>(rotateLeft(b, 5) ^ 0xC3);
    case 7: return complement(swapHalves(b));
    case 8: return static_cast<std::uint8_t>(b ^ 0x97);
    case 9: return rotateLeft(b, 2);
    case 10: return complement(static_cast<std::uint8_t>(b ^ 0x3E));
    default: return swapHalves(rotateLeft(b, 7));
    }
}

// Builds the default key: the fill byte passed through each position's operation.
constexpr ArchiveKey makeDefaultKey() {
    ArchiveKey key{};
    for (std::size_t i = 0; i < kKeySize; ++i) key[i] = defaultKeyOperation(i, kDefaultKeyFill);
    return key;
}

constexpr ArchiveKey makeFallbackKey() {
    ArchiveKey key{};
    for (auto& b : key) b = kFallbackKeyFill;
    return key;
}

// ---- little-endian fields -----------------------------------------------------------

inline std::uint16_t load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t load64(const std::uint8_t* p) { return load32(p) | (std::uint64_t{load32(p + 4)} << 32); }
inline void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void store64(std::uint8_t* p, std::uint64_t v) {
    store32(p, static_cast<std::uint32_t>(v));
    store32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

} // namespace archive
