/*
 * Draws UTF-8 text with a Japanese font into white RGBA pixels whose alpha carries the glyph
 * shapes. The font can be opened at once, or asked for with openWhenNeeded and then opened on a
 * thread by openInBackground. Both render and close call settle before they touch font_, which
 * openNow may be writing on that thread. When no font opens, render returns false.
 */
#include "sdl_text.h"

#include "font_lookup.h"
#include "report.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kit::sdl {

namespace {

// SDL_ttf takes a point size; at its default 72 dpi a point is one pixel.
constexpr int kFontPixels = 16;


} // namespace

void TextRasterizer::openWhenNeeded() {
    close();
    wanted_ = true;
}

void TextRasterizer::openInBackground() {
    if (!wanted_) return;
    // Cleared first so that a second call returns early: assigning over a running std::thread
    // would end the program.
    wanted_ = false;
    opener_ = std::thread([this] { openNow(); });
}

bool TextRasterizer::open() {
    close();
    return openNow();
}

bool TextRasterizer::openNow() {
    if (TTF_Init() != 0) {
        reportProblem("font", std::string("no font (") + TTF_GetError() + "): text is not drawn");
        return false;
    }
    // Set before the steps that can still fail, so close pairs TTF_Init with TTF_Quit even without
    // a font.
    ttfStarted_ = true;
    int index = 0;
    if (!findJapaneseFont(fontFile_, index)) {
        reportProblem("font", "no font found for Japanese text (IPAGothic or another): text is not drawn");
        return false;
    }
    font_ = TTF_OpenFontIndex(fontFile_.c_str(), kFontPixels, index);
    if (!font_) {
        reportProblem("font", "cannot open the font " + fontFile_ + " (" + TTF_GetError() + "): text is not drawn");
        return false;
    }
    TTF_SetFontHinting(font_, TTF_HINTING_NORMAL);
    return true;
}

void TextRasterizer::close() {
    wanted_ = false;
    settle();
    if (font_) TTF_CloseFont(font_);
    font_ = nullptr;
    if (ttfStarted_) TTF_Quit();
    ttfStarted_ = false;
}

bool TextRasterizer::render(std::string_view utf8, Pixels& out) {
    settle();
    if (!font_) return false;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Empty lines are kept: "a\n\nb" gives three lines, and empty text gives one.
    while (true) {
        std::size_t end = utf8.find('\n', start);
        lines.emplace_back(utf8.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const int lineSkip = std::max(TTF_FontLineSkip(font_), 1);
    std::vector<SDL_Surface*> surfaces;
    int width = 0;
    for (const std::string& line : lines) {
        SDL_Surface* s = nullptr;
        if (!line.empty()) {
            SDL_Surface* rendered = TTF_RenderUTF8_Blended(font_, line.c_str(), SDL_Color{255, 255, 255, 255});
            if (rendered) {
                // RGBA32 means bytes in the order R, G, B, A on any machine, so byte 3 below is
                // the alpha.
                s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
                SDL_FreeSurface(rendered);
            }
        }
        // One extra column for the second strike.
        if (s) width = std::max(width, s->w + 1);
        // Null entries are stored too, so that the index still gives the line's vertical place.
        surfaces.push_back(s);
    }
    const int height = static_cast<int>(lines.size() - 1) * lineSkip + TTF_FontHeight(font_);
    bool any = width > 0 && height > 0;
    if (any) {
        out.width = width;
        out.height = height;
        out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
        for (std::size_t i = 0; i < surfaces.size(); ++i) {
            SDL_Surface* s = surfaces[i];
            if (!s) continue;
            SDL_LockSurface(s);
            const int top = static_cast<int>(i) * lineSkip;
            for (int y = 0; y < s->h && top + y < height; ++y) {
                // Rows are stepped by pitch, which may exceed the width times 4.
                const auto* src = static_cast<const unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch;
                unsigned char* dst = &out.rgba[static_cast<std::size_t>(top + y) * width * 4];
                // The font has only a regular face: strike it twice one pixel
                // apart for the heavier weight the game asks for.
                for (int x = 0; x <= s->w && x < width; ++x) {
                    unsigned char a = x < s->w ? src[x * 4 + 3] : 0;
                    unsigned char left = x > 0 ? src[(x - 1) * 4 + 3] : 0;
                    unsigned char* p = dst + x * 4;
                    p[0] = p[1] = p[2] = 255;
                    // Alphas 0, 200, 80 become 0, 200, 200, 80. The old p[3] is included because a
                    // tall line can overlap the next one.
                    p[3] = std::max({p[3], a, left});
                }
            }
            SDL_UnlockSurface(s);
        }
    }
    for (SDL_Surface* s : surfaces)
        if (s) SDL_FreeSurface(s);
    return any;
}

} // namespace kit::sdl
