#include "sdl_backend.h"

#include "frame_wait.h"
#include "gl_api.h"
#include "gl_assets.h"
#include "gl_renderer.h"
#include "image_codec.h"
#include "image_decoder.h"
#include "instance_lock.h"
#include "memory_tuning.h"
#include "report.h"
#include "screen_fit.h"
#include "sdl_audio.h"
#include "sdl_gamepad.h"
#include "sdl_keys.h"
#include "sdl_text.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kit {

namespace {

// SDL has one video state per process: one backend at a time runs.
bool backendRunning = false;

void* glProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// The kit's bit of a mouse button: 1 left, 2 right, 4 middle.
int mouseButtonBit(Uint8 button) {
    return button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_RIGHT ? 2 : button == SDL_BUTTON_MIDDLE ? 4 : 0;
}

class SdlBackend final : public GlAssetBackend<Backend> {
public:
    SdlBackend()
        : GlAssetBackend([this](std::vector<unsigned char> bytes) { return decodeLater(std::move(bytes)); }) {}
    ~SdlBackend() override { shutdown(); }

    // ---- Window and frame
    int start(const StartOptions& options) override;
    void shutdown() override;
    int processMessages() override;
    int lastInactiveMs() override { return inactiveMs_; }
    int useBackBuffer() override;
    int clear() override;
    int present() override;
    void waitFrameEnd(int startMs, int periodMs) override;

    // ---- Input and time
    void readKeys(unsigned char keys[256]) override {
        for (int k = 0; k < 256; ++k) keys[k] = keys_[k] | pressed_[k] | gamepads_.held(k);
    }
    int isKeyDown(int scanCode) override {
        return scanCode >= 0 && scanCode < 256 && (keys_[scanCode] | pressed_[scanCode] | gamepads_.held(scanCode))
                   ? 1
                   : 0;
    }
    void readMouse(int* x, int* y) override;
    int readMouseButtons() override;
    int clockMs() override;

    // ---- Loading and playing
    int loadMusic(const char* path) override;
    int loadSound(const char* path, int buffers) override;
    void playMusic(int music) override { audio_.playMusic(music); }
    void stopMusic(int) override { audio_.stopMusic(); }
    void playSound(int sound) override { audio_.playSound(sound); }

private:
    void handle(const SDL_Event& event);
    bool active() const;
    void toggleFullscreen();
    void setIcon(const std::string& file);
    GlAssets::Pixels decodeLater(std::vector<unsigned char> bytes);
    void drawableSize(int& width, int& height);

    bool sdlStarted_ = false;
    archive::AssetFileTable* assets_ = nullptr; // from the start options
    InstanceLock lock_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    sdl::TextRasterizer text_;
    sdl::Audio audio_;
    sdl::Gamepads gamepads_; // pads press the same keys, latch included
    bool firstFrameUp_ = false;
    std::unique_ptr<sdl::ImageDecoder> decoder_;

