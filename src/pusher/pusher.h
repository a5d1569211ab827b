// The medal pusher: a table seen from above its front, a pusher swinging
// back and forth, medals shot from a shooter that the arrow keys move (Z or
// X fires), a pocket that feeds a three-reel lottery, payouts from a chute,
// a 60-second bonus and a five-lamp jackpot counter. The medal table, the
// player's medals, the jackpot counter and the pusher's motion live in the
// save record and go to the save file when the player leaves with Space.
#pragma once

#include "medal_grid.h"
#include "shared.h"

// medalState values.
enum MedalStateValue {
    MEDAL_DROPPING = -1, // falling from the shooter or the chute, or riding on the pusher's top
    MEDAL_FREE = 0,
    MEDAL_BACK = 1,      // on the table in the pusher's lane, behind z 620
    MEDAL_FRONT = 2,     // on the front part of the table, or falling over an edge
};

// lotteryState values.
enum LotteryStateValue {
    LOTTERY_IDLE = 0,
    LOTTERY_SPIN = 1,
    LOTTERY_STOP_LEFT = 2,
    LOTTERY_STOP_RIGHT = 3,
    LOTTERY_STOP_CENTER = 4,
    LOTTERY_JUDGE = 5,
    LOTTERY_PAYOUT = 6,
    LOTTERY_JACKPOT = 7,
    LOTTERY_BONUS = 8,
};

constexpr int MEDAL_SLOTS = 2000;

struct PusherScene {
    int pusherPhase;   // 0 restore pending, 1 fading in, 2 playing
    float pusherPos;   // the pusher stands at z = pusherPos + 600; its face at + 620
    int pusherDir;     // 0 speeding up towards the back, 1 towards the front
    float pusherSpeed; // change of pusherPos per frame, about -3 .. 3
    int shooterX;      // held near 150 .. 485
    int shooterZ;      // held near 800 .. 900
    int shotCooldown;  // frames since the last shot, counting up to 11

    // The lottery.
    int slotStock;        // spins waiting, 0 .. 4 once trimmed
    int lotteryState;     // LOTTERY_IDLE .. LOTTERY_BONUS
    int reelLeft;         // symbol 0 .. 11 of the reel at x 240
    int reelRight;        // at x 400
    int reelCenter;       // at x 320
    int lotteryOutcome;   // 1 .. 12 all reels on symbol outcome - 1; -1 reach miss; -2 miss
    int lotteryStartTime; // clock when the spin started
    int lastStopTime;     // clock of the draw and of each reel stop
    int reelStepDelay;    // frames between two steps of the slowing reel
    int reelStepCounter;  // frames counted towards its next step
    int payoutTotal;      // medals to pay for this outcome
    int payoutDone;       // medals paid so far in this spin
    int payoutRemaining;  // medals still to pay, shown on the panel
    int payoutTimer;      // frames counted towards the next payout
    int bonusStartTime;   // clock when the bonus started
    int bonusEntered;     // medals pocketed during the bonus

    MedalGrid medalGrid;  // the fast medal pass's grid, kept between frames; the table alone decides what it holds
};

// One frame of the pusher's swing. Each sum is a single rounding of two
// floats, so single-precision arithmetic gives the stored values exactly.
void movePusher(PusherScene& scene);

// One frame of the medal pusher: the machine, the shooter, the pusher, the
// medal pass, the camera, the phase, shooting, the lottery, Space, the panel.
void pusherFrame(Shared& shared, PusherScene& scene);
