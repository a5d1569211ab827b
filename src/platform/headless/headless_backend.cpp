/*
 * Keeps the clock, keys, mouse and close flag in memory, so the answers for time, input and window
 * messages come from here even with a renderer set. Drawing, loading, sound and models go to the
 * renderer by its own ids; without one, drawing does nothing, and loads check the asset and then
 * hand out an id. start must run before those loads, since it brings the asset table they read
 * from. Images, cuts, music and sounds share one id counter, while a model's id is its index in
 * modelFrames_, whose entry drawModel checks a frame against.
 */
#include "headless_backend.h"

#include "clock31.h"
#include "lookup.h"
#include "mqo.h"
#include "report.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace kit {
namespace {

// The first bytes of an asset, as much as there is of them; false (and the
// reason told) when the file cannot be opened, so that a missing or foreign
// file fails to load here as it would in the real renderer.
bool readAssetHead(archive::AssetFileTable* assets, const char* path, unsigned char (&head)[16], std::size_t& n) {
    if (!assets) {
        std::vector<unsigned char> none;
        return readAsset(assets, path, none); // tells why
    }
    int file = assets->openAssetFile(path);
    if (!file) {
        reportAssetProblem(path, assets->lastOpenFailure());
        return false;
    }
    // A file shorter than 16 bytes gives a smaller n, which startsWith needs to keep to the bytes
    // really read.
    n = assets->readAssetFile(file, head, sizeof head);
    assets->closeAssetFile(file);
    return true;
}

// The length is tested first, so memcmp stays within the n valid bytes: "WAVE" at offset 8 needs
// 12 of them, and a 10-byte file answers false.
bool startsWith(const unsigned char* head, std::size_t n, std::size_t offset, std::string_view mark) {
    return offset + mark.size() <= n && std::memcmp(head + offset, mark.data(), mark.size()) == 0;
}

} // namespace

HeadlessBackend::HeadlessBackend(Backend* renderer, std::int64_t startClockMs)
    : renderer_(renderer), clock_(startClockMs) {}

void HeadlessBackend::setKey(int scanCode, bool down) {
    // Codes outside 0..255 are dropped; a key is stored as exactly 1 or 0, which isKeyDown and
    // readKeys hand out as it stands.
    if (scanCode >= 0 && scanCode < 256) keys_[scanCode] = down ? 1 : 0;
}
void HeadlessBackend::releaseAllKeys() { keys_.fill(0); }
void HeadlessBackend::setMouse(int x, int y) { mouseX_ = x, mouseY_ = y; }
void HeadlessBackend::setMouseButtons(int buttons) { buttons_ = buttons; }
// Nothing clears the flag again, so processMessages answers -1 from here on, even after a new
// start.
void HeadlessBackend::closeWindow() { closed_ = true; }
void HeadlessBackend::failStart(bool fail) { failStart_ = fail; }

int HeadlessBackend::start(const StartOptions& options) {
    // Tested before anything else, so a scripted failure leaves the asset table and the renderer
    // untouched.
    if (failStart_) return -1;
    assets_ = options.assets;
    if (renderer_) {
        // The renderer gets a copy with no lock folders and so takes no one-copy lock; the
        // caller's options stay as they were.
        StartOptions unlocked = options;
        unlocked.lockFolders.clear();
        if (renderer_->start(unlocked) != 0) return -1;
    }
    started_ = true;
    return 0;
}

void HeadlessBackend::shutdown() {
    // started_ is set only once the renderer's own start has succeeded, so a renderer that failed
    // to start, or was shut down already, is not shut down here.
    if (renderer_ && started_) renderer_->shutdown();
    started_ = false;
}

int HeadlessBackend::processMessages() { return closed_ ? -1 : 0; }
int HeadlessBackend::useBackBuffer() { return renderer_ ? renderer_->useBackBuffer() : 0; }
int HeadlessBackend::clear() { return renderer_ ? renderer_->clear() : 0; }
int HeadlessBackend::present() { return renderer_ ? renderer_->present() : 0; }

// The wait ends exactly when the period is over: the clock jumps to it.
void HeadlessBackend::waitFrameEnd(int startMs, int periodMs) {
    // With startMs 1000, a period of 16 and the clock at 1005, elapsed is 5 and the clock moves 11
    // on to 1016. A frame that is already late leaves the clock alone. clock_ itself is 64 bits
    // wide and is masked only for readings, so a wrap between start and now still gives the right
    // difference.
    std::int64_t elapsed = clockDifference(clockValue(clock_), startMs);
    if (elapsed < periodMs) clock_ += periodMs - elapsed;
}

void HeadlessBackend::readKeys(unsigned char keys[256]) { std::memcpy(keys, keys_.data(), 256); }
int HeadlessBackend::isKeyDown(int scanCode) { return scanCode >= 0 && scanCode < 256 ? keys_[scanCode] : 0; }
void HeadlessBackend::readMouse(int* x, int* y) { *x = mouseX_, *y = mouseY_; }
int HeadlessBackend::readMouseButtons() { return buttons_; }
int HeadlessBackend::clockMs() { return clockValue(clock_); }

