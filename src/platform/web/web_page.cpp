#include "web_page.h"

#include <emscripten.h>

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
    else if (name === 'digest') page.digest(UTF8ToString(text));
    else if (name === 'saved') page.saved();
});
// clang-format on

void runLater(void* job) {
    std::unique_ptr<std::function<void()>> turn(static_cast<std::function<void()>*>(job));
    (*turn)();
}

} // namespace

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
void tellPageDigest(const std::string& text) { pageCall("digest", text.c_str(), 0); }
void storeSaveFolder() { pageCall("saved", "", 0); }

} // namespace kit::web
