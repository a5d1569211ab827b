// The first-person maze: one of three mazes chosen at random, walked cell
// by cell with Up/Down and turned by quarter turns with Left/Right; the goal
// cell shows the result banner for 3000 ms and the title returns.
#pragma once

#include "shared.h"

struct MeiroScene {
    int meiroState;    // 0 set-up pending, 1 fading in, 2 walking
    int mazeIndex;     // layout layer of the maze: 0, 2 or 4
    int walkerX;       // camera position on the floor, a multiple of 20; of 500 at rest
    int walkerY;       // camera height
    int walkerZ;
    int viewAngle;     // whole degrees, a multiple of 3; never wrapped into 0..359
    int walkerHeading; // 0 towards +z, 1 towards +x, 2 towards -z, 3 towards -x
    int turnDirection; // latest turn: 1 right (angle grows), 2 left; 0 before any turn
    int moveDirection; // latest step: 0 forward, 1 backward
    int goalState;     // 0 walking, 1 goal reached this frame, 2 result banner
    int goalTime;      // clock when the goal was reached, ms
};

void meiroFrame(Shared& shared, MeiroScene& m);
