// Unpacking the packed streams that archives store for packed files.
//
// A stream is a 9-byte header (originalSize, streamSize, escapeCode E) and
// tokens: a byte other than E is itself; E E is one byte E; E T with T != E
// is a match: length 4..8195 and distance 1..16 MiB back in the output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

inline constexpr std::int64_t kCorruptStream = -1;

// Gives originalSize, or kCorruptStream. With no output buffer only the header
// is read. With one, the tokens are decoded into it and the stream must be
// sound: streamSize within [9, streamBytes], originalSize within
// outputCapacity, no offset size 3, no distance before the start, no output
// beyond originalSize, and exactly originalSize bytes produced.
std::int64_t unpackStream(const std::uint8_t* stream, std::size_t streamBytes, std::uint8_t* output,
                          std::size_t outputCapacity);

} // namespace archive
