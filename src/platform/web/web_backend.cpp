#include "web_backend.h"

#include "frame_wait.h"
#include "gl_api.h"
#include "gl_assets.h"
#include "gl_renderer.h"
#include "image_codec.h"
#include "report.h"
#include "screen_fit.h"
#include "web_audio.h"
#include "web_keys.h"
#include "web_page.h"
#include "web_text.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kit {

namespace {

constexpr const char* kCanvas = "#canvas";

// clang-format off
EM_JS(void, pagePresented, (), { if (Module.page) Module.page.presented(); });
// clang-format on

// The kit's bit of a mouse button (DOM 0 left, 1 middle, 2 right).
int mouseButtonBit(unsigned short button) { return button == 0 ? 1 : button == 2 ? 2 : button == 1 ? 4 : 0; }

class WebBackendImpl final : public GlAssetBackend<WebBackend> {
public:
    WebBackendImpl()
        : GlAssetBackend([](std::vector<unsigned char> bytes) { return decodeWhenDrawn(std::move(bytes)); }) {}
    ~WebBackendImpl() override { shutdown(); }

    double frameDeadlineMs() const override { return deadline_; }
    long long framesPresented() const override { return presentedFrames_; }

    // ---- Window and frame
    int start(const StartOptions& options) override;
    void shutdown() override;
    int processMessages() override;
    int useBackBuffer() override {
        if (!running_) return -1;
        int w, h;
        drawableSize(w, h);
        renderer_.useBackBuffer(w, h);
        return 0;
    }
    int clear() override {
        if (!running_) return -1;
        int w, h;
        drawableSize(w, h);
        renderer_.clear(w, h);
        return 0;
    }
    int present() override;
    void waitFrameEnd(int startMs, int periodMs) override;
    int lastInactiveMs() override { return inactiveMs_; }
    bool hidden() const override { return hidden_; }
    void whenShown(std::function<void()> turn) override { onShown_ = std::move(turn); }

    // ---- Input and time
    void readKeys(unsigned char keys[256]) override {
        for (int k = 0; k < 256; ++k) keys[k] = keys_[k] | pressed_[k];
    }
    int isKeyDown(int scanCode) override {
        return scanCode >= 0 && scanCode < 256 && (keys_[scanCode] | pressed_[scanCode]) ? 1 : 0;
    }
    void readMouse(int* x, int* y) override {
        if (x) *x = running_ ? mouseX_ : 0;
        if (y) *y = running_ ? mouseY_ : 0;
    }
    int readMouseButtons() override { return running_ ? buttons_ | pressedButtons_ : 0; }
    int clockMs() override { return static_cast<int>(static_cast<long long>(webNowMs()) & 0x7FFFFFFF); }

    // ---- Loading and playing
    int loadMusic(const char* path) override;
    int loadSound(const char* path, int buffers) override;
    void playMusic(int music) override { audio_.playMusic(music); }
    void stopMusic(int) override { audio_.stopMusic(); }
    void playSound(int sound) override { audio_.playSound(sound); }

private:
    static GlAssets::Pixels decodeWhenDrawn(std::vector<unsigned char> bytes);
    // The canvas's drawing buffer, as the page sizes it: one pixel for each
    // device pixel of the canvas (640 x 480 for a scripted run).
    static void drawableSize(int& width, int& height);
    void listen(bool on);
    void releaseAll();
    void pointAt(double targetX, double targetY);

    static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* self);
    static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self);
    static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* self);
    static EM_BOOL onBlur(int type, const EmscriptenFocusEvent* e, void* self);
    static EM_BOOL onVisibility(int type, const EmscriptenVisibilityChangeEvent* e, void* self);

    archive::AssetFileTable* assets_ = nullptr;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    web::WebText text_;
    web::WebAudio audio_;
    double deadline_ = 0;
    long long presentedFrames_ = 0;

    // Keys down now, and keys that went down since the latest
    // processMessages (pending_, moved to pressed_ there): a tap shorter than
    // a frame still reads as down for one frame. The same for the buttons.
    unsigned char keys_[256] = {};
    unsigned char pending_[256] = {};
    unsigned char pressed_[256] = {};
    int buttons_ = 0, pendingButtons_ = 0, pressedButtons_ = 0;
    int mouseX_ = 0, mouseY_ = 0;
    int touchId_ = -1; // the touch that acts as the left button

    // The page hidden: since when, and the time stood still since the latest
    // processMessages (from the frame's end or the hiding, whichever came
    // later, to the showing).
    bool hidden_ = false;
    double hiddenAt_ = 0;
    double stoodStillMs_ = 0;
    int inactiveMs_ = 0;
    std::function<void()> onShown_;
};

