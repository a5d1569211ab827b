/*
 * Runs the kit's window, drawing, loading, sound and input in a browser page, on one WebGL 2
 * canvas. start() makes the context, sets up the renderer and registers the event callbacks;
 * shutdown() undoes this in reverse dependency order. The callbacks write the key, button, touch
 * and pointer fields, and processMessages() turns the presses gathered since its last call into
 * what the game reads for one frame. Nothing here blocks: waitFrameEnd() only records a deadline
 * for the caller to schedule by. Loaded pictures and models are named by their index in images_
 * and models_.
 */
#include "web_backend.h"

#include "gl_api.h"
#include "gl_renderer.h"
#include "image_decoder.h"
#include "midi_check.h"
#include "mqo.h"
#include "report.h"
#include "sdl_png.h"
#include "sdl_util.h"
#include "web_audio.h"
#include "web_keys.h"
#include "web_text.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {

namespace {

constexpr const char* kCanvas = "#canvas";

// clang-format off
EM_JS(void, pagePresented, (), { if (Module.page) Module.page.presented(); });
// clang-format on

// The kit's bit of a mouse button (DOM 0 left, 1 middle, 2 right).
int mouseButtonBit(unsigned short button) { return button == 0 ? 1 : button == 2 ? 2 : button == 1 ? 4 : 0; }

// While running, the browser's callbacks hold this object's address, so it must stay where it is
// until shutdown() has removed them.
class WebBackendImpl final : public WebBackend {
public:
    // Does nothing more if shutdown() was already called, since that returns early when not
    // running.
    ~WebBackendImpl() override { shutdown(); }

    // Fractional milliseconds on webNowMs's clock. It is 0, a time already past, from start()
    // until the first waitFrameEnd(), and it stays readable after shutdown().
    double frameDeadlineMs() const override { return deadline_; }
    long long framesPresented() const override { return presentedFrames_; }

    // ---- Window and frame
    int start(const StartOptions& options) override;
    void shutdown() override;
    int processMessages() override;
    int useBackBuffer() override {
        if (!running_) return -1;
        renderer_.useBackBuffer(sdl::kScreenWidth, sdl::kScreenHeight);
        return 0;
    }
    int clear() override {
        if (!running_) return -1;
        renderer_.clear(sdl::kScreenWidth, sdl::kScreenHeight);
        return 0;
    }
    int present() override;
    void waitFrameEnd(int startMs, int periodMs) override;

