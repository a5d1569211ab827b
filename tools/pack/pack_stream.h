// The packer's encoder: turns a file's bytes into the packed stream that
// archives store (see unpack.h for the token format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace archive {

struct PackStreamOptions {
    int maxChain = 96;  // candidates looked at per position, nearest first
    bool lazy = true;   // try one position further before taking a match
};

// The escape code for the data: its least frequent byte value (the lowest of
// equals), so that as few literals as possible need E E.
std::uint8_t chooseEscapeCode(const std::uint8_t* data, std::size_t size);

// The whole packed stream, header included. Sizes above 4 GiB - 1 do not fit
// the header; the caller keeps to that.
std::vector<std::uint8_t> packStream(const std::uint8_t* data, std::size_t size, const PackStreamOptions& options = {});

} // namespace archive
