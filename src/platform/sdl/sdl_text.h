// Text for the SDL backend: the Gothic Japanese font the system names
// (font_lookup.h), rendered 16 px high with SDL_ttf into RGBA pixels (white, the
// coverage in alpha; the renderer tints it).
#pragma once

#include "image_codec.h"
#include "text_source.h"

#include <string>
#include <string_view>
#include <thread>

typedef struct _TTF_Font TTF_Font;

namespace kit::sdl {

class TextRasterizer final : public TextSource {
public:
    TextRasterizer() = default;
    TextRasterizer(const TextRasterizer&) = delete;
    TextRasterizer& operator=(const TextRasterizer&) = delete;
    ~TextRasterizer() override { close(); }

    // Finds the font ("IPAGothic", else whatever the system offers for
    // Japanese) and opens it; false when there is none: text is then not drawn.
    bool open();
    // Opens it when first asked for, or on another thread from
    // openInBackground() on; what asks for the font then waits for it.
    void openWhenNeeded();
    void openInBackground();
    void close();
    bool available() override {
        settle();
        return font_ != nullptr;
    }
    const std::string& fontFile() {
        settle();
        return fontFile_;
    }

    // The text's picture with its top-left at the top-left of the text cell.
    // Lines split at '\n' stack one line height apart. False for an empty text.
    bool render(std::string_view utf8, Pixels& out) override;

private:
    bool openNow();
    void settle() {
        if (opener_.joinable()) opener_.join();
        if (wanted_) {
            wanted_ = false;
            openNow();
        }
    }
    bool wanted_ = false; // to be opened, not started yet
    std::thread opener_;
    TTF_Font* font_ = nullptr;
    bool ttfStarted_ = false;
    std::string fontFile_;
};

} // namespace kit::sdl