    bool closed_ = false;
    bool hadFocus_ = false, hasFocus_ = false;
    int inactiveMs_ = 0; // how long the latest processMessages stood still
    // Keys down now, and keys that went down in the events of the latest
    // processMessages: a tap shorter than a frame still reads as down for
    // one frame. The same for the mouse buttons.
    unsigned char keys_[256] = {};
    unsigned char pressed_[256] = {};
    int pressedButtons_ = 0;
};

// ---- Window and frame --------------------------------------------------------------

int SdlBackend::start(const StartOptions& options) {
    if (running_ || backendRunning) return -1;
    // The lock comes first: a second copy opens no window at all.
    // Where no folder can hold it, no copy starts: two would overwrite each other's records.
    const InstanceLock::Outcome lock =
        options.lockFolders.empty() ? InstanceLock::Held : lock_.take(options.lockFolders, options.caption);
    if (lock == InstanceLock::Busy) {
        reportProblem("lock busy", "another copy of the game is already running (it holds " + lock_.path() +
                                  "): this one does not start");
        return -1;
    }
    if (lock == InstanceLock::Nowhere) {
        reportProblem("lock", "cannot take the one-copy lock (" + lock_.why() +
                                  "): this copy does not start (--no-lock starts it without the lock)");
        return -1;
    }

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        reportProblem("start", std::string("cannot open the window: ") + SDL_GetError());
        lock_.release();
        return -1;
    }
    sdlStarted_ = true;
    backendRunning = true;
    keepFreedMemory(); // large blocks come and go every frame
    running_ = true; // from here shutdown() undoes whatever was made
    assets_ = options.assets;
    gl_.setFiles(options.assets);
    firstFrameUp_ = false;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24); // models are drawn straight into the window too
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!options.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth * options.scale, kScreenHeight * options.scale, flags);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0 || !loadGl(&glProcAddress)) {
        reportProblem("start", std::string("cannot open the window with OpenGL 3.3: ") + SDL_GetError());
        shutdown();
        return -1;
    }
    // Wait for the vertical retrace where the display has one.
    GlRenderer::Window window;
    window.swapWaitsForRetrace = SDL_GL_SetSwapInterval(1) == 0 && SDL_GL_GetSwapInterval() != 0;
    if (!window.swapWaitsForRetrace) SDL_GL_SetSwapInterval(0);
    int depthBits = 0;
    window.hasDepth = SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits) == 0 && depthBits >= 24;
    window.swap = [this] {
        SDL_GL_SwapWindow(window_);
        if (firstFrameUp_) return;
        // The first frame is up: what the game needs later loads meanwhile,
        // and the pads are looked for (their arrival comes as events).
        firstFrameUp_ = true;
        text_.openInBackground();
        audio_.loadSynthInBackground();
        audio_.makeSoundsInBackground();
        gamepads_.open();
    };

    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    // Images decode on the other cores while this one loads on.
    const unsigned cores = std::thread::hardware_concurrency();
    decoder_ = std::make_unique<sdl::ImageDecoder>(static_cast<int>(std::clamp(cores, 2u, 5u)) - 1);
    text_.openWhenNeeded(); // no font: text is not drawn
    if (!renderer_.init(&text_, std::move(window), options.programCacheFolder)) {
        reportProblem("start", "cannot set up drawing with OpenGL 3.3");
        shutdown();
        return -1;
    }
    if (options.iconResource != 0) setIcon(options.iconFile);
    audio_.open(); // no device or soundfont: silent; the synthesizer and the sounds come with the first frame

    closed_ = false;
    hadFocus_ = hasFocus_ = false;
    std::memset(keys_, 0, sizeof keys_);
    std::memset(pressed_, 0, sizeof pressed_);
    pressedButtons_ = 0;
    return 0;
}

// The icon file given, or icon.png beside the program.
void SdlBackend::setIcon(const std::string& file) {
    std::string path = file;
    if (path.empty()) {
        char* base = SDL_GetBasePath();
        if (!base) return;
        path = std::string(base) + "icon.png";
        SDL_free(base);
    }
    Pixels icon;
    if (!readImageFile(path, icon)) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32, icon.width * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
}

void SdlBackend::shutdown() {
    if (!running_) {
        lock_.release();
        return;
    }
    audio_.close();
    gamepads_.close();
    gl_.clear();
    if (context_) {
        renderer_.shutdown();
        SDL_GL_DeleteContext(context_);
    }
    decoder_.reset();
    context_ = nullptr;
    text_.close();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    IMG_Quit();
    if (sdlStarted_) SDL_Quit();
    sdlStarted_ = false;
    backendRunning = false;
    running_ = false;
    lock_.release();
}

bool SdlBackend::active() const {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) return false;
    // A window that never had the focus (no window manager, off-screen) counts as active.
    return !hadFocus_ || hasFocus_;
}

