// The program entry and its only loop: start the kit, load, read the save,
// then one frame after another until Esc or the window's close.
#pragma once

#include "frame_body.h"

struct GameState;

// Runs the game on `game` (a fresh state at program start). -1 when the kit
// or the draw target fails, 0 after every other end.
int runProgram(GameState& game, const FrameHooks& hooks = {});
