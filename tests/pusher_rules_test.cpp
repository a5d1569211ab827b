// The medal pusher's rules on their own, through a sink that scripts the
// random numbers and the clock and records what was asked of the kit: the
// pusher's swing, a medal's fall and ride, the front edge with pocket and
// tray, the rails, slot 0, pushes between two medals, and the lottery.
#include "lottery.h"
#include "medal_pass.h"
#include "pusher_motion.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class ScriptedSink : public PusherSink {
public:
    void drawMedal(int) override {}
    void placeMedal(int, float, float, float) override {}
    int randomInt(int n) override { return random ? random(n) : 0; }
    void playSound(PusherSound sound) override { sounds.push_back(sound); }
    int readClockMs() override { return clockMs; }
    void drawBonusTexts(int secondsLeft, int entered) override { texts.push_back({secondsLeft, entered}); }

    int count(PusherSound sound) const {
        int n = 0;
        for (PusherSound s : sounds) n += s == sound;
        return n;
    }

    std::function<int(int)> random; // none: every draw gives 0
    int clockMs = 3600000;
    std::vector<PusherSound> sounds;
    std::vector<std::pair<int, int>> texts;
};

struct Machine {
    std::unique_ptr<SaveData> table = std::make_unique<SaveData>();
    std::unique_ptr<PusherState> scene = std::make_unique<PusherState>();
    ScriptedSink sink;

    SaveData& t() { return *table; }
    PusherState& p() { return *scene; }
    void pass() { medalPass(*table, *scene, sink); }
    // A medal of the table at rest in its layer.
    void put(int slot, int state, int layer, float x, float z) {
        t().medalState[slot] = state;
        t().medalLayer[slot] = layer;
        t().medalX[slot] = x;
        t().medalZ[slot] = z;
        t().medalY[slot] = -298.0f + 3.0f * static_cast<float>(layer);
    }
};

// ---- the pusher --------------------------------------------------------------

TEST(PusherSwing, SettlesBetween3And144WithAPeriodOf123Frames) {
    auto p = std::make_unique<PusherState>();
    std::vector<int> turns; // frames in which it turns towards the front
    float low = 1e9f, high = -1e9f;
    for (int frame = 1; frame <= 48 + 123 * 10; ++frame) {
        const int dir = p->pusherDir;
        movePusher(*p);
        if (dir == 0 && p->pusherDir == 1) turns.push_back(frame);
        if (frame > 48) low = std::min(low, p->pusherPos), high = std::max(high, p->pusherPos);
        ASSERT_GT(p->pusherSpeed, -3.2f);
        ASSERT_LT(p->pusherSpeed, 3.2f);
    }
    ASSERT_EQ(turns.size(), 11u);
    EXPECT_EQ(turns[0], 48); // from rest, the first swing is shorter
    for (std::size_t k = 1; k < turns.size(); ++k) EXPECT_EQ(turns[k] - turns[k - 1], 123);
    EXPECT_NEAR(low, 3.0f, 0.001f);
    EXPECT_NEAR(high, 144.0f, 0.001f);
}

// ---- the medal pass ------------------------------------------------------------

// A shot at (300, 0, 850) falls 7 a frame for 34 frames onto the pusher's
// top and rides there for good: nothing but other dropping medals brings it
// forward over the top's edge.
TEST(MedalPass, AShotFalls34FramesAndRidesOnThePusherAlone) {
    Machine m;
    m.pass(); // slot 0 of the empty table becomes a medal of its own
    const int slot = createMedal(m.t(), m.sink, 300, 850);
    ASSERT_EQ(slot, 1);
    for (int frame = 1; frame <= 34; ++frame) {
        movePusher(m.p());
        m.pass();
        ASSERT_EQ(m.t().medalY[slot], -7.0f * static_cast<float>(frame));
        ASSERT_EQ(m.t().medalZ[slot], 850.0f);
    }
    for (int frame = 35; frame <= 3000; ++frame) {
        movePusher(m.p());
        const float speed = m.p().pusherSpeed;
        const float z = std::min(m.t().medalZ[slot], 900.0f);
        m.pass();
        ASSERT_EQ(m.t().medalState[slot], MEDAL_DROPPING) << "frame " << frame;
        ASSERT_EQ(m.t().medalY[slot], -238.0f);
        ASSERT_EQ(m.t().medalZ[slot], static_cast<float>(z + (static_cast<double>(speed) + 0.04f)));
        ASSERT_GT(m.t().medalZ[slot], m.p().pusherPos + 600);
    }
}

