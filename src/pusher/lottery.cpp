#include "lottery.h"

#include "clock31.h"
#include "medal_pass.h"

#include <cstdint>
#include <limits>

namespace {

constexpr int kMaxStock = 4;
constexpr int kSymbols = 12;
constexpr int kDrawAfterMs = 1000;
constexpr int kLeftStopAfterMs = 500;
constexpr int kRightStopAfterMs = 1000;
constexpr int kCenterStopAfterMs = 1500;
constexpr int kSpinEndPauseMs = 1000;   // after the last stop before the next spin
constexpr int kBonusMs = 60000;
constexpr int kBonusPayPerMedal = 5;
constexpr int kJackpotLamps = 5;
constexpr int kJackpotMedals = 3000;
constexpr int kPayoutEveryFrames = 6;   // the single stream
constexpr int kBurstEveryFrames = 3;    // the jackpot's three streams
constexpr float kChuteZ = 860;
constexpr float kChuteX = 320;
constexpr float kJackpotChuteX[3] = {280, 320, 360};
constexpr int kReachMiss = -1;
constexpr int kMiss = -2;

// Milliseconds since a stamp of the 31-bit clock, across its wrap.
int since(PusherSink& sink, int stampMs) { return kit::clockDifference(sink.readClockMs(), stampMs); }

bool isSymbolOutcome(int outcome) { return outcome >= 1 && outcome <= kSymbols; }

int nextSymbol(int reel) { return reel < kSymbols - 1 ? reel + 1 : 0; }

// A draw of 0..200 gives the outcome; 91..200 are misses, and a second draw
// of 0..2 makes one in three of them a reach miss.
int drawOutcome(PusherSink& sink) {
    const int r = sink.randomInt(200);
    if (r <= 20) return 1;
    if (r <= 30) return 2;
    if (r <= 40) return 3;
    if (r <= 50) return 4;
    if (r <= 55) return 5;
    if (r <= 60) return 6;
    if (r <= 65) return 7;
    if (r <= 70) return 9;
    if (r <= 75) return 10;
    if (r == 76) return 8;
    if (r <= 85) return 11;
    if (r <= 90) return 12;
    return sink.randomInt(2) == 0 ? kReachMiss : kMiss;
}

int payoutOf(int outcome) {
    static const int kPayout[11] = {0, 3, 5, 8, 10, 15, 20, 25, 300, 30, 50};
    return outcome >= 1 && outcome <= 10 ? kPayout[outcome] : 0;
}

void stockCheck(PusherState& p, PusherSink& sink) {
    if (p.slotStock > kMaxStock) p.slotStock = kMaxStock; // pocketed medals beyond four are lost
    if (p.slotStock < 0) p.slotStock = 0;
    if (p.slotStock >= 1 && p.lotteryState == LOTTERY_IDLE) {
        --p.slotStock;
        p.lotteryState = LOTTERY_SPIN;
        p.lotteryStartTime = sink.readClockMs();
        p.reelStepDelay = 0;
        p.payoutDone = 0;
        sink.playSound(PusherSound::SpinStart);
    }
}

void spin(PusherState& p, PusherSink& sink) {
    p.reelLeft += sink.randomInt(2) + 1;
    p.reelRight += sink.randomInt(2) + 1;
    p.reelCenter += sink.randomInt(2) + 1;
    if (since(sink, p.lotteryStartTime) >= kDrawAfterMs) {
        p.lotteryOutcome = drawOutcome(sink);
        p.lastStopTime = sink.readClockMs();
        p.lotteryState = LOTTERY_STOP_LEFT;
    }
}

// The slowing reel: a step comes when the counter reaches the delay, and
// each step makes the next one a frame later. True when a step is due.
bool slowingStep(PusherState& p) {
    ++p.reelStepCounter;
    if (p.reelStepCounter < p.reelStepDelay) return false;
    ++p.reelStepDelay;
    p.reelStepCounter = 0;
    return true;
}

// One step of the slowing reel: it stops when its time has come and the
// rule holds, else it moves on by one symbol.
void stepReel(PusherState& p, PusherSink& sink, int& reel, int stopAfterMs, bool stopRuleHolds, int nextState) {
    if (since(sink, p.lastStopTime) >= stopAfterMs && stopRuleHolds) {
        p.reelStepDelay = 0;
        p.lastStopTime = sink.readClockMs();
        sink.playSound(PusherSound::ReelStop);
        p.lotteryState = nextState;
    } else {
        ++reel;
    }
}

// The stop rules read the reels only once the stop time has come, when
// the wrap of earlier frames has put them back into 0..11.
void stopLeft(PusherState& p, PusherSink& sink) {
    ++p.reelRight;
    ++p.reelCenter;
    if (!slowingStep(p)) return;
    const int o = p.lotteryOutcome;
    const bool rule = (isSymbolOutcome(o) && p.reelLeft == o - 1) || o == kReachMiss || o == kMiss;
    stepReel(p, sink, p.reelLeft, kLeftStopAfterMs, rule, LOTTERY_STOP_RIGHT);
}

void stopRight(PusherState& p, PusherSink& sink) {
    ++p.reelCenter;
    if (!slowingStep(p)) return;
    const int o = p.lotteryOutcome;
    const bool rule = (isSymbolOutcome(o) && p.reelRight == o - 1) || (o == kReachMiss && p.reelRight == p.reelLeft) ||
                      o == kMiss;
    stepReel(p, sink, p.reelRight, kRightStopAfterMs, rule, LOTTERY_STOP_CENTER);
}

void stopCenter(PusherState& p, PusherSink& sink) {
    if (!slowingStep(p)) return;
    const int o = p.lotteryOutcome;
    const bool rule = (isSymbolOutcome(o) && p.reelCenter == o - 1) || (o == kMiss && p.reelCenter != p.reelRight) ||
                      (o == kReachMiss && p.reelCenter == nextSymbol(p.reelRight));
    stepReel(p, sink, p.reelCenter, kCenterStopAfterMs, rule, LOTTERY_JUDGE);
}

void judge(SaveData& t, PusherState& p, PusherSink& sink) {
    p.payoutTotal = payoutOf(p.lotteryOutcome);
    if (p.lotteryOutcome == 11) {
        p.lotteryState = LOTTERY_BONUS;
        p.bonusEntered = 0;
        p.bonusStartTime = sink.readClockMs();
        sink.playSound(PusherSound::BonusStart);
    } else if (p.lotteryOutcome == 12) {
        // A counter read from a save beyond 5 keeps rising; it stops at the
        // largest int rather than running over.
        if (t.jackpotCounter < std::numeric_limits<std::int32_t>::max()) ++t.jackpotCounter;
    }
    // The fifth lamp pays out whatever the outcome, a bonus just started included.
    if (t.jackpotCounter == kJackpotLamps) {
        p.payoutTotal = kJackpotMedals;
        p.lotteryState = LOTTERY_JACKPOT;
    } else if (p.lotteryState != LOTTERY_BONUS) {
        p.lotteryState = LOTTERY_PAYOUT;
    }
    p.payoutRemaining = p.payoutTotal;
}

// The spin ends once its payout is complete and a second has passed since
// the last reel stopped; the next one can start in the next frame.
void endSpinWhenDone(PusherState& p, PusherSink& sink) {
    if (since(sink, p.lastStopTime) >= kSpinEndPauseMs && p.lotteryOutcome <= kReachMiss)
        p.lotteryState = LOTTERY_IDLE;
}

// One medal every 6 frames; with no free slot the stream waits a frame.
void payout(SaveData& t, PusherState& p, PusherSink& sink) {
    if (p.payoutDone < p.payoutTotal) {
        if (p.payoutTimer < kPayoutEveryFrames - 1) {
            ++p.payoutTimer;
        } else if (createMedal(t, sink, kChuteX, kChuteZ) >= 0) {
            sink.playSound(PusherSound::Payout);
            ++p.payoutDone;
            --p.payoutRemaining;
            p.payoutTimer = 0;
        }
    } else {
        p.lotteryOutcome = kReachMiss;
    }
    endSpinWhenDone(p, sink);
}

// A burst of three every 3 frames; a stream without a free slot is skipped
// for that burst. The sound goes with the first stream's medal.
void jackpot(SaveData& t, PusherState& p, PusherSink& sink) {
    if (p.payoutDone < p.payoutTotal) {
        if (p.payoutTimer < kBurstEveryFrames - 1) {
            ++p.payoutTimer;
        } else {
            for (int stream = 0; stream < 3; ++stream) {
                if (createMedal(t, sink, kJackpotChuteX[stream], kChuteZ) < 0) continue;
                if (stream == 0) sink.playSound(PusherSound::Payout);
                ++p.payoutDone;
                --p.payoutRemaining;
                p.payoutTimer = 0;
            }
        }
    } else {
        p.lotteryOutcome = kReachMiss;
        p.payoutRemaining = 0;
        t.jackpotCounter = 0;
    }
    endSpinWhenDone(p, sink);
}

void bonus(PusherState& p, PusherSink& sink) {
    sink.drawBonusTexts(60 - since(sink, p.bonusStartTime) / 1000, p.bonusEntered);
    if (since(sink, p.bonusStartTime) >= kBonusMs) {
        sink.playSound(PusherSound::BonusEnd);
        p.payoutTotal = kBonusPayPerMedal * p.bonusEntered;
        p.payoutRemaining = p.payoutTotal;
        p.lotteryState = LOTTERY_PAYOUT; // paid from the next frame on
    }
}

void wrapReel(int& reel) {
    if (reel >= kSymbols) reel = 0;
}

} // namespace

void lotteryStep(SaveData& table, PusherState& p, PusherSink& sink) {
    stockCheck(p, sink);
    if (p.lotteryState == LOTTERY_SPIN) spin(p, sink);
    if (p.lotteryState == LOTTERY_STOP_LEFT) stopLeft(p, sink);
    if (p.lotteryState == LOTTERY_STOP_RIGHT) stopRight(p, sink);
    if (p.lotteryState == LOTTERY_STOP_CENTER) stopCenter(p, sink);
    if (p.lotteryState == LOTTERY_JUDGE) judge(table, p, sink);
    if (p.lotteryState == LOTTERY_PAYOUT) payout(table, p, sink);
    if (p.lotteryState == LOTTERY_JACKPOT) jackpot(table, p, sink);
    if (p.lotteryState == LOTTERY_BONUS) bonus(p, sink);
    // A reel that ran past 11 shows 0, whatever it overshot by.
    wrapReel(p.reelLeft);
    wrapReel(p.reelRight);
    wrapReel(p.reelCenter);
}
