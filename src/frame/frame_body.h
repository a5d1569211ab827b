// The body of one frame, the same for the game, the scene tests and the
// benchmarks: clear, key counters, Esc, the time stamp, the mouse, the scene,
// present, and the wait until 30 ms have passed since the stamp.
#pragma once

#include "shared.h"

#include <functional>

constexpr int kFramePeriodMs = 30;

// Where a frame begins and ends, for the replay runner and the tests; the
// game itself sets neither.
struct FrameHooks {
    std::function<void()> frameBegins;    // before the screen is cleared
    std::function<void()> framePresented; // after the frame's picture was presented, before the wait
};

// Runs one frame with `scene` as its scene. False when the loop must end:
// the screen could not be cleared, or Esc is down (then nothing is drawn,
// presented or saved in this frame).
bool runFrame(Shared& shared, const std::function<void()>& scene, const FrameHooks& hooks = {});
