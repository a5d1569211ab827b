// What a kit backend implements. The kit front (kit.cpp) owns the handle
// table, the random generator and the call trace, and passes each operation
// on to the installed backend with the backend's own ids.
//
// Backends: the real one (SDL2 + OpenGL, sdl_backend.cpp), the headless one
// (headless_backend.h: virtual clock, scripted input, nothing drawn), the
// replay runner's, which puts scripted input and a virtual clock in front of
// either of them, and the recorder and player of recordings in front of
// either (recording_backend.h).
#pragma once

#include <string>
#include <vector>

namespace archive {
class AssetFileTable;
}

namespace kit {

// The game's own choices (caption, icon, window mode) over those the
// program's entry handed in (kit_control.h's EntryOptions).
struct StartOptions {
    std::string caption;    // window caption, UTF-8
    int iconResource = 0;   // 101 for the game's icon
    bool windowed = true;
    int scale = 1;          // the window opens at scale x 640 x 480
    std::string iconFile;   // the icon's PNG; empty: icon.png beside the program
    std::vector<std::string> lockFolders; // folders for the one-copy lock, the first that serves; none takes no lock
    std::string programCacheFolder; // where linked shader programs are kept between runs; "" keeps none
    archive::AssetFileTable* assets = nullptr; // every asset is read through it (not owned); null: none can be
};

class Backend {
public:
    virtual ~Backend() = default;

    // Window and frame.
    virtual int start(const StartOptions& options) = 0; // 0 ok, -1 failure
    virtual void shutdown() = 0;
    virtual int processMessages() = 0;                   // 0 go on, -1 end
    virtual int useBackBuffer() = 0;                     // 0 ok
    virtual int clear() = 0;                             // 0 ok
    virtual int present() = 0;                           // 0 ok
    virtual void waitFrameEnd(int startMs, int periodMs) = 0;
    // Milliseconds the latest processMessages stood still while the window was inactive.
    virtual int lastInactiveMs() { return 0; }

    // Input and time.
    virtual void readKeys(unsigned char keys[256]) = 0;
    virtual int isKeyDown(int scanCode) = 0;
    virtual void readMouse(int* x, int* y) = 0;
    virtual int readMouseButtons() = 0;
    virtual int clockMs() = 0; // any monotonic millisecond count; the front masks it to 31 bits

    // 2D drawing; image ids are the backend's own.
    virtual void drawBox(int x1, int y1, int x2, int y2, int color, bool fill) = 0;
    virtual void drawImage(int x, int y, int image, bool transparent) = 0;
    virtual void setBlend(int mode, int value) = 0;
    virtual void drawText(int x, int y, int color, const char* utf8) = 0;

    // Loading: backend ids, -1 on failure.
    virtual int loadImage(const char* path) = 0;
    virtual int cutImage(int image, int x, int y, int width, int height) = 0; // shares the pixels
    virtual int loadMusic(const char* path) = 0;
    virtual int loadSound(const char* path, int buffers) = 0;
    virtual int loadModel(const char* path) = 0;
    virtual int duplicateModel(int model) = 0;

    // Playing.
    virtual void playMusic(int music) = 0;
    virtual void stopMusic(int music) = 0;
    virtual void playSound(int sound) = 0;

    // 3D. frame -1 draws the whole model; 0 ok, -1 when the model or frame does not exist.
    virtual int drawModel(int model, int frame) = 0;
    virtual void setModelPosition(int model, float x, float y, float z) = 0;
    virtual void setModelScale(int model, float x, float y, float z) = 0;
    virtual void setModelRotation(int model, float x, float y, float z) = 0;
    virtual void setCamera(float x, float y, float z, float vertical, float horizontal, float twist) = 0;
    virtual void setLightDirection(float x, float y, float z) = 0;

    // Capture of the last presented 640 x 480 picture as PNG; -1 where nothing is drawn.
    virtual int saveScreenshot(const char* pngPath) { (void)pngPath; return -1; }
};

} // namespace kit
