// A backend with a virtual clock and scripted input. On its own it draws
// nothing (the headless kit of the tests and of long replay runs); given a
// renderer, it passes drawing, loading and sound on to it and keeps only the
// clock, the input and the window messages to itself (the replay runner).
#pragma once

#include "backend.h"

#include <array>
#include <cstdint>
#include <vector>

namespace archive {
class AssetFileTable;
}

namespace kit {

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(Backend* renderer = nullptr, std::int64_t startClockMs = 3600000);

    // Scripted input.
    void setKey(int scanCode, bool down);
    void releaseAllKeys();
    void setMouse(int x, int y);
    void setMouseButtons(int buttons);
    void closeWindow();                 // the next processMessages reports the window closed
    void failStart(bool fail);          // start reports failure, as when another copy runs

    // The virtual clock: it moves only when told to, or by the frame wait.
    void setClock(std::int64_t ms) { clock_ = ms; }
    void advanceClock(std::int64_t ms) { clock_ += ms; }
    std::int64_t clock() const { return clock_; }
    bool started() const { return started_; }

    int start(const StartOptions& options) override;
    void shutdown() override;
    int processMessages() override;
    int useBackBuffer() override;
    int clear() override;
    int present() override;
    void waitFrameEnd(int startMs, int periodMs) override;

    void readKeys(unsigned char keys[256]) override;
    int isKeyDown(int scanCode) override;
    void readMouse(int* x, int* y) override;
    int readMouseButtons() override;
    int clockMs() override;

    void drawBox(int x1, int y1, int x2, int y2, int color, bool fill) override;
    void drawImage(int x, int y, int image, bool transparent) override;
    void setBlend(int mode, int value) override;
    void drawText(int x, int y, int color, const char* utf8) override;

    int loadImage(const char* path) override;
    int cutImage(int image, int x, int y, int width, int height) override;
    int loadMusic(const char* path) override;
    int loadSound(const char* path, int buffers) override;
    int loadModel(const char* path) override;
    int duplicateModel(int model) override;

    void playMusic(int music) override;
    void stopMusic(int music) override;
    void playSound(int sound) override;

    int drawModel(int model, int frame) override;
    void setModelPosition(int model, float x, float y, float z) override;
    void setModelScale(int model, float x, float y, float z) override;
    void setModelRotation(int model, float x, float y, float z) override;
    void setCamera(float x, float y, float z, float vertical, float horizontal, float twist) override;
    void setLightDirection(float x, float y, float z) override;

    int saveScreenshot(const char* pngPath) override;

private:
    Backend* renderer_;
    archive::AssetFileTable* assets_ = nullptr; // from the start options
    std::int64_t clock_;
    std::array<unsigned char, 256> keys_{};
    int mouseX_ = 0, mouseY_ = 0, buttons_ = 0;
    bool closed_ = false, failStart_ = false, started_ = false;
    int nextId_ = 0;
    std::vector<int> modelFrames_; // without a renderer: frames of each model id (copies share them)
};

} // namespace kit
