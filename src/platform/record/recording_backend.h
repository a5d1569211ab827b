// Recording and playing back a run at the backend: a recorder that passes
// every operation on to the real backend and writes down what the input and
// clock calls returned, and a player that answers those calls from a
// recording and passes the rest (drawing, loading, sound) on.
#pragma once

#include "backend.h"
#include "recording_file.h"

#include <array>
#include <functional>
#include <string>

namespace kit {

// Passes every operation on to another backend.
class ForwardingBackend : public Backend {
public:
    explicit ForwardingBackend(Backend& inner) : inner_(inner) {}

    int start(const StartOptions& options) override; // then `started`
    void shutdown() override; // writes the final picture first, when asked for
    int processMessages() override { return inner_.processMessages(); }
    int useBackBuffer() override { return inner_.useBackBuffer(); }
    int clear() override { return inner_.clear(); }
    int present() override; // with a final picture asked for, the renderer keeps every picture shown
    void waitFrameEnd(int startMs, int periodMs) override { inner_.waitFrameEnd(startMs, periodMs); }
    int lastInactiveMs() override { return inner_.lastInactiveMs(); }

    void readKeys(unsigned char keys[256]) override { inner_.readKeys(keys); }
    int isKeyDown(int scanCode) override { return inner_.isKeyDown(scanCode); }
    void readMouse(int* x, int* y) override { inner_.readMouse(x, y); }
    int readMouseButtons() override { return inner_.readMouseButtons(); }
    int clockMs() override { return inner_.clockMs(); }

    void drawBox(int x1, int y1, int x2, int y2, int color, bool fill) override {
        inner_.drawBox(x1, y1, x2, y2, color, fill);
    }
    void drawImage(int x, int y, int image, bool transparent) override { inner_.drawImage(x, y, image, transparent); }
    void setBlend(int mode, int value) override { inner_.setBlend(mode, value); }
    void drawText(int x, int y, int color, const char* utf8) override { inner_.drawText(x, y, color, utf8); }

    int loadImage(const char* path) override { return inner_.loadImage(path); }
    int cutImage(int image, int x, int y, int width, int height) override {
        return inner_.cutImage(image, x, y, width, height);
    }
    int loadMusic(const char* path) override { return inner_.loadMusic(path); }
    int loadSound(const char* path, int buffers) override { return inner_.loadSound(path, buffers); }
    int loadModel(const char* path) override { return inner_.loadModel(path); }
    int duplicateModel(int model) override { return inner_.duplicateModel(model); }

    void playMusic(int music) override { inner_.playMusic(music); }
    void stopMusic(int music) override { inner_.stopMusic(music); }
    void playSound(int sound) override { inner_.playSound(sound); }

    int drawModel(int model, int frame) override { return inner_.drawModel(model, frame); }
    void setModelPosition(int model, float x, float y, float z) override { inner_.setModelPosition(model, x, y, z); }
    void setModelScale(int model, float x, float y, float z) override { inner_.setModelScale(model, x, y, z); }
    void setModelRotation(int model, float x, float y, float z) override { inner_.setModelRotation(model, x, y, z); }
    void setCamera(float x, float y, float z, float vertical, float horizontal, float twist) override {
        inner_.setCamera(x, y, z, vertical, horizontal, twist);
    }
    void setLightDirection(float x, float y, float z) override { inner_.setLightDirection(x, y, z); }

    int saveScreenshot(const char* pngPath) override { return inner_.saveScreenshot(pngPath); }

    std::string finalPicture; // where shutdown writes the last picture shown, as a PNG ("" none)
    // Called once the backend has started, the one-copy lock held: opens
    // what the run writes. False ends the start (the backend shut down
    // again, -1). None: nothing to open.
    std::function<bool()> started;

protected:
    Backend& inner_;

private:
    bool picturesKept_ = false;
};

// Records a run as it plays: every frame's inputs go to the writer, and the
// game gets exactly what was written (keys and answers as 0 or 1).
class RecordingBackend : public ForwardingBackend {
public:
    RecordingBackend(Backend& inner, RecordingWriter& writer) : ForwardingBackend(inner), writer_(writer) {}

    void shutdown() override;
    int processMessages() override;
    void readKeys(unsigned char keys[256]) override;
    int isKeyDown(int scanCode) override;
    void readMouse(int* x, int* y) override;
    int readMouseButtons() override;
    int clockMs() override;

private:
    RecordingWriter& writer_;
};

// Plays a recording: the input and clock calls are answered from it, frame by
// frame; when it ends (or stops where it is damaged) the window is reported
// closed. As a viewer, it also runs the window: it keeps to the recorded pace,
// ends on the viewer's Esc or close, and Tab switches fast playback.
class PlaybackBackend : public ForwardingBackend {
public:
    PlaybackBackend(Backend& inner, RecordingReader& reader, bool viewer);

    int processMessages() override;
    void waitFrameEnd(int startMs, int periodMs) override;
    int lastInactiveMs() override { return 0; }
    void readKeys(unsigned char keys[256]) override;
    int isKeyDown(int scanCode) override;
    void readMouse(int* x, int* y) override;
    int readMouseButtons() override;
    int clockMs() override;

    long long framesPlayed() const { return frame_; }
    // The first frame that asked for other input than was recorded, 0 when none did.
    long long divergedAt() const { return divergedAt_; }
    bool endedEarly() const { return endedEarly_; }
    bool fast() const { return fast_; }

private:
    // Whether the game took exactly what the frame holds.
    bool frameUsedUp() const;
    void diverged();
    bool viewerWantsOut();
    void pace();

    RecordingReader& reader_;
    bool viewer_;
    RecordedFrame current_;
    bool haveFrame_ = false;
    long long frame_ = 0; // the frame being played; 0 during start-up
    std::size_t clocks_ = 0, keys_ = 0, answers_ = 0, mice_ = 0, buttons_ = 0;
    int lastClock_ = 0;
    std::array<unsigned char, 256> lastKeys_{};
    std::array<int, 2> lastMouse_{};
    int lastButtons_ = 0;
    long long divergedAt_ = 0;
    bool endedEarly_ = false;
    // Pacing: the wall clock at which the recorded clock stood at clockAnchor_.
    bool anchored_ = false;
    long long wallAnchor_ = 0, clockAnchor_ = 0;
    bool fast_ = false, tabWasDown_ = false;
};

} // namespace kit