void HeadlessBackend::drawBox(int x1, int y1, int x2, int y2, int color, bool fill) {
    if (renderer_) renderer_->drawBox(x1, y1, x2, y2, color, fill);
}
void HeadlessBackend::drawImage(int x, int y, int image, bool transparent) {
    if (renderer_) renderer_->drawImage(x, y, image, transparent);
}
void HeadlessBackend::setBlend(int mode, int value) {
    if (renderer_) renderer_->setBlend(mode, value);
}
void HeadlessBackend::drawText(int x, int y, int color, const char* utf8) {
    if (renderer_) renderer_->drawText(x, y, color, utf8);
}

int HeadlessBackend::loadImage(const char* path) {
    if (renderer_) return renderer_->loadImage(path);
    unsigned char head[16] = {};
    std::size_t n = 0;
    if (!readAssetHead(assets_, path, head, n)) return -1;
    // Only the leading signature of a PNG or JPEG is compared; the picture itself is not decoded.
    if (!startsWith(head, n, 0, "\x89PNG") && !startsWith(head, n, 0, "\xFF\xD8\xFF")) {
        reportAssetProblem(path, kNotAnImage);
        return -1;
    }
    return nextId_++;
}

int HeadlessBackend::cutImage(int image, int x, int y, int width, int height) {
    if (renderer_) return renderer_->cutImage(image, x, y, width, height);
    // The -1 of a failed load gives -1 again; otherwise the cut gets a fresh id of its own.
    return image >= 0 ? nextId_++ : -1;
}

int HeadlessBackend::loadMusic(const char* path) {
    if (renderer_) return renderer_->loadMusic(path);
    std::vector<unsigned char> bytes;
    // The bytes are dropped after the read: only whether the music can be had matters here.
    if (!readMusicAsset(assets_, path, bytes)) return -1;
    return nextId_++;
}

int HeadlessBackend::loadSound(const char* path, int buffers) {
    if (renderer_) return renderer_->loadSound(path, buffers);
    unsigned char head[16] = {};
    std::size_t n = 0;
    if (!readAssetHead(assets_, path, head, n)) return -1;
    // A WAV file opens with "RIFF", four bytes of size, then "WAVE" at offset 8, so both marks are
    // needed to tell it from other RIFF files.
    if (!startsWith(head, n, 0, "RIFF") || !startsWith(head, n, 8, "WAVE")) {
        reportAssetProblem(path, kNotWav);
        return -1;
    }
    return nextId_++;
}

int HeadlessBackend::loadModel(const char* path) {
    if (renderer_) return renderer_->loadModel(path);
    std::vector<unsigned char> bytes;
    if (!readAsset(assets_, path, bytes)) return -1;
    // Parsed whole, unlike images and sounds, because drawModel needs the number of frames.
    std::optional<mqo::Model> model = mqo::parseModel(bytes);
    if (!model) {
        reportAssetProblem(path, kNotModel);
        return -1;
    }
    modelFrames_.push_back(static_cast<int>(model->frameCount()));
    return static_cast<int>(modelFrames_.size()) - 1;
}

int HeadlessBackend::duplicateModel(int model) {
    if (renderer_) return renderer_->duplicateModel(model);
    if (model < 0 || model >= static_cast<int>(modelFrames_.size())) return -1;
    // The copy gets its own id but the same frame count, so frame checks answer alike for both.
    modelFrames_.push_back(modelFrames_[model]);
    return static_cast<int>(modelFrames_.size()) - 1;
}

void HeadlessBackend::playMusic(int music) {
    if (renderer_) renderer_->playMusic(music);
}
void HeadlessBackend::stopMusic(int music) {
    if (renderer_) renderer_->stopMusic(music);
}
void HeadlessBackend::playSound(int sound) {
    if (renderer_) renderer_->playSound(sound);
}

int HeadlessBackend::drawModel(int model, int frame) {
    if (renderer_) return renderer_->drawModel(model, frame);
    if (model < 0 || model >= static_cast<int>(modelFrames_.size())) return -1;
    // With 3 frames, 0 to 2 are accepted and 3 is refused; -1, the whole model, is below any count
    // and passes too.
    return frame < modelFrames_[model] ? 0 : -1;
}
void HeadlessBackend::setModelPosition(int model, float x, float y, float z) {
    if (renderer_) renderer_->setModelPosition(model, x, y, z);
}
void HeadlessBackend::setModelScale(int model, float x, float y, float z) {
    if (renderer_) renderer_->setModelScale(model, x, y, z);
}
void HeadlessBackend::setModelRotation(int model, float x, float y, float z) {
    if (renderer_) renderer_->setModelRotation(model, x, y, z);
}
void HeadlessBackend::setCamera(float x, float y, float z, float vertical, float horizontal, float twist) {
    if (renderer_) renderer_->setCamera(x, y, z, vertical, horizontal, twist);
}
void HeadlessBackend::setLightDirection(float x, float y, float z) {
    if (renderer_) renderer_->setLightDirection(x, y, z);
}

int HeadlessBackend::saveScreenshot(const char* pngPath) {
    return renderer_ ? renderer_->saveScreenshot(pngPath) : -1;
}

} // namespace kit
