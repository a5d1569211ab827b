/*
 * Walks the chunks of a PNG or the segments of a JPEG and decides from their headers alone whether
 * a decoder can take the file, reporting the picture's size on the way. The first four bytes pick
 * the walker. The PNG path first proves that the chunks lie inside the bytes and only then reads
 * their contents without further bounds checks. The JPEG path checks bounds as it goes and stops
 * at the first scan header. Pixel data is never decompressed.
 */
#include "image_header.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kit {

namespace {

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 as a plain int
// would not fit in it.
std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

int be16(const unsigned char* p) { return p[0] << 8 | p[1]; }

bool isType(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Bit depths go with the colour type: greyscale (0) takes all five, palette (3) stops at 8 bits,
// and the types with several channels (2, 4, 6) take 8 or 16.
bool validPngFormat(int depth, int colour) {
    switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

// Width and height are set at IHDR, before the later chunks are judged, so they count only when
// the result is true.
bool checkPng(std::span<const unsigned char> b, int& width, int& height) {
    // This must come first: it proves that each chunk up to IEND fits, which is why the loop below
    // needs no end test and indexes freely.
    if (!pngChunksIntact(b)) return false;
    int colour = -1;
    bool palette = false, data = false, dataEnded = false;
    for (std::size_t pos = 8;;) {
        const std::uint32_t length = be32(&b[pos]);
        const unsigned char* type = &b[pos + 4];
        const unsigned char* body = &b[pos + 8];
        // Bit 0x20 makes the first letter lower case, which marks a chunk a decoder may skip; such
        // chunks are not checksummed here.
        const bool critical = !(type[0] & 0x20);
        // The checksum covers the four type bytes and the body, hence length + 4, and is stored
        // right after the body.
        if (critical && crc32(crc32(0, nullptr, 0), type, length + 4) != be32(body + length)) return false;
        // Once image data has begun, another kind of chunk closes the run, and a later IDAT is
        // refused.
        if (data && !isType(type, "IDAT")) dataEnded = true;
        if (isType(type, "IHDR")) {
            if (length != 13) return false;
            const std::uint32_t w = be32(body), h = be32(body + 4);
            // The upper limit also keeps the casts to int below from overflowing.
            if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
            if (!validPngFormat(body[8], body[9]) || body[10] != 0 || body[11] != 0 || body[12] > 1) return false;
            width = static_cast<int>(w);
            height = static_cast<int>(h);
            colour = body[9];
        } else if (isType(type, "PLTE")) {
            // A palette holds three bytes per entry and at most 256 entries, and has to come
            // before the image data.
            if (length == 0 || length % 3 != 0 || length > 3 * 256 || data) return false;
            palette = true;
        } else if (isType(type, "IDAT")) {
            if (dataEnded) return false;
            data = true;
        } else if (isType(type, "IEND")) {
            break;
        } else if (critical) {
            return false;
        }
        pos += 12 + length;
    }
    return data && (colour != 3 || palette);
}

// Walks the segments after the start marker up to the first scan, which has to name the components
// noted from the frame header. Running out of bytes before a scan gives false.
bool checkJpeg(std::span<const unsigned char> b, int& width, int& height) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    std::vector<int> components;
    for (std::size_t pos = 2; b.size() - pos >= 4;) {
        if (b[pos] != 0xFF) return false;
        const int marker = b[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(be16(&b[pos + 2]));
        // The length counts its own two bytes but not the marker, so under 2 is impossible; the
        // check also keeps pos within the bytes, so b.size() - pos cannot wrap.
        if (length < 2 || length > b.size() - pos - 2) return false;
        const unsigned char* s = &b[pos + 4];
        std::size_t n = length - 2;
        if (marker == 0xC0 || marker == 0xC1) { // sequential, Huffman-coded
            if (!components.empty() || n < 6 || s[0] != 8) return false;
            height = be16(s + 1);
            width = be16(s + 3);
            const int count = s[5];
            // Six fixed bytes and three per component: a colour frame has n = 6 + 3 * 3 = 15.
            if (height == 0 || width == 0 || (count != 1 && count != 3) || n != 6u + 3u * count) return false;
            for (int c = 0; c < count; ++c) {
                const int sampling = s[7 + 3 * c], table = s[8 + 3 * c];
                if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 || (sampling & 15) > 4 || table > 3)
                    return false;
                components.push_back(s[6 + 3 * c]);
            }
        } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
                   marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            return false; // another coding process, or a marker out of place
        } else if (marker == 0xC4) { // Huffman tables
            while (n > 0) {
                if (n < 17 || (s[0] >> 4) > 1 || (s[0] & 15) > 3) return false;
                std::size_t symbols = 0;
                for (int i = 1; i <= 16; ++i) symbols += s[i];
                // Sixteen counts, one per code length, follow the table's id byte; their sum is
                // the number of symbol bytes after them, so a table takes 17 + symbols bytes.
                if (symbols > 256 || n < 17 + symbols) return false;
                s += 17 + symbols;
                n -= 17 + symbols;
            }
        } else if (marker == 0xDB) { // quantisation tables
            while (n > 0) {
                // One id byte and 64 entries of one byte (65) or two bytes (129); 0 stands for an
                // unknown precision.
                const std::size_t size = (s[0] >> 4) == 0 ? 65 : (s[0] >> 4) == 1 ? 129 : 0;
                if (size == 0 || (s[0] & 15) > 3 || n < size) return false;
                s += size;
                n -= size;
            }
        } else if (marker == 0xDD) { // restart interval
            if (n != 2) return false;
        } else if (marker == 0xDA) { // the scan: every component of the frame, once
            if (components.empty() || n < 1) return false;
            const std::size_t count = s[0];
            if (count != components.size() || n != 4 + 2 * count) return false;
            for (std::size_t c = 0; c < count; ++c) {
                if (std::count(components.begin(), components.end(), s[1 + 2 * c]) != 1) return false;
                if ((s[2 + 2 * c] >> 4) > 3 || (s[2 + 2 * c] & 15) > 3) return false;
            }
            const unsigned char* tail = s + 1 + 2 * count;
            // The values of a scan that carries all 64 coefficients at full precision, as a
            // sequential frame needs.
            return tail[0] == 0 && tail[1] == 63 && tail[2] == 0;
        }
        pos += 2 + length;
    }
    return false;
}

} // namespace

bool pngChunksIntact(std::span<const unsigned char> b) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 8 || !std::equal(signature, signature + 8, b.begin())) return false;
    std::size_t pos = 8;
    bool first = true;
    while (b.size() - pos >= 12) {
        const std::uint32_t length = be32(&b[pos]);
        // Compared by subtraction, so a huge length cannot wrap a sum; the 12 bytes are length,
        // type and checksum.
        if (length > 0x7FFFFFFFu || length > b.size() - pos - 12) return false;
        const unsigned char* type = &b[pos + 4];
        if (first && !(type[0] == 'I' && type[1] == 'H' && type[2] == 'D' && type[3] == 'R')) return false;
        first = false;
        if (type[0] == 'I' && type[1] == 'E' && type[2] == 'N' && type[3] == 'D') return true;
        pos += 12 + length;
    }
    return false;
}

bool checkImageHeader(std::span<const unsigned char> bytes, int& width, int& height) {
    static const unsigned char png[4] = {0x89, 'P', 'N', 'G'};
    // Four bytes are enough to choose: a file with a damaged rest of the signature then fails as a
    // PNG and is not tried as a JPEG.
    if (bytes.size() >= 4 && std::equal(png, png + 4, bytes.begin())) return checkPng(bytes, width, height);
    return checkJpeg(bytes, width, height);
}

} // namespace kit
