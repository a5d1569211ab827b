// The checks of an image file's headers that tell, before any decoding,
// whether an image will do and how large it is: for the asset loader of
// every backend and for the image codecs, whichever library decodes.
#pragma once

#include <span>

namespace kit {

// For bytes that begin with the PNG signature: true when every chunk up to
// IEND, IHDR first, lies whole inside the bytes. (libpng spends long on a
// chunk length that runs far past the end of a damaged file.)
bool pngChunksIntact(std::span<const unsigned char> bytes);

// True, with the picture's size, for the bytes of a PNG or JPEG file whose
// every header the decoder reads is sound, so that decoding can only fail on
// damaged compressed data: a PNG with its chunks whole up to IEND, IHDR
// first with a valid pixel format, the critical chunks' checksums right, no
// unknown critical chunk, a palette where one is needed and the image data
// in one run; a JPEG with a sequential Huffman-coded 8-bit frame of 1 or 3
// components, sound tables, and one scan of all components after them.
// False for anything else: only decoding can tell then.
bool checkImageHeader(std::span<const unsigned char> bytes, int& width, int& height);

} // namespace kit
