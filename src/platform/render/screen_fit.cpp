/*
 * Fits the picture into an output and takes output points back to picture pixels, with integers
 * only and no state kept between calls. windowToScreen works out the same letterbox again, so
 * callers pass it the size the picture was fitted to.
 */
#include "screen_fit.h"

#include <algorithm>

namespace kit {

Rect letterbox(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    Rect r;
    // Cross-multiplied to compare the shapes without fractions, in 64 bits against overflow. 1000
    // x 600 gives 480000 > 384000, so the height stays and the width becomes 800, with x at 100.
    if (static_cast<long long>(width) * kScreenHeight <= static_cast<long long>(height) * kScreenWidth) {
        r.w = width;
        r.h = static_cast<int>((static_cast<long long>(width) * kScreenHeight * 2 + kScreenWidth) / (2 * kScreenWidth));
    } else {
        r.h = height;
        r.w = static_cast<int>((static_cast<long long>(height) * kScreenWidth * 2 + kScreenHeight) / (2 * kScreenHeight));
    }
    r.w = std::clamp(r.w, 1, width);
    r.h = std::clamp(r.h, 1, height);
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

int prescaleFactor(const Rect& fit, int maxFactor) {
    // Divides rounding up: a fit of 800 x 600 gives 2 both ways.
    int k = std::max((fit.w + kScreenWidth - 1) / kScreenWidth, (fit.h + kScreenHeight - 1) / kScreenHeight);
    return std::clamp(k, 1, std::max(maxFactor, 1));
}

void windowToScreen(int wx, int wy, int windowWidth, int windowHeight, int& sx, int& sy) {
    Rect r = letterbox(windowWidth, windowHeight);
    long long dx = static_cast<long long>(wx - r.x) * kScreenWidth;
    long long dy = static_cast<long long>(wy - r.y) * kScreenHeight;
    // Floor division, so points left of or above the picture stay outside it.
    long long x = dx >= 0 ? dx / r.w : -((-dx + r.w - 1) / r.w);
    long long y = dy >= 0 ? dy / r.h : -((-dy + r.h - 1) / r.h);
    sx = static_cast<int>(std::clamp<long long>(x, 0, kScreenWidth - 1));
    sy = static_cast<int>(std::clamp<long long>(y, 0, kScreenHeight - 1));
}

} // namespace kit