    // ---- Input and time
    void readKeys(unsigned char keys[256]) override {
        // Held keys and this frame's taps are merged here, not in the callbacks, so a key released
        // before the read still counts for its one frame. Both arrays hold 0 or 1, and so does the
        // result.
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
    // Goes through long long because converting a double too large for int is undefined. The mask
    // keeps the result non-negative: it wraps to 0 after 2^31 ms, about 24.8 days. waitFrameEnd()
    // masks its own time the same way, so the two can be compared.
    int clockMs() override { return static_cast<int>(static_cast<long long>(webNowMs()) & 0x7FFFFFFF); }

    // ---- 2D
    void drawBox(int x1, int y1, int x2, int y2, int color, bool fill) override {
        if (running_) renderer_.drawBox(x1, y1, x2, y2, color, fill);
    }
    void drawImage(int x, int y, int image, bool transparent) override;
    void setBlend(int mode, int value) override {
        if (running_) renderer_.setBlend(mode, value);
    }
    void drawText(int x, int y, int color, const char* utf8) override {
        if (running_) renderer_.drawText(x, y, color, utf8);
    }

    // ---- Loading
    int loadImage(const char* path) override;
    int cutImage(int image, int x, int y, int width, int height) override;
    int loadMusic(const char* path) override;
    int loadSound(const char* path, int buffers) override;
    int loadModel(const char* path) override;
    int duplicateModel(int model) override;

    // ---- Playing
    void playMusic(int music) override { audio_.playMusic(music); }
    void stopMusic(int) override { audio_.stopMusic(); }
    void playSound(int sound) override { audio_.playSound(sound); }

    // ---- 3D
    int drawModel(int model, int frame) override;
    void setModelPosition(int model, float x, float y, float z) override {
        // The comma puts both assignments under the one if, so an unknown id changes nothing.
        // There is no running_ test because models_ is empty outside a run and model() then
        // returns null.
        if (GlModelInstance* m = this->model(model)) m->position = {x, y, z}, m->dirty = true;
    }
    void setModelScale(int model, float x, float y, float z) override {
        if (GlModelInstance* m = this->model(model)) m->scale = {x, y, z}, m->dirty = true;
    }
    void setModelRotation(int model, float x, float y, float z) override {
        if (GlModelInstance* m = this->model(model)) m->rotation = {x, y, z}, m->dirty = true;
    }
    void setCamera(float x, float y, float z, float vertical, float horizontal, float twist) override;
    void setLightDirection(float x, float y, float z) override {
        if (running_) renderer_.setLightDirection(x, y, z);
    }

    int saveScreenshot(const char* pngPath) override;

private:
    // A view of a rectangle in a texture. A loaded picture covers its whole texture; a tile from
    // cutImage() keeps the full textureWidth and textureHeight, as drawImage() passes them on
    // beside the smaller part.
    struct Image {
        std::shared_ptr<LazyTexture> texture; // shared by the tiles cut from one image
        int x = 0, y = 0, width = 0, height = 0; // the part of the texture drawn
        int textureWidth = 0, textureHeight = 0;
    };

    // The one range check for model ids: a negative or too large id gives null, which each caller
    // must test.
    GlModelInstance* model(int id) {
        return id >= 0 && id < static_cast<int>(models_.size()) ? &models_[static_cast<std::size_t>(id)] : nullptr;
    }
    std::shared_ptr<LazyTexture> decodeWhenDrawn(std::vector<unsigned char> bytes, bool forModel, const char* path);
    std::shared_ptr<LazyTexture> modelTexture(const std::string& path);
    void listen(bool on);
    void releaseAll();
    void pointAt(double targetX, double targetY);

    // Static because the browser API takes plain function pointers; the object comes back through
    // self, as registered in listen().
    static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* self);
    static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self);
    static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* self);
    static EM_BOOL onBlur(int type, const EmscriptenFocusEvent* e, void* self);

    bool running_ = false;
    archive::AssetFileTable* assets_ = nullptr;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    // Declared before renderer_, which is given its address in start(). Members are destroyed in
    // reverse order, so the text source outlives the renderer.
    web::WebText text_;
    GlRenderer renderer_;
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

    std::vector<Image> images_;
    // A deque, since adding at its end leaves pointers to the existing models valid, which a
    // vector would not promise.
    std::deque<GlModelInstance> models_;
    // By path, so models naming the same file share one texture. A null entry records a file that
    // could not be read.
    std::unordered_map<std::string, std::shared_ptr<LazyTexture>> modelTextures_;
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
    // Sets the size of the canvas's pixel buffer, not its size on the page. The two may differ,
    // which is why pointAt() scales.
    emscripten_set_canvas_element_size(kCanvas, sdl::kScreenWidth, sdl::kScreenHeight);
    context_ = emscripten_webgl_create_context(kCanvas, &attributes);
    // The order matters: GL functions can be loaded and used only once the context is current, and
    // || stops at the first step that fails.
    if (context_ <= 0 || emscripten_webgl_make_context_current(context_) != EMSCRIPTEN_RESULT_SUCCESS ||
        !loadGl(nullptr)) {
        reportProblem("start", "cannot draw with WebGL 2 in this browser");
        context_ = 0;
        return -1;
    }
    // Set before the renderer is ready so that the shutdown() below, if init fails, does not
    // return early and leave the context behind.
    running_ = true;
    assets_ = options.assets;
    GlRenderer::Window window;
    window.hasDepth = true;
    window.swapWaitsForRetrace = true; // the browser shows the canvas when the turn ends
    if (!renderer_.init(&text_, std::move(window))) {
        reportProblem("start", "cannot set up drawing with WebGL 2");
        shutdown();
        return -1;
    }
    // Clears input left from an earlier run, so a key held when that one stopped does not read as
    // down in this one.
    std::memset(keys_, 0, sizeof keys_);
    std::memset(pending_, 0, sizeof pending_);
    std::memset(pressed_, 0, sizeof pressed_);
    buttons_ = pendingButtons_ = pressedButtons_ = 0;
    touchId_ = -1;
    deadline_ = 0;
    presentedFrames_ = 0;
    listen(true);
    return 0;
}

