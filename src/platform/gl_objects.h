// GL objects that the renderer and the measuring floors make alike.
#pragma once

#include "sdl_png.h"

namespace kit {

// Compiles and links a program from two shader texts; 0 when either fails.
// keepBinary asks the driver to keep the linked binary for reading back.
unsigned linkProgram(const char* vertex, const char* fragment, bool keepBinary = false);
// A texture of the pixels, left bound: for models mipmapped, linear and
// repeating; for images nearest and clamped, drawn pixel for pixel.
unsigned makeTexture(const sdl::Pixels& pixels, bool forModel);

} // namespace kit
