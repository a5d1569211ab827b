// Pictures as the renderer takes them, and image files: decoding PNG or
// JPEG bytes to RGBA and writing PNG files (screenshots; tests make their
// fixtures with it too). Each build links one codec that makes decodeImage
// and writePng: SDL_image on the desktop (sdl/image_codec_sdl_image.cpp),
// libpng and libjpeg in the browser (web/image_codec_libpng.cpp).
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace kit {

// RGBA pixels, rows top to bottom, 4 bytes a pixel.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;

    // A picture of some size whose every pixel is there.
    bool whole() const {
        return width > 0 && height > 0 && rgba.size() >= static_cast<std::size_t>(width) * height * 4;
    }
};

// PNG or JPEG bytes to pixels, a PNG's transparency kept (SDL_image also
// reads its other formats); false when the bytes are no image.
bool decodeImage(std::span<const unsigned char> bytes, Pixels& out);

// Writes the pixels as a PNG file, with their alpha or as RGB; false for
// pixels that are not whole.
bool writePng(const std::string& path, const Pixels& pixels, bool withAlpha);

// An image file on the disk to pixels, with the build's codec.
inline bool readImageFile(const std::string& path, Pixels& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodeImage(bytes, out);
}

} // namespace kit