void WebBackendImpl::shutdown() {
    if (!running_) return;
    // The callbacks go first, so no event reaches the object while it is being taken apart.
    listen(false);
    audio_.close();
    // Pictures and models go before the renderer, and the renderer before the context, because GL
    // objects can be deleted only while their context is current.
    images_.clear();
    models_.clear();
    modelTextures_.clear();
    renderer_.shutdown();
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(context_);
    context_ = 0;
    running_ = false;
}

void WebBackendImpl::listen(bool on) {
    // Passing null for a callback removes it, so the same list serves both ways and the targets
    // cannot drift apart. Each call needs the same target on and off.
    void* self = on ? this : nullptr;
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, self, EM_TRUE, on ? &onKey : nullptr);
    emscripten_set_keyup_callback(window, self, EM_TRUE, on ? &onKey : nullptr);
    emscripten_set_mousedown_callback(kCanvas, self, EM_TRUE, on ? &onMouse : nullptr);
    // On the window, unlike mousedown: a button pressed on the canvas and let go outside it must
    // still be seen as released.
    emscripten_set_mouseup_callback(window, self, EM_TRUE, on ? &onMouse : nullptr);
    emscripten_set_mousemove_callback(kCanvas, self, EM_TRUE, on ? &onMouse : nullptr);
    emscripten_set_touchstart_callback(kCanvas, self, EM_TRUE, on ? &onTouch : nullptr);
    emscripten_set_touchmove_callback(kCanvas, self, EM_TRUE, on ? &onTouch : nullptr);
    emscripten_set_touchend_callback(kCanvas, self, EM_TRUE, on ? &onTouch : nullptr);
    emscripten_set_touchcancel_callback(kCanvas, self, EM_TRUE, on ? &onTouch : nullptr);
    emscripten_set_blur_callback(window, self, EM_TRUE, on ? &onBlur : nullptr);
}

// Only the held state goes. pending_ and pressed_ stay, so a tap made just before the focus was
// lost still reads as down for its frame.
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
    // Alt's own keydown arrives with altKey set, so its two codes, 0x38 and 0xB8, are let through.
    // EM_FALSE leaves the event to the browser.
    if (functionKey || e->ctrlKey || e->metaKey || (e->altKey && code != 0x38 && code != 0xB8)) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    b->keys_[code] = down ? 1 : 0;
    // A keyup leaves pending_ alone. With down and up between two processMessages() calls, keys_
    // is back at 0 but pending_ is 1; the next call moves it to pressed_, and the one after clears
    // it.
    if (down) b->pending_[code] = 1;
    return EM_TRUE; // arrows and Space never scroll the page
}

