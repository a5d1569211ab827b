#include "web_page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <memory>

namespace kit::web {

namespace {

// clang-format off
EM_JS(void, pageCall, (const char* what, const char* text, double number), {
    const page = Module.page;
    if (!page) return;
    const name = UTF8ToString(what);
    if (name === 'running') page.running();
    else if (name === 'ended') page.ended(number);
    else if (name === 'failed') page.failed(UTF8ToString(text));
    else if (name === 'held') page.held(number);
    else if (name === 'scene') page.scene(number);
    else if (name === 'digest') page.digest(UTF8ToString(text));
    else if (name === 'saved') page.saved();
    else if (name === 'save failed') page.saveFailed();
});
// clang-format on

void runLater(void* job) {
    std::unique_ptr<std::function<void()>> turn(static_cast<std::function<void()>*>(job));
    (*turn)();
}

// A fence after the frame's drawing in the WebGL context: done once the GPU
// has carried out all of it (the browser's compositor may take a frame
// before its drawing is done: the fence says when it is).
// clang-format off
EM_JS(void, fenceFrame, (), {
    if (typeof GLctx === 'undefined' || !GLctx || !GLctx.fenceSync) return;
    if (Module.frameFence) GLctx.deleteSync(Module.frameFence);
    Module.frameFence = GLctx.fenceSync(GLctx.SYNC_GPU_COMMANDS_COMPLETE, 0);
    GLctx.flush();
});
EM_JS(int, frameDrawn, (), {
    const fence = Module.frameFence;
    if (!fence || typeof GLctx === 'undefined' || !GLctx || GLctx.isContextLost()) return 1;
    if (GLctx.getSyncParameter(fence, GLctx.SYNC_STATUS) !== GLctx.SIGNALED) return 0;
    GLctx.deleteSync(fence);
    Module.frameFence = null;
    return 1;
});
// clang-format on

constexpr int kFencePollMs = 2;

struct ShownJob {
    double deadlineMs;
    std::function<void()> turn;
};

void whenDrawn(void* job) {
    std::unique_ptr<ShownJob> shown(static_cast<ShownJob*>(job));
    if (!frameDrawn()) {
        emscripten_async_call(&whenDrawn, shown.release(), kFencePollMs);
        return;
    }
    later(shown->deadlineMs - emscripten_get_now(), std::move(shown->turn));
}

EM_BOOL onAnimationFrame(double, void* job) {
    // The turn itself runs after this animation frame, once the browser has
    // taken the canvas (a frame drawn here would replace the one it is about
    // to show) and the GPU has drawn it.
    whenDrawn(job);
    return EM_FALSE;
}

} // namespace

void afterShown(double deadlineMs, std::function<void()> turn) {
    fenceFrame();
    emscripten_request_animation_frame(&onAnimationFrame, new ShownJob{deadlineMs, std::move(turn)});
}

void later(double delayMs, std::function<void()> turn) {
    auto* job = new std::function<void()>(std::move(turn));
    // Rounded up: a timer set for a whole millisecond less would start the
    // next frame before its 30 ms are over.
    emscripten_async_call(&runLater, job, static_cast<int>(delayMs > 0 ? std::ceil(delayMs) : 0));
}

void tellPageRunning() { pageCall("running", "", 0); }
void tellPageEnded(int status) { pageCall("ended", "", status); }
void tellPageFailed(const std::string& why) { pageCall("failed", why.c_str(), 0); }
void tellPageHeld(long long frame) { pageCall("held", "", static_cast<double>(frame)); }
void tellPageScene(int scene) { pageCall("scene", "", scene); }
void tellPageDigest(const std::string& text) { pageCall("digest", text.c_str(), 0); }
void storeSaveFolder() { pageCall("saved", "", 0); }
void tellPageSaveFailed() { pageCall("save failed", "", 0); }

} // namespace kit::web
