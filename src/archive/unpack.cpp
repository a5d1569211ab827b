#include "unpack.h"

#include "archive_format.h"

#include <cstring>

namespace archive {
namespace {

// Writes `length` bytes at `out`, each equal to the byte `distance` before it.
// A distance shorter than the length repeats the last `distance` bytes; that
// is done by copying one period and then doubling the copied span.
void copyMatch(std::uint8_t* out, std::size_t distance, std::size_t length) {
    if (distance >= length) {
        std::memcpy(out, out - distance, length);
        return;
    }
    if (distance == 1) {
        std::memset(out, out[-1], length);
        return;
    }
    std::memcpy(out, out - distance, distance);
    std::size_t done = distance; // always a whole number of periods
    while (length - done > done) {
        std::memcpy(out + done, out, done);
        done *= 2;
    }
    std::memcpy(out + done, out, length - done);
}

} // namespace

std::int64_t unpackStream(const std::uint8_t* stream, std::size_t streamBytes, std::uint8_t* output,
                          std::size_t outputCapacity) {
    if (!stream || streamBytes < kPackedStreamHeaderSize) return kCorruptStream;
    const std::uint32_t originalSize = load32(stream);
    const std::uint32_t streamSize = load32(stream + 4);
    const std::uint8_t escape = stream[8];
    if (!output) return originalSize;
    if (streamSize < kPackedStreamHeaderSize || streamSize > streamBytes) return kCorruptStream;
    if (originalSize > outputCapacity) return kCorruptStream;

    const std::uint8_t* in = stream + kPackedStreamHeaderSize;
    const std::uint8_t* const inEnd = stream + streamSize;
    std::uint8_t* out = output;
    std::uint8_t* const outEnd = output + originalSize;

    while (in < inEnd) {
        // A run of literals up to the next escape byte.
        const void* escapeAt = std::memchr(in, escape, static_cast<std::size_t>(inEnd - in));
        const std::uint8_t* runEnd = escapeAt ? static_cast<const std::uint8_t*>(escapeAt) : inEnd;
        const std::size_t run = static_cast<std::size_t>(runEnd - in);
        if (run > static_cast<std::size_t>(outEnd - out)) return kCorruptStream;
        std::memcpy(out, in, run);
        out += run;
        in = runEnd;
        if (in == inEnd) break;

        // A token: the escape byte and its code.
        if (inEnd - in < 2) return kCorruptStream;
        const std::uint8_t code = in[1];
        in += 2;
        if (code == escape) { // E E stands for one byte E
            if (out == outEnd) return kCorruptStream;
            *out++ = escape;
            continue;
        }
        const unsigned value = code > escape ? code - 1u : code;
        std::size_t length = value >> 3;
        if (value & 4) {
            if (in == inEnd) return kCorruptStream;
            length |= std::size_t{*in++} << 5;
        }
        length += kMinMatch;
        const std::size_t offsetBytes = (value & 3) + 1;
        if (offsetBytes > 3) return kCorruptStream;
        if (static_cast<std::size_t>(inEnd - in) < offsetBytes) return kCorruptStream;
        std::size_t offset = 0;
        for (std::size_t i = 0; i < offsetBytes; ++i) offset |= std::size_t{in[i]} << (8 * i);
        in += offsetBytes;
        const std::size_t distance = offset + 1;
        if (distance > static_cast<std::size_t>(out - output)) return kCorruptStream;
        if (length > static_cast<std::size_t>(outEnd - out)) return kCorruptStream;
        copyMatch(out, distance, length);
        out += length;
    }
    // A stream that stops short would leave part of the contents undefined.
    if (out != outEnd) return kCorruptStream;
    return originalSize;
}

} // namespace archive
