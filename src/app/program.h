// The program entry and its only loop: start the kit, load, read the save,
// then one frame after another until Esc or the window's close.
#pragma once

#include "frame_body.h"

struct GameState;

// Runs the game on `game` (a fresh state at program start). -1 when the kit
// or the draw target fails, 0 after every other end.
int runProgram(GameState& game, const FrameHooks& hooks = {});

// The same program in turns, for a caller that owns the loop (the browser):
// start does what runProgram does before its loop (-1 when the kit or the
// draw target fails), each step processes the messages and runs one frame;
// false once the run has ended and the kit is shut down.
class ProgramLoop {
public:
    int start(GameState& game);
    bool step(GameState& game, const FrameHooks& hooks = {});

private:
    bool running_ = false;
};
