// How the 640 x 480 picture fits a window or a canvas, and how the window's
// points map back to it: for every renderer and backend that shows the
// picture on a screen. Pure, so it can be tested alone.
#pragma once

#include <cstdint>

namespace kit {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle centred in an output of width x height; the
// rest of the output shows black bars.
Rect letterbox(int width, int height);

// The integer factor by which the picture is first enlarged (nearest
// neighbour) before the smooth fit into `fit`: the smallest integer at least
// as large as the fit's scale, from 1 to maxFactor.
int prescaleFactor(const Rect& fit, int maxFactor);

// A point of a window of windowWidth x windowHeight (the picture letterboxed
// into it) as a pixel of the 640 x 480 screen; points on the bars are clamped
// to the picture's edge.
void windowToScreen(int wx, int wy, int windowWidth, int windowHeight, int& sx, int& sy);

} // namespace kit
