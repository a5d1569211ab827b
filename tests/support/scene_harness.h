// Drives a scene frame by frame on the headless kit: scripted keys and
// mouse, a virtual clock that the frame wait moves by exactly 30 ms, and the
// trace of every kit call, with handles named after the catalogue.
#pragma once

#include "disk_files.h"
#include "frame_body.h"
#include "headless_backend.h"
#include "lookup.h"
#include "shared.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using SceneFn = std::function<void()>;

class SceneHarness {
public:
    // Resets the kit, makes a fresh shared state, loads the catalogue into it
    // from a folder of stand-in asset files (valid signatures, no pictures)
    // and makes a fresh temporary working directory with an empty dat/ folder,
    // where the save file is dat/Savedata.dat.
    SceneHarness();
    ~SceneHarness();
    SceneHarness(const SceneHarness&) = delete;
    SceneHarness& operator=(const SceneHarness&) = delete;

    kit::HeadlessBackend& kit() { return backend_; }
    Shared& shared() { return *shared_; } // what the scenes share: SceneId, keyHold, fadeAlpha, saveData, assets, ...

    void press(int scanCode) { backend_.setKey(scanCode, true); }   // held until released
    void release(int scanCode) { backend_.setKey(scanCode, false); }
    void tap(int scanCode, const SceneFn& scene);                          // down for one frame, then up
    void setMouse(int x, int y, int buttons) { backend_.setMouse(x, y); backend_.setMouseButtons(buttons); }

    // One frame as the game runs it (the same frame body): clear, key
    // counters, Esc, clock stamp, mouse, the scene, present, the 30 ms wait.
    // Keeps the frame's trace. False when Esc ended the frame.
    bool runFrame(const SceneFn& scene);
    void runFrames(int count, const SceneFn& scene);

    const std::vector<std::string>& lines() const { return lines_; } // the last frame's kit calls
    bool drew(const std::string& line) const;                        // an exact line of the last frame
    int count(const std::string& prefix) const;                      // lines of the last frame starting so
    int frameNumber() const { return frames_; }                      // frames run so far
    std::string workDir() const { return workDir_; }                 // the temporary working directory

private:
    kit::HeadlessBackend backend_;
    archive::AssetFileTable assets_{std::make_unique<archive::DiskFileSystem>()}; // the working directory
    std::unique_ptr<Shared> shared_ = std::make_unique<Shared>();
    std::vector<std::string> lines_;
    int frames_ = 0;
    std::string oldDir_;
    std::string workDir_;
};
