// The real kit backend: an SDL2 window with an OpenGL picture, SDL_image,
// SDL_ttf text, music through SDL_mixer (FluidSynth; on Windows the tunes' loops).
#pragma once

#include "backend.h"

#include <memory>

namespace kit {

std::unique_ptr<Backend> createSdlBackend();

} // namespace kit
