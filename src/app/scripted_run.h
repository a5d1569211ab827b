// A run of the game on a replay script: the scripted player stands in the
// headless kit's place (virtual clock, input from the script) in front of an
// optional drawing backend. miruteka-replay and the browser's runner use it.
#pragma once

#include "frame_body.h"
#include "headless_backend.h"
#include "replay_script.h"

#include <functional>
#include <set>

struct GameState;

struct ScriptedRunOptions {
    long long clock = 3600000; // the clock at start; each frame wait adds exactly the frame's period
    long long frames = -1;     // close the window after this frame (-1: when the script closes it)
    std::function<void(long long frame)> shot; // called after a frame marked `shot` was presented
};

// The scripted player: at the start of each frame it marks the trace and
// applies the script's commands to the headless kit's input; after the
// frame is presented it takes the frame's shot; it closes the window when told.
class ScriptedBackend : public kit::HeadlessBackend {
public:
    ScriptedBackend(kit::Backend* renderer, ScriptedRunOptions options, ReplayScript script);

    int processMessages() override;

    // The hooks of the frame loop.
    FrameHooks hooks(const GameState& game);

    long long framesRun() const { return frame_; }

private:
    void beginFrame(const GameState& game);
    void takeShot();
    void applyCommands();

    ScriptedRunOptions options_;
    ReplayScript script_;
    long long frame_ = 0;
    long long closeAfterFrame_ = -1;
    std::set<int> tapped_;
    bool clickHeld_ = false;
    bool shotThisFrame_ = false;
};
