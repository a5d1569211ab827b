// The program entry and its only loop: start the kit, load, read the save,
// then one frame after another until Esc or the window's close.
#pragma once

#include "frame_body.h"

struct GameState;

// The loop in turns, for a host that must have control back between frames
// (the browser): start once, then step until it answers false.
class ProgramLoop {
public:
    // Starts the kit, sets the draw target, loads the assets and reads the
    // save. -1 when the kit or the draw target fails, 0 otherwise.
    int start(GameState& game);
    // One turn: the window's messages, then one frame. False once the loop
    // has ended (the window closed, Esc, or a screen that cannot be
    // cleared); the kit is shut down then, and later calls do nothing.
    bool step(GameState& game, const FrameHooks& hooks = {});

private:
    bool running_ = false;
};

// Runs the game on `game` (a fresh state at program start). -1 when the kit
// or the draw target fails, 0 after every other end.
int runProgram(GameState& game, const FrameHooks& hooks = {});
