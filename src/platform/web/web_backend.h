// The kit backend of the web build: WebGL 2 on the page's <canvas
// id="canvas"> (a 640 x 480 drawing buffer the page scales), the shared
// OpenGL renderer drawing straight into it, keys, mouse and touch from the
// page's events, text from the browser's canvas, images through libpng and
// libjpeg, sound through Web Audio.
//
// The browser owns the loop: the frame wait does not wait, it notes when the
// frame may end, and the program's entry gives the next turn to the browser
// until then (frameDeadlineMs).
#pragma once

#include "backend.h"

#include <memory>

namespace kit {

class WebBackend : public Backend {
public:
    // When the frame closed by the latest waitFrameEnd may end, on nowMs's
    // clock; 0 before any.
    virtual double frameDeadlineMs() const = 0;
    // Frames presented since the start.
    virtual long long framesPresented() const = 0;
};

std::unique_ptr<WebBackend> createWebBackend();

// The page's monotonic clock in milliseconds (performance.now()).
double webNowMs();

} // namespace kit