void SdlBackend::toggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlBackend::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            closed_ = true;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            hadFocus_ = hasFocus_ = true;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            hasFocus_ = false;
            std::memset(keys_, 0, sizeof keys_); // their key-up events go elsewhere
            std::memset(pressed_, 0, sizeof pressed_);
            gamepads_.releaseAll();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            renderer_.windowChanged(); // its picture must be shown again
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Scancode sc = e.key.keysym.scancode;
        const bool down = e.type == SDL_KEYDOWN;
        // F11 and Alt+Enter switch full screen and are kept from the game.
        const bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
        if (sc == SDL_SCANCODE_F11 || (down && enter && (e.key.keysym.mod & KMOD_ALT))) {
            if (down && !e.key.repeat) toggleFullscreen();
            break;
        }
        if (int code = sdl::setOneScanCode(sc)) {
            keys_[code] = down ? 1 : 0;
            if (down) pressed_[code] = 1;
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        pressedButtons_ |= mouseButtonBit(e.button.button);
        break;
    default:
        gamepads_.handle(e, pressed_, active());
        break;
    }
}

int SdlBackend::processMessages() {
    if (!running_) return -1;
    renderer_.finishPresent();
    std::memset(pressed_, 0, sizeof pressed_);
    pressedButtons_ = 0;
    inactiveMs_ = 0;
    const Uint64 entered = SDL_GetTicks64();
    while (true) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        if (closed_) return -1;
        if (active()) return 0;
        SDL_Delay(1); // the game stands still while the window is inactive
        inactiveMs_ = static_cast<int>(std::min<Uint64>(SDL_GetTicks64() - entered, INT32_MAX));
    }
}

void SdlBackend::drawableSize(int& width, int& height) {
    width = height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
}

int SdlBackend::useBackBuffer() {
    if (!running_) return -1;
    int w, h;
    drawableSize(w, h);
    renderer_.useBackBuffer(w, h);
    return 0;
}

int SdlBackend::clear() {
    if (!running_) return -1;
    int w, h;
    drawableSize(w, h);
    renderer_.clear(w, h);
    return 0;
}

int SdlBackend::present() {
    if (!running_) return -1;
    int w, h;
    drawableSize(w, h);
    renderer_.present(w, h); // the swap follows with the next step
    return 0;
}

void SdlBackend::waitFrameEnd(int startMs, int periodMs) {
    if (running_) renderer_.finishPresent();
    sleepUntilElapsed(startMs, periodMs);
}

// ---- Input and time -------------------------------------------------------------------

void SdlBackend::readMouse(int* x, int* y) {
    int sx = 0, sy = 0;
    if (running_) {
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetMouseState(&wx, &wy);
        SDL_GetWindowSize(window_, &ww, &wh);
        windowToScreen(wx, wy, ww, wh, sx, sy);
    }
    if (x) *x = sx;
    if (y) *y = sy;
}

int SdlBackend::readMouseButtons() {
    if (!running_) return 0;
    const Uint32 state = SDL_GetMouseState(nullptr, nullptr);
    const int held = (state & SDL_BUTTON_LMASK ? 1 : 0) | (state & SDL_BUTTON_RMASK ? 2 : 0) |
                     (state & SDL_BUTTON_MMASK ? 4 : 0);
    return held | pressedButtons_;
}

int SdlBackend::clockMs() { return monotonicClockMs(); }

// ---- Loading -------------------------------------------------------------------------------

// Decoded on another core (or when first drawn, if that comes first).
GlAssets::Pixels SdlBackend::decodeLater(std::vector<unsigned char> bytes) {
    std::shared_ptr<sdl::ImageDecoder::Job> job = decoder_->decode(std::move(bytes));
    return [job](Pixels& out) { return job->take(out); };
}

int SdlBackend::loadMusic(const char* path) {
    return loadMusicAsset(assets_, path, [&](const std::string& name, std::span<const unsigned char> midi) {
        return audio_.loadMusic(name, midi);
    });
}

int SdlBackend::loadSound(const char* path, int buffers) {
    return loadSoundAsset(assets_, path,
                          [&](std::span<const unsigned char> wav) { return audio_.loadSound(wav, buffers); });
}

} // namespace

std::unique_ptr<Backend> createSdlBackend() { return std::make_unique<SdlBackend>(); }

} // namespace kit
