// The kit backend of the web build: WebGL 2 on the page's <canvas
// id="canvas"> (a 640 x 480 drawing buffer the page scales), the shared
// OpenGL renderer drawing straight into it, keys, mouse and touch from the
// page's events, text from the browser's canvas, images through libpng and
// libjpeg, sound through Web Audio.
//
// The browser owns the loop: the frame wait does not wait, it notes when the
// frame may end, and the program's entry gives the next turn to the browser
// until then (frameDeadlineMs) and until the browser has taken the frame for
// display. While the page is hidden nothing runs (hidden, whenShown).
#pragma once

#include "backend.h"

#include <functional>
#include <memory>

namespace kit {

class WebBackend : public Backend {
public:
    // When the frame closed by the latest waitFrameEnd may end, on nowMs's
    // clock; 0 before any.
    virtual double frameDeadlineMs() const = 0;
    // Frames presented since the start.
    virtual long long framesPresented() const = 0;

    // The page is hidden (another tab in front, the window minimized): the
    // game stands still as the desktop's does while its window is inactive.
    // The entry starts no frame then; `turn` is called once the page shows
    // again, and the next processMessages reports the time stood still
    // (lastInactiveMs) as the desktop's does.
    virtual bool hidden() const = 0;
    virtual void whenShown(std::function<void()> turn) = 0;
};

std::unique_ptr<WebBackend> createWebBackend();

// The page's monotonic clock in milliseconds (performance.now()).
double webNowMs();

} // namespace kit
