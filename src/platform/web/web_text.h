// Text in the web build: the page's Gothic font ("MirutekaGothic", loaded by
// the page before the program starts) drawn 16 px high with the browser's
// canvas into RGBA pixels, white with the coverage in alpha, placed in the
// text cell as the desktop's SDL_ttf places it (the font's ascent line at the
// cell's top), struck twice one pixel apart as the desktop does.
#pragma once

#include "text_source.h"

namespace kit::web {

class WebText final : public TextSource {
public:
    bool available() override; // the page has the font
    bool render(std::string_view utf8, Pixels& out) override;
};

} // namespace kit::web
