// Where the renderer gets the pictures of its texts: on the desktop the SDL
// backend's SDL_ttf rasterizer, in the browser the page's canvas.
#pragma once

#include "image_codec.h"

#include <string_view>

namespace kit {

class TextSource {
public:
    virtual ~TextSource() = default;
    // False when there is no font: text is then not drawn.
    virtual bool available() = 0;
    // The text's picture, white with the coverage in alpha, its top-left at
    // the top-left of the text cell. Lines split at '\n' stack one line
    // height apart. False for an empty text.
    virtual bool render(std::string_view utf8, Pixels& out) = 0;
};

} // namespace kit
