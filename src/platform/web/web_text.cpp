#include "web_text.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kit::web {

namespace {

// clang-format off
EM_JS(int, pageHasFont, (), {
    return Module.page && Module.page.text && Module.page.text.available() ? 1 : 0;
});

// The coverage of the text's lines in a buffer the caller frees: width and
// height first (two 32-bit ints), then one byte per pixel, rows top down.
// 0 for an empty text.
EM_JS(void*, pageRenderText, (const char* utf8), {
    return Module.page.text.render(UTF8ToString(utf8));
});
// clang-format on

} // namespace

bool WebText::available() { return pageHasFont() != 0; }

bool WebText::render(std::string_view utf8, Pixels& out) {
    if (utf8.empty() || !available()) return false;
    const std::string text(utf8);
    auto* buffer = static_cast<unsigned char*>(pageRenderText(text.c_str()));
    if (!buffer) return false;
    int size[2];
    std::copy(buffer, buffer + sizeof size, reinterpret_cast<unsigned char*>(size));
    const int width = size[0], height = size[1];
    const unsigned char* coverage = buffer + sizeof size;
    if (width <= 0 || height <= 0) {
        std::free(buffer);
        return false;
    }
    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
    // The font has only a regular face: strike it twice one pixel apart for
    // the heavier weight the game asks for (the page leaves the last column
    // free for the second stroke).
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = coverage + static_cast<std::size_t>(y) * width;
        unsigned char* dst = &out.rgba[static_cast<std::size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) dst[x * 4 + 3] = std::max(src[x], x > 0 ? src[x - 1] : static_cast<unsigned char>(0));
    }
    std::free(buffer);
    return true;
}

} // namespace kit::web