// Turns a point in the canvas's page pixels into a game pixel, allowing for the empty bars around
// a 4:3 picture.
void WebBackendImpl::pointAt(double targetX, double targetY) {
    double width = 0, height = 0;
    emscripten_get_element_css_size(kCanvas, &width, &height);
    // A canvas with no size on the page, such as a hidden one, would lead to a division by zero
    // below; the last position is kept.
    if (width <= 0 || height <= 0) return;
    // The picture fills the canvas, or its largest 4:3 part, centred.
    double fitW = width, fitH = height;
    // At 1600x900, 4800 > 3600, so fitW is 1200 with a 200-pixel bar on each side. At 900x1600 the
    // other branch gives fitH 675.
    if (width * 3 > height * 4) fitW = height * 4 / 3;
    else fitH = width * 3 / 4;
    // With those 200-pixel bars, targetX 800 gives (800 - 200) / 1200, half the screen width. A
    // point in the left bar comes out negative and is clamped to 0.
    const double x = (targetX - (width - fitW) / 2) * sdl::kScreenWidth / fitW;
    const double y = (targetY - (height - fitH) / 2) * sdl::kScreenHeight / fitH;
    mouseX_ = std::clamp(static_cast<int>(std::floor(x)), 0, sdl::kScreenWidth - 1);
    mouseY_ = std::clamp(static_cast<int>(std::floor(y)), 0, sdl::kScreenHeight - 1);
}

EM_BOOL WebBackendImpl::onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto* b = static_cast<WebBackendImpl*>(self);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        b->pointAt(e->targetX, e->targetY);
        return EM_FALSE;
    }
    const int bit = mouseButtonBit(e->button);
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        // The position is taken before the button, so a click is read where it was made even if no
        // move event came first.
        b->pointAt(e->targetX, e->targetY);
        b->buttons_ |= bit;
        b->pendingButtons_ |= bit;
        return EM_TRUE;
    }
    // pendingButtons_ is left set, so a click shorter than a frame still counts, as with keys. The
    // position stays that of the last press or move.
    b->buttons_ &= ~bit;
    return EM_FALSE;
}

