// Everything one run of the game keeps: what the scenes share (the scene id,
// the key counters, the mouse, the frame stamp, the fade, the save record,
// the asset handles) and each scene's own state. The program owns one; a
// test makes a fresh one.
#pragma once

#include "concentration.h"
#include "forked_road.h"
#include "maze.h"
#include "pusher.h"
#include "shared.h"
#include "title.h"
#include "train.h"

struct GameState {
    Shared shared;
    TitleScene titleScene;
    SinkeiScene sinkeiScene;
    WakaremitiScene wakaremitiScene;
    MeiroScene meiroScene;
    DensyaScene densyaScene;
    PusherScene pusherScene;
};
