// The medal pusher: a table seen from above its front, a pusher swinging
// back and forth, medals shot from a shooter that the arrow keys move (Z or
// X fires), a pocket that feeds a three-reel lottery, payouts from a chute,
// a 60-second bonus and a five-lamp jackpot counter. The medal table, the
// player's medals, the jackpot counter and the pusher's motion live in the
// save record and go to the save file when the player leaves with Space.
#pragma once

#include "pusher_state.h"
#include "shared.h"

// The rules' state, and the scene's own: its phase and the shooter.
struct PusherScene : PusherState {
    int pusherPhase;   // 0 restore pending, 1 fading in, 2 playing
    int shooterX;      // held near 150 .. 485
    int shooterZ;      // held near 800 .. 900
    int shotCooldown;  // frames since the last shot, counting up to 11
};

// One frame of the medal pusher: the machine, the shooter, the pusher, the
// medal pass, the camera, the phase, shooting, the lottery, Space, the panel.
void pusherFrame(Shared& shared, PusherScene& scene);
