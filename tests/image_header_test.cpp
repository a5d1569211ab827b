// The image header checks: a PNG whose chunks run past its end is refused.
#include "image_header.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

TEST(PngCheck, RefusesChunksThatRunPastTheEnd) {
    // `length` is what the chunk claims and `actual` the data bytes it really holds, so a chunk
    // can claim more than is there.
    auto chunk = [](const char* type, std::uint32_t length, std::size_t actual) {
        std::vector<unsigned char> c;
        // PNG lengths are big-endian: 13 becomes 00 00 00 0D.
        for (int shift = 24; shift >= 0; shift -= 8) c.push_back(static_cast<unsigned char>(length >> shift));
        for (int i = 0; i < 4; ++i) c.push_back(static_cast<unsigned char>(type[i]));
        // The CRC stays zero, so the intact file below passes only because checksums are not
        // compared.
        c.resize(c.size() + actual + 4, 0);  // data and CRC
        return c;
    };
    auto png = [&](std::initializer_list<std::vector<unsigned char>> chunks) {
        // The eight signature bytes open each file; png({}) is these alone, without a chunk.
        std::vector<unsigned char> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        for (const auto& c : chunks)
            for (unsigned char byte : c) b.push_back(byte);
        return b;
    };
    EXPECT_TRUE(kit::pngChunksIntact(png({chunk("IHDR", 13, 13), chunk("IDAT", 5, 5), chunk("IEND", 0, 0)})));
    // The second chunk claims over 1.8 billion bytes but holds 5.
    EXPECT_FALSE(kit::pngChunksIntact(png({chunk("IHDR", 13, 13), chunk("IDAT", 0x6E6F7420, 5)})));
    EXPECT_FALSE(kit::pngChunksIntact(png({chunk("IHDR", 13, 13), chunk("IDAT", 5, 5)})));  // no IEND
    EXPECT_FALSE(kit::pngChunksIntact(png({chunk("IDAT", 5, 5), chunk("IEND", 0, 0)})));  // no IHDR first
    EXPECT_FALSE(kit::pngChunksIntact(png({})));
}

} // namespace
