// What the medal pusher's rules keep from frame to frame besides the save
// record: the pusher's swing, the lottery, and the fast medal pass's grid.
// The scene (pusher.h) holds it, with what only the scene keeps.
#pragma once

#include "medal_grid.h"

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

struct PusherState {
    float pusherPos;   // the pusher stands at z = pusherPos + 600; its face at + 620
    int pusherDir;     // 0 speeding up towards the back, 1 towards the front
    float pusherSpeed; // change of pusherPos per frame, about -3 .. 3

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