// Over the front edge a medal falls 10 a frame: in the pocket window
// (290 to 360, both included) it counts for the lottery at -360, elsewhere
// it is won at -600.
TEST(MedalPass, TheFrontEdgeSendsMedalsIntoThePocketOrTheTray) {
    struct Case {
        float x;
        bool pocketed;
    };
    const Case cases[] = {{290.0f, true}, {360.0f, true}, {325.0f, true}, {289.9f, false}, {360.1f, false}, {200.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Machine m;
        m.p().lotteryState = LOTTERY_BONUS;
        m.put(1, MEDAL_FRONT, 1, c.x, 370);
        int frames = 0;
        while (m.t().medalState[1] != MEDAL_FREE && frames < 100) m.pass(), ++frames;
        if (c.pocketed) {
            EXPECT_EQ(frames, 7); // -295 - 7 * 10 = -365
            EXPECT_EQ(m.p().slotStock, 1);
            EXPECT_EQ(m.p().bonusEntered, 1);
            EXPECT_EQ(m.t().medalsLeft, 0);
            EXPECT_EQ(m.sink.count(PusherSound::TrayMedal), 0);
        } else {
            EXPECT_EQ(frames, 31); // -295 - 31 * 10 = -605
            EXPECT_EQ(m.p().slotStock, 0);
            EXPECT_EQ(m.t().medalsLeft, 1);
            EXPECT_EQ(m.sink.count(PusherSound::TrayMedal), 1);
        }
    }
}

// Near the sides the rails hold a medal at z 420 and move it outwards, 3 a
// frame, until it falls off the side: lost, never won or pocketed.
TEST(MedalPass, TheRailsLeadMedalsOffTheSides) {
    struct Case {
        float x, step;
    };
    for (const Case& c : {Case{90, -3}, Case{70, -3}, Case{540, 3}, Case{560, 3}}) {
        SCOPED_TRACE(c.x);
        Machine m;
        m.put(1, MEDAL_FRONT, 2, c.x, 380);
        m.pass();
        EXPECT_EQ(m.t().medalZ[1], 420.0f);
        EXPECT_EQ(m.t().medalX[1], c.x + c.step);
        int frames = 1;
        while (m.t().medalState[1] != MEDAL_FREE && frames < 200) {
            m.pass(), ++frames;
            ASSERT_EQ(m.t().medalZ[1], 420.0f);
        }
        EXPECT_LT(frames, 200);
        EXPECT_EQ(m.t().medalY[1], 0.0f); // lost
        EXPECT_EQ(m.t().medalsLeft, 0);
        EXPECT_EQ(m.p().slotStock, 0);
        EXPECT_TRUE(m.sink.sounds.empty());
    }
}

// On an all-zero table slot 0 becomes a medal at (0, 0, 0) of no layer,
// held by the left rail at z 420, drifting left and lost every 60 frames.
TEST(MedalPass, SlotZeroOfAnEmptyTableIsLostEvery60Frames) {
    Machine m;
    std::vector<int> lost;
    for (int frame = 1; frame <= 300; ++frame) {
        movePusher(m.p());
        m.pass();
        if (m.t().medalState[0] == MEDAL_FREE) lost.push_back(frame);
        ASSERT_EQ(m.t().medalX[0], -5.0f - 3.0f * static_cast<float>(frame)) << frame;
        ASSERT_EQ(m.t().medalZ[0], 420.0f);
    }
    EXPECT_EQ(lost, (std::vector<int>{59, 119, 179, 239, 299}));
    EXPECT_EQ(m.t().medalsLeft, 0);
    EXPECT_EQ(m.p().slotStock, 0);
    for (int slot = 1; slot < 2020; ++slot) ASSERT_EQ(m.t().medalState[slot], 0);
}

// The direction step as the rules take it: cos and sin of atan2 in double,
// rounded to float, times 3, added in double and stored as float.
float moved(float from, double trig) { return static_cast<float>(from + 3.0 * static_cast<float>(trig)); }

TEST(MedalPass, TwoMedalsAtOneSpotPushEachOtherApart) {
    Machine m;
    m.put(1, MEDAL_FRONT, 1, 300, 500);
    m.put(2, MEDAL_FRONT, 1, 300, 500);
    m.put(3, MEDAL_FRONT, 2, 300, 500); // another layer: never touched
    m.pass();
    // Slot 1 pushes slot 2 three right and three forward...
    EXPECT_EQ(m.t().medalX[2], 303.0f);
    EXPECT_EQ(m.t().medalZ[2], 497.0f);
    // ...and slot 2, now at (303, 497), pushes slot 1 straight away.
    const double theta = std::atan2(3.0, -3.0);
    EXPECT_EQ(m.t().medalX[1], moved(300, std::cos(theta)));
    EXPECT_EQ(m.t().medalZ[1], moved(500, std::sin(theta)));
    EXPECT_NEAR(m.t().medalX[1], 297.879f, 0.001f);
    EXPECT_NEAR(m.t().medalZ[1], 502.121f, 0.001f);
    EXPECT_EQ(m.t().medalX[3], 300.0f);
    EXPECT_EQ(m.t().medalZ[3], 500.0f);
}

// A medal to the right of its pusher: forward and right in layer 3 and for
// dropping medals always, in layers 1 and 2 only in the back part (z 600
// or more); elsewhere straight away.
TEST(MedalPass, PushRulesOfTheLayersAndOfDroppingMedals) {
    struct Case {
        const char* name;
        int state, layer;
        float z;
        bool forward;
    };
    const Case cases[] = {
        {"layer 1, front part", MEDAL_FRONT, 1, 500, false},
        {"layer 2, back part", MEDAL_BACK, 2, 650, true},
        {"layer 3, front part", MEDAL_FRONT, 3, 500, true},
        {"dropping", MEDAL_DROPPING, 0, 880, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.p().pusherPos = 100; // the face at 720, the top's edge at 700
        m.put(1, c.state, c.layer, 300, c.z);
        m.put(2, c.state, c.layer, 310, c.z + 5);
        if (c.state == MEDAL_DROPPING) m.t().medalY[1] = m.t().medalY[2] = -238;
        const bool dropping = c.state == MEDAL_DROPPING;
        m.pass();
        // A dropping medal creeps 0.04 back before it pushes; the one it
        // pushes creeps in its own turn after.
        const float zi = dropping ? static_cast<float>(c.z + (0.0 + 0.04f)) : c.z;
        const double theta = std::atan2(static_cast<float>(c.z + 5 - zi), 10.0);
        EXPECT_EQ(m.t().medalX[2], moved(310, std::cos(theta)));
        float z = c.forward ? moved(c.z + 5, -std::cos(theta)) : moved(c.z + 5, std::sin(theta));
        if (dropping) z = static_cast<float>(z + (0.0 + 0.04f));
        EXPECT_EQ(m.t().medalZ[2], z);
    }
}

// A position that is not a finite number (a damaged save) has no distance
// to anything: such a medal pushes nobody and nobody pushes it, and the
// medals around it go on as if it were not there.
TEST(MedalPass, AMedalWithoutAPositionTouchesNobody) {
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    struct Case {
        float x, z;
    };
    for (const Case& c : {Case{nan, 500}, Case{300, nan}, Case{inf, 500}, Case{-inf, -inf}}) {
        Machine m;
        m.put(1, MEDAL_FRONT, 1, c.x, c.z);
        m.put(2, MEDAL_FRONT, 1, 300, 500);
        m.put(3, MEDAL_FRONT, 1, c.x, c.z);
        m.pass();
        EXPECT_EQ(m.t().medalX[2], 300.0f);
        EXPECT_EQ(m.t().medalZ[2], 500.0f);
        EXPECT_EQ(std::isnan(m.t().medalX[1]), std::isnan(c.x));
        EXPECT_EQ(m.t().medalState[1], MEDAL_FRONT);
    }
}

// ---- the lottery ---------------------------------------------------------------

// Runs the lottery a frame at a time, 30 ms apart, until `done` or a limit.
int runLottery(Machine& m, const std::function<bool()>& done, int limit = 100000) {
    int frames = 0;
    while (!done() && frames < limit) {
        m.sink.clockMs += 30;
        lotteryStep(m.t(), m.p(), m.sink);
        ++frames;
    }
    return frames;
}

// One spin with the draw r (and `second` for the draw among misses), to the
// judge. The draws stay with the sink after the spin (the tests play on), so
// whether the spin's draw was made lives with them, not on this call's stack.
void spinTo(Machine& m, int r, int second = 0) {
    auto drawn = std::make_shared<bool>(false);
    m.sink.random = [&m, drawn, r, second](int n) {
        if (n == 200) return *drawn = true, r;
        if (*drawn && n == 2 && m.p().lotteryState == LOTTERY_SPIN) return second;
        return 0;
    };
    m.p().slotStock = 1;
    runLottery(m, [&] { return m.p().lotteryState >= LOTTERY_JUDGE || (m.p().lotteryState == LOTTERY_IDLE && *drawn); });
}

TEST(Lottery, TheDrawTableAtItsBoundaries) {
    struct Case {
        int r, second, outcome, payout;
    };
    const Case cases[] = {{0, 0, 1, 3},    {20, 0, 1, 3},   {21, 0, 2, 5},  {50, 0, 4, 10}, {51, 0, 5, 15},
                          {65, 0, 7, 25},  {66, 0, 9, 30},  {75, 0, 10, 50}, {76, 0, 8, 300}, {77, 0, 11, 0},
                          {86, 0, 12, 0},  {90, 0, 12, 0},  {91, 0, -1, 0},  {91, 1, -2, 0}, {200, 2, -2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("r = " + std::to_string(c.r));
        Machine m;
        spinTo(m, c.r, c.second);
        const PusherState& p = m.p();
        EXPECT_EQ(p.payoutTotal, c.payout);
        EXPECT_EQ(p.payoutRemaining, c.payout);
        EXPECT_EQ(m.t().jackpotCounter, c.outcome == 12 ? 1 : 0);
        EXPECT_EQ(m.sink.count(PusherSound::SpinStart), 1);
        EXPECT_EQ(m.sink.count(PusherSound::ReelStop), 3);
        EXPECT_EQ(m.sink.count(PusherSound::BonusStart), c.outcome == 11 ? 1 : 0);
        EXPECT_EQ(p.lotteryState, c.outcome == 11 ? LOTTERY_BONUS : LOTTERY_PAYOUT);
        // An outcome that pays nothing is complete at once: -1 in the same frame.
        EXPECT_EQ(p.lotteryOutcome, c.payout > 0 || c.outcome == 11 ? c.outcome : -1);
        if (c.outcome >= 1) {
            EXPECT_EQ(p.reelLeft, c.outcome - 1);
            EXPECT_EQ(p.reelRight, c.outcome - 1);
            EXPECT_EQ(p.reelCenter, c.outcome - 1);
        } else if (c.outcome == -1) {
            EXPECT_EQ(p.reelLeft, p.reelRight);
            EXPECT_EQ(p.reelCenter, (p.reelRight + 1) % 12);
        } else {
            EXPECT_NE(p.reelCenter, p.reelRight);
        }
    }
}

// The reels stop left, right, centre, not before 500, 1000 and 1500 ms
// after the event before; a miss then waits a second and the next spin
// starts in the frame after.
TEST(Lottery, AMissStopsTheReelsInOrderAndWaitsASecond) {
    Machine m;
    std::vector<std::pair<int, int>> stops; // state reached, clock
    m.sink.random = [](int n) { return n == 200 ? 150 : n == 2 ? 1 : 0; };
    m.p().slotStock = 2;
    const int start = m.sink.clockMs + 30;
    int drawTime = 0;
    runLottery(m, [&] {
        const int state = m.p().lotteryState;
        if (state == LOTTERY_STOP_LEFT && drawTime == 0) drawTime = m.sink.clockMs;
        if (stops.empty() ? state >= LOTTERY_STOP_RIGHT : state > stops.back().first && state <= LOTTERY_PAYOUT)
            stops.push_back({state, m.sink.clockMs});
        return state == LOTTERY_IDLE && !stops.empty();
    });
    EXPECT_GE(drawTime - start, 1000);
    ASSERT_GE(stops.size(), 3u);
    EXPECT_GE(stops[0].second - drawTime, 500);
    EXPECT_GE(stops[1].second - stops[0].second, 1000);
    EXPECT_GE(stops.back().second - stops[1].second, 1500);
    EXPECT_EQ(m.p().lotteryOutcome, -1);
    const int idleAt = m.sink.clockMs;
    EXPECT_GE(idleAt - stops.back().second, 1000);
    EXPECT_LT(idleAt - stops.back().second, 1030);
    EXPECT_EQ(m.p().slotStock, 1);
    m.sink.clockMs += 30;
    lotteryStep(m.t(), m.p(), m.sink);
    EXPECT_EQ(m.p().lotteryState, LOTTERY_SPIN);
    EXPECT_EQ(m.p().slotStock, 0);
}

TEST(Lottery, AReachMissWithLeftAndRightOn11StopsTheCentreOn0) {
    Machine m;
    PusherState& p = m.p();
    p.lotteryState = LOTTERY_STOP_CENTER;
    p.lotteryOutcome = -1;
    p.reelLeft = p.reelRight = 11;
    p.reelCenter = 3;
    p.lastStopTime = m.sink.clockMs;
    runLottery(m, [&] { return p.lotteryState != LOTTERY_STOP_CENTER; });
    EXPECT_EQ(p.reelCenter, 0);
    EXPECT_EQ(p.reelLeft, 11);
    EXPECT_EQ(p.reelRight, 11);
}

TEST(Lottery, ABonusWithNothingPocketedPaysNothingAndEnds) {
    Machine m;
    spinTo(m, 80);
    ASSERT_EQ(m.p().lotteryState, LOTTERY_BONUS);
    EXPECT_EQ(m.sink.count(PusherSound::BonusStart), 1);
    const int started = m.p().bonusStartTime;
    int endFrame = 0;
    const int frames = runLottery(m, [&] {
        if (m.p().lotteryState == LOTTERY_PAYOUT && endFrame == 0) endFrame = m.sink.clockMs;
        return m.p().lotteryState == LOTTERY_IDLE;
    });
    ASSERT_GT(frames, 0);
    EXPECT_EQ(endFrame - started, 60000); // 2000 frames of 30 ms
    EXPECT_EQ(m.sink.clockMs - endFrame, 30); // back to idle in the next frame
    EXPECT_EQ(m.sink.count(PusherSound::BonusEnd), 1);
    EXPECT_EQ(m.p().payoutTotal, 0);
    // The countdown: 60 in the first second, 0 in the frame it ends.
    ASSERT_FALSE(m.sink.texts.empty());
    EXPECT_EQ(m.sink.texts.front(), (std::pair<int, int>{60, 0}));
    EXPECT_EQ(m.sink.texts.back(), (std::pair<int, int>{0, 0}));
    for (int medal = 0; medal < MEDAL_SLOTS; ++medal) ASSERT_EQ(m.t().medalState[medal], 0);
}

TEST(Lottery, MedalsPocketedDuringTheBonusPayFiveEach) {
    Machine m;
    spinTo(m, 80);
    m.p().bonusEntered = 4;
    runLottery(m, [&] { return m.p().lotteryState == LOTTERY_IDLE; });
    EXPECT_EQ(m.p().payoutTotal, 20);
    EXPECT_EQ(m.sink.count(PusherSound::Payout), 20);
    int made = 0;
    for (int medal = 0; medal < MEDAL_SLOTS; ++medal) made += m.t().medalState[medal] == MEDAL_DROPPING;
    EXPECT_EQ(made, 20);
    EXPECT_EQ(m.t().medalX[0], 320.0f);
    EXPECT_EQ(m.t().medalZ[0], 860.0f);
}

// The fifth lamp pays 3000 medals in bursts of three every 3 frames; the
// counter goes back to 0 only once all of them came out.
TEST(Lottery, TheJackpotAtTheFifthLamp) {
    Machine m;
    m.t().jackpotCounter = 4;
    spinTo(m, 88);
    ASSERT_EQ(m.p().lotteryState, LOTTERY_JACKPOT);
    EXPECT_EQ(m.t().jackpotCounter, 5);
    EXPECT_EQ(m.p().payoutRemaining, 3000);
    int created = 0;
    const int frames = runLottery(m, [&] {
        for (int medal = 0; medal < MEDAL_SLOTS; ++medal)
            if (m.t().medalState[medal] == MEDAL_DROPPING) ++created, m.t().medalState[medal] = MEDAL_FREE;
        if (m.p().lotteryState == LOTTERY_JACKPOT && m.p().payoutDone < 3000) {
            EXPECT_EQ(m.t().jackpotCounter, 5);
        }
        return m.p().lotteryState == LOTTERY_IDLE;
    });
    EXPECT_EQ(created, 3000);
    EXPECT_EQ(m.sink.count(PusherSound::Payout), 1000);
    EXPECT_NEAR(frames, 3000, 40);
    EXPECT_EQ(m.t().jackpotCounter, 0);
    EXPECT_EQ(m.p().payoutRemaining, 0);
}

// A counter saved at 5 pays 3000 at the next judge whatever the outcome,
// the bonus included (its sound has played); outcome 12 makes it 6, and
// from then on the jackpot never comes again.
TEST(Lottery, ACounterSavedAt5) {
    for (int r : {35, 80, 95}) {
        SCOPED_TRACE(r);
        Machine m;
        m.t().jackpotCounter = 5;
        spinTo(m, r);
        EXPECT_EQ(m.p().lotteryState, LOTTERY_JACKPOT);
        EXPECT_EQ(m.p().payoutTotal, 3000);
        EXPECT_EQ(m.sink.count(PusherSound::BonusStart), r == 80 ? 1 : 0);
    }
    Machine m;
    m.t().jackpotCounter = 5;
    spinTo(m, 88);
    EXPECT_EQ(m.t().jackpotCounter, 6);
    EXPECT_EQ(m.p().lotteryState, LOTTERY_PAYOUT);
    EXPECT_EQ(m.p().payoutTotal, 0);
    // A counter at the largest int stays there.
    Machine top;
    top.t().jackpotCounter = INT_MAX;
    spinTo(top, 88);
    EXPECT_EQ(top.t().jackpotCounter, INT_MAX);
}

TEST(Lottery, PocketedMedalsBeyondFourAreLost) {
    Machine m;
    m.p().lotteryState = LOTTERY_PAYOUT;
    m.p().lotteryOutcome = 3;
    m.p().payoutTotal = 8;
    m.p().slotStock = 9;
    lotteryStep(m.t(), m.p(), m.sink);
    EXPECT_EQ(m.p().slotStock, 4);
    m.p().slotStock = -3;
    lotteryStep(m.t(), m.p(), m.sink);
    EXPECT_EQ(m.p().slotStock, 0);
}

// With every slot in use the single stream waits; a medal won at the
// largest count of medals leaves the count there.
TEST(Lottery, AFullTableHoldsThePayoutBack) {
    Machine m;
    for (int medal = 0; medal < MEDAL_SLOTS; ++medal) m.t().medalState[medal] = MEDAL_FRONT;
    m.p().lotteryState = LOTTERY_PAYOUT;
    m.p().lotteryOutcome = 2;
    m.p().payoutTotal = m.p().payoutRemaining = 5;
    runLottery(m, [] { return false; }, 50);
    EXPECT_EQ(m.p().payoutDone, 0);
    EXPECT_EQ(m.p().payoutRemaining, 5);
    m.t().medalState[1500] = MEDAL_FREE;
    runLottery(m, [] { return false; }, 1);
    EXPECT_EQ(m.t().medalState[1500], MEDAL_DROPPING);
    EXPECT_EQ(m.p().payoutDone, 1);

    m.t().medalsLeft = INT_MAX;
    addWonMedal(m.t());
    EXPECT_EQ(m.t().medalsLeft, INT_MAX);
}

} // namespace