EM_BOOL WebBackendImpl::onTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto* b = static_cast<WebBackendImpl*>(self);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        // The list also holds fingers that did not change in this event; they have nothing new to
        // say.
        if (!t.isChanged) continue;
        // The first finger down takes the role and keeps it until it lifts or is cancelled. Others
        // that land meanwhile match neither branch and are ignored.
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART && b->touchId_ < 0) {
            b->touchId_ = static_cast<int>(t.identifier);
            b->pointAt(t.targetX, t.targetY);
            b->buttons_ |= 1;
            b->pendingButtons_ |= 1;
        } else if (static_cast<int>(t.identifier) == b->touchId_) {
            b->pointAt(t.targetX, t.targetY);
            if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
                b->buttons_ &= ~1;
                // Frees the role for the next touchstart. A finger already resting on the canvas
                // does not take it over.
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

// Call once per frame, before reading input: a second call in the same frame would replace
// pressed_ with an empty pending_ and lose the taps.
int WebBackendImpl::processMessages() {
    if (!running_) return -1;
    renderer_.finishPresent();
    std::memcpy(pressed_, pending_, sizeof pressed_);
    std::memset(pending_, 0, sizeof pending_);
    pressedButtons_ = pendingButtons_;
    pendingButtons_ = 0;
    return 0;
}

int WebBackendImpl::present() {
    if (!running_) return -1;
    renderer_.present(sdl::kScreenWidth, sdl::kScreenHeight); // the browser shows it when the turn ends
    ++presentedFrames_;
    pagePresented();
    return 0;
}

// Returns at once, because blocking would stop the page. The deadline starts from the unmasked
// time with its fraction: at 5000.4 with 12 ms remaining it is 5012.4.
void WebBackendImpl::waitFrameEnd(int startMs, int periodMs) {
    if (running_) renderer_.finishPresent();
    const double now = webNowMs();
    const int nowMs = static_cast<int>(static_cast<long long>(now) & 0x7FFFFFFF);
    deadline_ = now + sdl::frameWaitRemaining(nowMs, startMs, periodMs);
}

// ---- 2D and loading ---------------------------------------------------------------------

void WebBackendImpl::drawImage(int x, int y, int image, bool transparent) {
    if (!running_ || image < 0 || image >= static_cast<int>(images_.size())) return;
    const Image& i = images_[static_cast<std::size_t>(image)];
    renderer_.drawImage(x, y, *i.texture, i.textureWidth, i.textureHeight, i.x, i.y, i.width, i.height, transparent);
}

// A texture whose pixels are decoded when it is first drawn: a start loads
// every picture, a frame draws few.
std::shared_ptr<LazyTexture> WebBackendImpl::decodeWhenDrawn(std::vector<unsigned char> bytes, bool forModel,
                                                             const char* path) {
    auto texture = std::make_shared<LazyTexture>();
    texture->forModel = forModel;
    // The bytes move into the function and the path is copied into a string, since the decoding
    // may run long after the caller's pointer is gone. A picture that turns out to be broken is
    // therefore reported when decoded, not at load.
    texture->pixels = [bytes = std::move(bytes), name = std::string(path)](sdl::Pixels& out) {
        if (sdl::decodeImage(bytes, out)) return true;
        reportAssetProblem(name.c_str(), kNotAnImage);
        return false;
    };
    return texture;
}

int WebBackendImpl::loadImage(const char* path) {
    if (!running_ || !path) return -1;
    std::vector<unsigned char> bytes;
    if (!readAsset(assets_, path, bytes)) return -1;
    Image image;
    int width = 0, height = 0;
    // The header alone gives the size the game needs now. If it cannot be read, the picture is
    // decoded here instead, with bytes still intact because they move only in the first branch.
    if (sdl::checkImageHeader(bytes, width, height)) {
        image.texture = decodeWhenDrawn(std::move(bytes), false, path);
    } else {
        sdl::Pixels pixels;
        if (!sdl::decodeImage(bytes, pixels)) {
            reportAssetProblem(path, kNotAnImage);
            return -1;
        }
        width = pixels.width;
        height = pixels.height;
        image.texture = std::make_shared<LazyTexture>();
        // The pixels sit behind a shared_ptr because std::function needs something copyable and a
        // non-mutable lambda could not move out of a plain captured value. They are handed over,
        // not copied, so this source yields them once.
        image.texture->pixels = [p = std::make_shared<sdl::Pixels>(std::move(pixels))](sdl::Pixels& out) {
            out = std::move(*p);
            return true;
        };
    }
    // Checked before the push, so a refused picture uses up no id.
    if (width > renderer_.maxTextureSize() || height > renderer_.maxTextureSize()) {
        reportAssetProblem(path, "the picture could not be made a texture");
        return -1;
    }
    image.textureWidth = image.width = width;
    image.textureHeight = image.height = height;
    images_.push_back(std::move(image));
    return static_cast<int>(images_.size()) - 1;
}

int WebBackendImpl::cutImage(int image, int x, int y, int width, int height) {
    if (image < 0 || image >= static_cast<int>(images_.size())) return -1;
    const Image& from = images_[static_cast<std::size_t>(image)];
    // Written as x > from.width - width because x + width could overflow. For a tile 32 wide from
    // a picture 64 wide, x may be 0 to 32.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > from.width - width || y > from.height - height) return -1;
    // A copy that shares the texture. It must not stay a reference, as push_back may move the
    // vector's contents and leave from dangling.
    Image tile = from;
    // Offsets add up, so tiles can be cut from tiles: (8, 4) inside a tile at (32, 0) lies at (40,
    // 4) in the texture.
    tile.x = from.x + x;
    tile.y = from.y + y;
    tile.width = width;
    tile.height = height;
    images_.push_back(tile);
    return static_cast<int>(images_.size()) - 1;
}

int WebBackendImpl::loadMusic(const char* path) {
    std::vector<unsigned char> bytes;
    if (!path || !readAsset(assets_, path, bytes)) return -1;
    if (const std::string fault = sdl::midiFault(bytes); !fault.empty()) {
        reportAssetProblem(path, std::string(kNotMidi) + " (" + fault + ")");
        return -1;
    }
    // The bytes were read only to check them; the audio side is given the path.
    return audio_.loadMusic(path);
}

int WebBackendImpl::loadSound(const char* path, int buffers) {
    std::vector<unsigned char> bytes;
    if (!path || !readAsset(assets_, path, bytes)) return -1;
    const int id = audio_.loadSound(bytes, buffers);
    if (id < 0) reportAssetProblem(path, kNotWav);
    return id;
}

// ---- 3D ---------------------------------------------------------------------------------------

std::shared_ptr<LazyTexture> WebBackendImpl::modelTexture(const std::string& path) {
    auto it = modelTextures_.find(path);
    if (it != modelTextures_.end()) return it->second;
    std::vector<unsigned char> bytes;
    std::shared_ptr<LazyTexture> texture =
        readAsset(assets_, path.c_str(), bytes) ? decodeWhenDrawn(std::move(bytes), true, path.c_str()) : nullptr;
    // A failure is stored too, so a file that many materials name but cannot be read is tried once
    // per run.
    modelTextures_.emplace(path, texture);
    return texture;
}

int WebBackendImpl::loadModel(const char* path) {
    if (!running_ || !path) return -1;
    std::vector<unsigned char> bytes;
    if (!readAsset(assets_, path, bytes)) return -1;
    std::optional<mqo::Model> parsed = mqo::parseModel(bytes);
    if (!parsed) {
        reportAssetProblem(path, kNotModel);
        return -1;
    }
    std::vector<std::shared_ptr<LazyTexture>> textures;
    for (const mqo::Material& m : parsed->materials) {
        const std::string texture = mqo::texturePath(path, m.texture);
        // One entry per material, null where there is no texture, so the list keeps the same
        // indices as the materials.
        textures.push_back(texture.empty() ? nullptr : modelTexture(texture));
    }
    GlModelInstance instance;
    instance.data = renderer_.createModel(*parsed, textures);
    if (!instance.data) {
        reportAssetProblem(path, "its triangles could not be made");
        return -1;
    }
    models_.push_back(std::move(instance));
    return static_cast<int>(models_.size()) - 1;
}

int WebBackendImpl::duplicateModel(int id) {
    GlModelInstance* from = model(id);
    if (!from) return -1;
    GlModelInstance copy;
    // Shares the geometry and leaves position, scale and rotation at their defaults; the
    // original's placement is not copied.
    copy.data = from->data;
    models_.push_back(std::move(copy));
    return static_cast<int>(models_.size()) - 1;
}

int WebBackendImpl::drawModel(int id, int frame) {
    GlModelInstance* m = model(id);
    // -1 is accepted as well as real frame numbers: a model with 3 frames takes -1 to 2, one with
    // none takes only -1.
    if (!m || frame < -1 || (frame >= 0 && frame >= static_cast<int>(m->data->frames.size()))) return -1;
    renderer_.drawModel(*m, frame);
    return 0;
}

void WebBackendImpl::setCamera(float x, float y, float z, float vertical, float horizontal, float twist) {
    if (!running_) return;
    math::Camera camera;
    camera.position = {x, y, z};
    camera.vertical = vertical;
    camera.horizontal = horizontal;
    camera.twist = twist;
    renderer_.setCamera(camera);
}

int WebBackendImpl::saveScreenshot(const char* pngPath) {
    sdl::Pixels pixels;
    // The tests run in this order so that the renderer is asked for pixels only during a run and
    // with somewhere to write them.
    if (!running_ || !pngPath || !renderer_.readPresented(pixels)) return -1;
    return sdl::writePng(pngPath, pixels, false) ? 0 : -1;
}

} // namespace

// The same clock afterShown() subtracts from its deadline, so frameDeadlineMs() can be passed to
// it unchanged.
double webNowMs() { return emscripten_get_now(); }

// The object comes back not yet running: until start() succeeds, drawing does nothing and loading
// a picture or model returns -1.
std::unique_ptr<WebBackend> createWebBackend() { return std::make_unique<WebBackendImpl>(); }

} // namespace kit
