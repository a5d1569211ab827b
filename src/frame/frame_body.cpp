/*
 * Runs one frame; both early exits come before the scene, so a frame that ends the loop calls
 * frameBegins but not framePresented.
 */
#include "frame_body.h"

#include "kit.h"

bool runFrame(Shared& shared, const std::function<void()>& scene, const FrameHooks& hooks) {
    if (hooks.frameBegins) hooks.frameBegins();
    if (kit::clearScreen() != 0) return false;
    updateKeyHold(shared.keyHold);
    // Tested after the counters are updated, so Esc counts in the frame it goes down.
    if (shared.keyHold[KEY_ESC] != 0) return false;
    shared.frameStartMs = kit::readClockMs();
    kit::readMousePosition(&shared.mouseX, &shared.mouseY);
    scene();
    kit::presentScreen();
    if (hooks.framePresented) hooks.framePresented();
    kit::waitFrameEnd(shared.frameStartMs, kFramePeriodMs);
    return true;
}
