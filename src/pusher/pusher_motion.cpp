#include "pusher_motion.h"

namespace {
constexpr float kTurnBack = 120;  // moving back, the pusher turns once past this
constexpr float kTurnFront = 30;  // moving forward, once past this
constexpr float kTopSpeed = 3;
constexpr float kSpeedStep = 0.2f;
} // namespace

// The pusher speeds up and slows down by 0.2 a frame and overshoots its
// turning marks, so it swings between 3 and 144 once it has settled. In the
// frame it turns towards the front it moves twice.
void movePusher(PusherState& p) {
    if (p.pusherDir == 0) {
        p.pusherPos += p.pusherSpeed;
        if (p.pusherPos >= kTurnBack) p.pusherDir = 1;
        if (p.pusherSpeed < kTopSpeed) p.pusherSpeed += kSpeedStep;
    }
    if (p.pusherDir == 1) {
        p.pusherPos += p.pusherSpeed;
        if (p.pusherPos <= kTurnFront) p.pusherDir = 0;
        if (p.pusherSpeed > -kTopSpeed) p.pusherSpeed -= kSpeedStep;
    }
}