// ---- Window and frame --------------------------------------------------------------

int WebBackendImpl::start(const StartOptions& options) {
    if (running_) return -1;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE; // models are drawn straight into the canvas
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE; // the picture is copied with blits, pixel for pixel
    attributes.premultipliedAlpha = EM_TRUE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    emscripten_set_canvas_element_size(kCanvas, kScreenWidth, kScreenHeight);
    context_ = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context_ <= 0 || emscripten_webgl_make_context_current(context_) != EMSCRIPTEN_RESULT_SUCCESS ||
        !loadGl(nullptr)) {
        reportProblem("start", "cannot draw with WebGL 2 in this browser");
        context_ = 0;
        return -1;
    }
    running_ = true;
    assets_ = options.assets;
    gl_.setFiles(options.assets);
    GlRenderer::Window window;
    window.hasDepth = true;
    window.swapWaitsForRetrace = true; // the browser shows the canvas when the turn ends
    if (!renderer_.init(&text_, std::move(window))) {
        reportProblem("start", "cannot set up drawing with WebGL 2");
        shutdown();
        return -1;
    }
    std::memset(keys_, 0, sizeof keys_);
    std::memset(pending_, 0, sizeof pending_);
    std::memset(pressed_, 0, sizeof pressed_);
    buttons_ = pendingButtons_ = pressedButtons_ = 0;
    touchId_ = -1;
    deadline_ = 0;
    presentedFrames_ = 0;
    EmscriptenVisibilityChangeEvent visibility;
    hidden_ = emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS && visibility.hidden;
    hiddenAt_ = webNowMs();
    stoodStillMs_ = 0;
    inactiveMs_ = 0;
    listen(true);
    return 0;
}

void WebBackendImpl::shutdown() {
    if (!running_) return;
    listen(false);
    audio_.close();
    gl_.clear();
    renderer_.shutdown();
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(context_);
    context_ = 0;
    running_ = false;
}

void WebBackendImpl::listen(bool on) {
    void* self = on ? this : nullptr;
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, self, EM_TRUE, on ? &onKey : nullptr);
    emscripten_set_keyup_callback(window, self, EM_TRUE, on ? &onKey : nullptr);
    emscripten_set_mousedown_callback(kCanvas, self, EM_TRUE, on ? &onMouse : nullptr);
    emscripten_set_mouseup_callback(window, self, EM_TRUE, on ? &onMouse : nullptr);
    emscripten_set_mousemove_callback(kCanvas, self, EM_TRUE, on ? &onMouse : nullptr);
    emscripten_set_touchstart_callback(kCanvas, self, EM_TRUE, on ? &onTouch : nullptr);
    emscripten_set_touchmove_callback(kCanvas, self, EM_TRUE, on ? &onTouch : nullptr);
    emscripten_set_touchend_callback(kCanvas, self, EM_TRUE, on ? &onTouch : nullptr);
    emscripten_set_touchcancel_callback(kCanvas, self, EM_TRUE, on ? &onTouch : nullptr);
    emscripten_set_blur_callback(window, self, EM_TRUE, on ? &onBlur : nullptr);
    emscripten_set_visibilitychange_callback(self, EM_TRUE, on ? &onVisibility : nullptr);
    if (!on) onShown_ = nullptr;
}

void WebBackendImpl::releaseAll() {
    std::memset(keys_, 0, sizeof keys_);
    buttons_ = 0;
    touchId_ = -1;
}

EM_BOOL WebBackendImpl::onKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto* b = static_cast<WebBackendImpl*>(self);
    const int code = web::setOneScanCode(e->code);
    if (code == 0) return EM_FALSE;
    // The browser keeps its own function keys and shortcuts (F11 is the
    // page's full screen).
    const bool functionKey = (code >= 0x3B && code <= 0x44) || code == 0x57 || code == 0x58;
    if (functionKey || e->ctrlKey || e->metaKey || (e->altKey && code != 0x38 && code != 0xB8)) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    b->keys_[code] = down ? 1 : 0;
    if (down) b->pending_[code] = 1;
    return EM_TRUE; // arrows and Space never scroll the page
}

void WebBackendImpl::drawableSize(int& width, int& height) {
    width = height = 0;
    emscripten_get_canvas_element_size(kCanvas, &width, &height);
}

