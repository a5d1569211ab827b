// Image files for the SDL backend, through SDL_image: decoding PNG or JPEG
// bytes to RGBA and writing PNG files (screenshots; tests make their
// fixtures with it too).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kit::sdl {

// RGBA pixels, rows top to bottom, 4 bytes a pixel.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// PNG or JPEG bytes (or any other format SDL_image reads) to pixels, a PNG's
// transparency kept; false when the bytes are no image.
bool decodeImage(std::span<const unsigned char> bytes, Pixels& out);
bool readImageFile(const std::string& path, Pixels& out);

// Writes the pixels as a PNG file, with their alpha or as RGB.
bool writePng(const std::string& path, const Pixels& pixels, bool withAlpha);

} // namespace kit::sdl