void WebBackendImpl::pointAt(double targetX, double targetY) {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    int width, height;
    drawableSize(width, height);
    if (cssWidth <= 0 || cssHeight <= 0 || width <= 0 || height <= 0) return;
    // The drawing buffer's pixel under the point, then the picture's pixel
    // there, as the desktop maps its window.
    const int x = static_cast<int>(std::floor(targetX * width / cssWidth));
    const int y = static_cast<int>(std::floor(targetY * height / cssHeight));
    windowToScreen(x, y, width, height, mouseX_, mouseY_);
}

EM_BOOL WebBackendImpl::onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto* b = static_cast<WebBackendImpl*>(self);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        b->pointAt(e->targetX, e->targetY);
        return EM_FALSE;
    }
    const int bit = mouseButtonBit(e->button);
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        b->pointAt(e->targetX, e->targetY);
        b->buttons_ |= bit;
        b->pendingButtons_ |= bit;
        return EM_TRUE;
    }
    b->buttons_ &= ~bit;
    return EM_FALSE;
}

EM_BOOL WebBackendImpl::onTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto* b = static_cast<WebBackendImpl*>(self);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART && b->touchId_ < 0) {
            b->touchId_ = static_cast<int>(t.identifier);
            b->pointAt(t.targetX, t.targetY);
            b->buttons_ |= 1;
            b->pendingButtons_ |= 1;
        } else if (static_cast<int>(t.identifier) == b->touchId_) {
            b->pointAt(t.targetX, t.targetY);
            if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
                b->buttons_ &= ~1;
                b->touchId_ = -1;
            }
        }
    }
    return EM_TRUE; // no scrolling, no mouse events made from the touch
}

EM_BOOL WebBackendImpl::onBlur(int, const EmscriptenFocusEvent*, void* self) {
    static_cast<WebBackendImpl*>(self)->releaseAll(); // their key-up events go elsewhere
    return EM_FALSE;
}

EM_BOOL WebBackendImpl::onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    auto* b = static_cast<WebBackendImpl*>(self);
    const double now = webNowMs();
    if (e->hidden) {
        if (!b->hidden_) b->hiddenAt_ = now;
        b->hidden_ = true;
        b->releaseAll(); // their key-up events go elsewhere
        return EM_FALSE;
    }
    if (!b->hidden_) return EM_FALSE;
    b->hidden_ = false;
    // The game stood still from the end of its frame (or the hiding, when
    // that came later) until now.
    b->stoodStillMs_ += std::max(0.0, now - std::max(b->hiddenAt_, b->deadline_));
    if (b->onShown_) web::later(0, std::exchange(b->onShown_, nullptr));
    return EM_FALSE;
}

int WebBackendImpl::processMessages() {
    if (!running_) return -1;
    inactiveMs_ = static_cast<int>(std::min(stoodStillMs_, 2147483647.0));
    stoodStillMs_ = 0;
    renderer_.finishPresent();
    std::memcpy(pressed_, pending_, sizeof pressed_);
    std::memset(pending_, 0, sizeof pending_);
    pressedButtons_ = pendingButtons_;
    pendingButtons_ = 0;
    return 0;
}

int WebBackendImpl::present() {
    if (!running_) return -1;
    int w, h;
    drawableSize(w, h);
    renderer_.present(w, h); // the browser shows it when the turn ends
    ++presentedFrames_;
    pagePresented();
    return 0;
}

void WebBackendImpl::waitFrameEnd(int startMs, int periodMs) {
    if (running_) renderer_.finishPresent();
    const double now = webNowMs();
    const int nowMs = static_cast<int>(static_cast<long long>(now) & 0x7FFFFFFF);
    deadline_ = now + frameWaitRemaining(nowMs, startMs, periodMs);
}

// ---- Loading -------------------------------------------------------------------------------

// Pixels decoded when the picture is first drawn: a start loads every
// picture, a frame draws few.
GlAssets::Pixels WebBackendImpl::decodeWhenDrawn(std::vector<unsigned char> bytes) {
    return [bytes = std::move(bytes)](Pixels& out) { return decodeImage(bytes, out); };
}

// The page plays the tune as its Ogg loop, by the path; the MIDI file is
// only checked here, as on the desktop.
int WebBackendImpl::loadMusic(const char* path) {
    return loadMusicAsset(assets_, path,
                          [&](const std::string& name, std::span<const unsigned char>) { return audio_.loadMusic(name); });
}

int WebBackendImpl::loadSound(const char* path, int buffers) {
    return loadSoundAsset(assets_, path,
                          [&](std::span<const unsigned char> wav) { return audio_.loadSound(wav, buffers); });
}

} // namespace

double webNowMs() { return emscripten_get_now(); }

std::unique_ptr<WebBackend> createWebBackend() { return std::make_unique<WebBackendImpl>(); }

} // namespace kit
