// The train: the picture's order, the lever, speed and distances, the
// track slots and the stations on them, every way of scoring, the end of a
// run with its banner and the high score.
#include "save_data.h"
#include "scene_harness.h"
#include "shared.h"
#include "train.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFadeFrames = 52;   // driving begins in the 52nd frame
constexpr int kBannerFrames = 100; // 3000 ms

class TrainTest : public ::testing::Test {
protected:
    TrainTest() {
        s().SceneId = SCENE_DENSYA;
        s().fadeAlpha = 255; // as the title hands over
    }

    SceneHarness h;
    DensyaScene d{};

    Shared& s() { return h.shared(); }
    void frame() {
        h.runFrame([&] { densyaFrame(h.shared(), d); });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void tap(int key) {
        h.press(key);
        frame();
        h.release(key);
    }

    // Through the fade-in into driving, standing at the start.
    void startDriving() {
        frames(kFadeFrames);
        ASSERT_EQ(d.densyaState, 2);
    }

    int index(const std::string& prefix) const {
        const auto& lines = h.lines();
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(k);
        return -1;
    }
    int lastIndex(const std::string& prefix) const {
        const auto& lines = h.lines();
        for (std::size_t k = lines.size(); k-- > 0;)
            if (lines[k].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(k);
        return -1;
    }
    bool bannerShown() const { return h.drew("drawImage 0 0 crImage 1"); }

    // The station draw of the last frame: the R of "randomInt 100000 = R", or -1.
    int stationDraw() const {
        for (const std::string& line : h.lines()) {
            int r = -1;
            if (std::sscanf(line.c_str(), "randomInt 100000 = %d", &r) == 1) return r;
        }
        return -1;
    }

    // The best score in dat/Savedata.dat, or -1 when there is no file.
    int savedBest() const {
        std::ifstream in(fs::path(h.workDir()) / "dat" / "Savedata.dat", std::ios::binary);
        if (!in) return -1;
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 12) return -2;
        return static_cast<int>(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | static_cast<unsigned>(bytes[11]) << 24);
    }

    // Standing still in this frame: a train moving at 0.5 km/h on the
    // emergency brake stops without moving a cm further.
    void stopHere(int distanceToStation) {
        d.distanceToStation = distanceToStation;
        d.speedKmh = 0.5;
        d.notch = -6;
        frame();
        ASSERT_EQ(d.speedKmh, 0.0);
        ASSERT_EQ(d.distanceToStation, distanceToStation);
    }
};

// The first frame of a visit: the sky, the scenery of the visit before, the
// camera after it, the set-up, the overlay, then the panel, texts and lamps
// over the overlay.
TEST_F(TrainTest, FirstFrameDrawsTheSceneryUnderTheOverlayAndThePanelOverIt) {
    s().saveData.bestDensya = 1234;
    frame();
    EXPECT_EQ(d.densyaState, 1);
    EXPECT_EQ(s().fadeAlpha, 250);
    const int draw = stationDraw();
    ASSERT_GE(draw, 0);
    EXPECT_EQ(d.distanceToStation, 16500 + draw);
    EXPECT_EQ(d.densyaScore, 1000);
    EXPECT_EQ(d.stationSegments, 10);
    EXPECT_EQ(d.railFrontSlot, 9);
    for (int i = 0; i < DENSYA_SLOTS; ++i) EXPECT_EQ(d.railZ[i], 1500.0f * i);

    EXPECT_EQ(index("drawBox 0 0 640 480 #646478 1"), index("makeColor 100 100 120") + 1);
    // The slots of a fresh scene all lie at 0 until the set-up after them.
    EXPECT_EQ(h.count("setModelPosition senroModel 0 -200 0"), 10);
    EXPECT_EQ(h.count("setModelPosition senroModel 450 -200 0"), 10);
    EXPECT_EQ(h.count("drawModel senroModel"), 20);
    EXPECT_EQ(h.count("drawModel ekiModel"), 0);
    EXPECT_TRUE(h.drew("setModelScale kiriModel 14 14 14"));
    EXPECT_EQ(index("setModelPosition kiriModel 0 -100 12000"), index("drawModel kiriModel") - 1);
    EXPECT_GT(index("setModelPosition kiriModel"), lastIndex("drawModel senroModel"));
    EXPECT_EQ(index("setCamera -100 0 0 0 0 0"), lastIndex("drawModel") + 1);
    const int overlay = index("drawBox 0 0 640 480 #000000 1");
    EXPECT_GT(overlay, index("setCamera"));
    EXPECT_TRUE(h.drew("setBlendMode 1 255"));
    EXPECT_GT(index("drawImage 0 0 keizibanImage 0"), overlay);
    EXPECT_TRUE(h.drew("makeColor 0 100 0 = #006400"));
    EXPECT_TRUE(h.drew("drawText 10 10 #006400 \"スコア1000 Pt\""));
    EXPECT_TRUE(h.drew("drawText 10 30 #006400 \"ハイスコア1234 Pt\""));
    EXPECT_TRUE(h.drew("drawText 10 50 #006400 \"スピード0.0 km/h\""));
    EXPECT_TRUE(h.drew("drawText 10 70 #006400 \"総合走行距離0 cm\""));
    EXPECT_TRUE(h.drew("drawText 250 10 #006400 \"次の駅まで" + std::to_string(16500 + draw) + " cm\""));
    EXPECT_GT(index("drawImage 200 40 akuImages[0] 0"), index("drawText 250 10 "));
    EXPECT_EQ(h.count("drawImage "), 12);
    EXPECT_FALSE(bannerShown());

    // Keys do nothing under the fade; driving and the music begin in the 52nd frame.
    tap(KEY_UP);
    frames(kFadeFrames - 3);
    EXPECT_EQ(d.densyaState, 1);
    EXPECT_EQ(d.notch, 0);
    h.press(KEY_UP);
    frame();
    EXPECT_EQ(d.densyaState, 2);
    EXPECT_TRUE(h.drew("setBlendMode 1 0"));
    EXPECT_TRUE(h.drew("playMusic sound05Music"));
    EXPECT_EQ(d.notch, 1); // the lever moves in the same frame
    EXPECT_DOUBLE_EQ(d.speedKmh, 0.01);
}

TEST_F(TrainTest, NotchFiveReaches80KmhIn728FramesAndStaysThere) {
    startDriving();
    d.notch = 5;
    frames(727);
    EXPECT_LT(d.speedKmh, 80);
    EXPECT_GT(d.speedKmh, 79.9);
    frame();
    EXPECT_EQ(d.speedKmh, 80);
    frames(50);
    EXPECT_EQ(d.speedKmh, 80);
    EXPECT_TRUE(h.drew("drawText 10 50 #006400 \"スピード80.0 km/h\""));
}

// One notch a frame each way, towards power first; the ends hold.
TEST_F(TrainTest, LeverMovesOneNotchPerKeyAndPowerComesFirst) {
    struct Case {
        int from;
        std::vector<int> keys;
        int to;
    };
    const Case cases[] = {
        {0, {KEY_UP}, 1},           {0, {KEY_RIGHT}, 1},           {0, {KEY_UP, KEY_RIGHT}, 1},
        {0, {KEY_DOWN}, -1},        {0, {KEY_LEFT}, -1},           {0, {KEY_DOWN, KEY_LEFT}, -1},
        {0, {KEY_UP, KEY_DOWN}, 0}, {5, {KEY_UP, KEY_DOWN}, 4},   {-6, {KEY_UP, KEY_DOWN}, -6},
        {5, {KEY_RIGHT}, 5},        {-6, {KEY_LEFT}, -6},          {-5, {KEY_RIGHT, KEY_LEFT}, -5},
    };
    startDriving();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << " with " << c.keys.size() << " keys");
        d.notch = c.from;
        for (int key : c.keys) h.press(key);
        frame();
        EXPECT_EQ(d.notch, c.to);
        frame(); // held keys act once
        EXPECT_EQ(d.notch, c.to);
        for (int key : c.keys) h.release(key);
        frame();
    }
}

// The speed table, one frame from 40 km/h on each notch.
TEST_F(TrainTest, EachNotchChangesTheSpeedByItsStep) {
    const double step[12] = {-0.99, -0.11, -0.09, -0.07, -0.05, -0.01, -0.005, 0.01, 0.05, 0.07, 0.09, 0.11};
    startDriving();
    for (int notch = -6; notch <= 5; ++notch) {
        d.notch = notch;
        d.speedKmh = 40;
        frame();
        EXPECT_DOUBLE_EQ(d.speedKmh, 40 + step[notch + 6]) << "notch " << notch;
    }
    d.notch = -1;
    d.speedKmh = 0.004;
    frame();
    EXPECT_EQ(d.speedKmh, 0);
}

// Lamps 6..5+n light for power n, lamps 6+n..5 for brake n.
TEST_F(TrainTest, LampsShowTheNotch) {
    startDriving();
    const struct {
        int notch;
        const char* lamps; // 11 lamps: 0 off, 1 power, 2 brake
    } cases[] = {{0, "00000000000"}, {1, "00000010000"}, {5, "00000011111"},
                 {-1, "00000200000"}, {-3, "00022200000"}, {-6, "22222200000"}};
    for (const auto& c : cases) {
        d.notch = c.notch;
        frame();
        for (int k = 0; k < 11; ++k)
            EXPECT_TRUE(h.drew("drawImage " + std::to_string(200 + 22 * k) + " 40 akuImages[" + c.lamps[k] + "] 0"))
                << "notch " << c.notch << " lamp " << k;
    }
}

// Below 2 km/h the half speed is cut away: the driven distance stands still
// and the distance to the station falls 1 cm a frame to 0 and no further,
// where the stop scores 2000.
TEST_F(TrainTest, CreepingCannotPassTheMark) {
    startDriving();
    d.distanceToStation = 5;
    d.distanceDriven = 777;
    d.speedKmh = 1.9;
    for (int cm = 4; cm >= 0; --cm) {
        frame();
        EXPECT_EQ(d.distanceToStation, cm);
    }
    frames(40);
    EXPECT_GT(d.speedKmh, 0);
    EXPECT_EQ(d.distanceToStation, 0);
    EXPECT_EQ(d.distanceDriven, 777);
    EXPECT_EQ(d.stopState, 0);
    EXPECT_EQ(d.densyaScore, 1000);

    stopHere(0);
    EXPECT_EQ(d.stopState, 1);
    EXPECT_EQ(d.densyaScore, 3000);
    EXPECT_TRUE(h.drew("playSound kouka04Sound"));
}

// At 2 km/h and above the cm distances move by the half speed, cut towards zero.
TEST_F(TrainTest, DistancesCountHalfTheSpeedInDoublePrecision) {
    startDriving();
    d.distanceToStation = 20000;
    d.speedKmh = 80;
    d.notch = 5;
    frame();
    EXPECT_EQ(d.totalDistance, 80);
    EXPECT_EQ(d.distanceDriven, 40);
    EXPECT_EQ(d.distanceToStation, 19960);
    frame(); // the land and the camera follow in the next frame, before it moves on
    EXPECT_TRUE(h.drew("setModelPosition kiriModel 0 -100 12080"));
    EXPECT_TRUE(h.drew("setCamera -100 0 80 0 0 0"));
    EXPECT_EQ(d.totalDistance, 160);
    d.notch = 1;
    d.speedKmh = 2.99;
    frame(); // 3.0 km/h: 1.5 cm, cut to 1 from 80 + 1.5 and from 19920 - 1.5
    EXPECT_EQ(d.distanceDriven, 81);
    EXPECT_EQ(d.distanceToStation, 19918);
    EXPECT_DOUBLE_EQ(d.totalDistance, 163);
    // Past the mark the cut is towards zero too: -3 - 1.505 is -4.
    d.distanceToStation = -3;
    frame();
    EXPECT_EQ(d.distanceToStation, -4);
}

// 2000 on the mark, 500 - |cm| within 500 cm either side, nothing beyond.
TEST_F(TrainTest, StopScoresByItsDistanceFromTheMark) {
    const struct {
        int cm, points;
        bool scored;
    } cases[] = {{0, 2000, true},  {1, 499, true},   {-1, 499, true}, {250, 250, true},
                 {500, 0, true},   {-500, 0, true},  {501, 0, false}, {-501, 0, false}};
    startDriving();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cm);
        d.stopState = 0;
        d.densyaScore = 1000;
        stopHere(c.cm);
        EXPECT_EQ(d.densyaScore, 1000 + c.points);
        EXPECT_EQ(d.stopState, c.scored ? 1 : 0);
        EXPECT_EQ(h.drew("playSound kouka04Sound"), c.scored);
        if (c.scored) {
            EXPECT_EQ(d.stopTime, static_cast<int>(h.kit().clock()) - 30);
        }
    }
}

// 501 cm short, the train must creep closer on power, paying 10 points
// every 10 frames within 7500 cm (first at once: the timer rests at 11).
TEST_F(TrainTest, PowerNearTheStationCostsTenEveryTenFrames) {
    startDriving();
    stopHere(501);
    d.penaltyTimer = 11; // resting
    d.notch = 1;
    std::vector<int> penalised;
    for (int n = 1; n <= 30; ++n) {
        frame();
        if (h.drew("playSound kouka02Sound")) penalised.push_back(n);
    }
    EXPECT_EQ(penalised, (std::vector<int>{1, 11, 21}));
    EXPECT_EQ(d.densyaScore, 970);

    // Not beyond 7500 cm, and not while coasting.
    d.penaltyTimer = 11;
    d.distanceToStation = 7600;
    frames(20);
    EXPECT_EQ(d.densyaScore, 970);
    d.distanceToStation = 100;
    d.notch = 0;
    frames(20);
    EXPECT_EQ(d.densyaScore, 970);
    EXPECT_EQ(d.penaltyTimer, 11);
}

TEST_F(TrainTest, EmergencyBrakeCostsTenEveryTenFramesWhileMoving) {
    startDriving();
    d.distanceToStation = 100000;
    d.speedKmh = 50;
    d.notch = -6;
    d.penaltyTimer = 11; // resting
    std::vector<int> penalised;
    for (int n = 1; n <= 60; ++n) {
        frame();
        if (h.drew("playSound kouka02Sound")) penalised.push_back(n);
    }
    EXPECT_EQ(penalised, (std::vector<int>{1, 11, 21, 31, 41})); // standing from frame 51
    EXPECT_EQ(d.densyaScore, 950);
}

// After a scored stop: moving costs 250 every 10 frames until 3500 ms; then
// the departure chime; at 5500 ms the next station from where the train is.
TEST_F(TrainTest, StandingDepartureAndTheNextStation) {
    startDriving();
    stopHere(0);
    ASSERT_EQ(d.densyaScore, 3000);
    const int stopFrame = h.frameNumber();

    d.speedKmh = 1; // coasting away from the mark
    d.notch = 0;
    d.penaltyTimer = 11; // resting
    std::vector<int> penalised;
    int departure = 0, next = 0;
    while (h.frameNumber() < stopFrame + 200 && next == 0) {
        frame();
        const int n = h.frameNumber() - stopFrame;
        if (h.drew("playSound kouka02Sound")) penalised.push_back(n);
        if (h.drew("playSound kouka03Sound")) departure = n;
        if (stationDraw() >= 0) next = n;
        if (n == 100) d.speedKmh = 1; // keeps moving
        if (n == 120) d.speedKmh = 0.5, d.notch = -6; // stands again on the mark, departing
    }
    // 3500 ms is frame 117 after the stop (3510 ms), 5500 ms frame 184 (5520 ms).
    EXPECT_EQ(penalised, (std::vector<int>{1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 101, 111}));
    EXPECT_EQ(d.densyaScore, 3000 - 12 * 250);
    EXPECT_EQ(departure, 117);
    EXPECT_EQ(next, 184);
    EXPECT_EQ(d.stopState, 0);
    EXPECT_EQ(d.stationApproached, 0);
    EXPECT_EQ(d.distanceToStation, 16500 + stationDraw());
    EXPECT_EQ(d.speedKmh, 0);
    EXPECT_EQ(d.densyaScore, 0); // the stopped station did not score again
}

// More than 500 cm past the mark while moving: -500 once, and the next
// station in the same frame.
TEST_F(TrainTest, OvershootCostsFiveHundredOnce) {
    startDriving();
    d.distanceToStation = -490;
    d.speedKmh = 20;
    d.notch = 5; // -490 - 10.055 is -500: not yet
    frame();
    EXPECT_EQ(d.distanceToStation, -500);
    EXPECT_EQ(d.densyaScore, 1000);
    frame();
    EXPECT_EQ(d.densyaScore, 500);
    EXPECT_TRUE(h.drew("playSound kouka02Sound"));
    const int draw = stationDraw();
    ASSERT_GE(draw, 0);
    EXPECT_EQ(d.distanceToStation, 16500 + draw);
    EXPECT_EQ(d.stopState, 0);
    frames(30);
    EXPECT_EQ(d.densyaScore, 500);
}

// A score below 0 starts the banner in that frame, once; if the score
// recovers during the 3000 ms, the final score is the one compared.
TEST_F(TrainTest, ScoreBelowZeroEndsTheRunAndTheFinalScoreCounts) {
    s().saveData.bestDensya = 1200;
    startDriving();
    d.densyaScore = 400;
    d.distanceToStation = -490;
    d.speedKmh = 40; // overshoot: -100
    frame();
    ASSERT_EQ(d.densyaScore, -100);
    EXPECT_EQ(d.densyaEndState, 2);
    EXPECT_TRUE(bannerShown());
    EXPECT_GT(index("drawImage 0 0 crImage 1"), lastIndex("drawImage 420 40 "));
    const int bannerTime = d.densyaBannerTime;

    frames(10);
    EXPECT_EQ(d.densyaBannerTime, bannerTime); // still below 0, not started over
    stopHere(0); // driving goes on under the banner
    EXPECT_EQ(d.densyaScore, 1900);
    frames(kBannerFrames - 12);
    EXPECT_EQ(s().SceneId, SCENE_DENSYA);
    EXPECT_EQ(savedBest(), -1);
    frame();
    EXPECT_EQ(s().SceneId, SCENE_TITLE);
    EXPECT_EQ(d.densyaState, 0);
    EXPECT_EQ(d.densyaEndState, 0);
    EXPECT_EQ(s().saveData.bestDensya, 1900);
    EXPECT_EQ(savedBest(), 1900);
    EXPECT_TRUE(bannerShown()); // the frame that leaves still draws it
}

// Space during the fade-in starts the banner at once; the fade goes on
// under it and driving begins when it ends. The starting 1000 beats a
// smaller best.
TEST_F(TrainTest, SpaceDuringTheFadeInEndsTheRunWithItsStartingScore) {
    s().saveData.bestDensya = 300;
    frames(10);
    tap(KEY_SPACE);
    EXPECT_EQ(d.densyaEndState, 2);
    EXPECT_TRUE(bannerShown());
    EXPECT_EQ(d.densyaState, 1);
    frames(kFadeFrames - 11);
    EXPECT_EQ(d.densyaState, 2);
    EXPECT_TRUE(h.drew("playMusic sound05Music"));
    frames(kBannerFrames - 1 - (kFadeFrames - 11));
    EXPECT_EQ(s().SceneId, SCENE_DENSYA);
    frame();
    EXPECT_EQ(s().SceneId, SCENE_TITLE);
    EXPECT_EQ(savedBest(), 1000);

    // The next visit starts afresh, its penalty timer carried over.
    d.penaltyTimer = 4;
    s().SceneId = SCENE_DENSYA;
    s().fadeAlpha = 255;
    frame();
    EXPECT_EQ(d.densyaState, 1);
    EXPECT_EQ(d.densyaScore, 1000);
    EXPECT_EQ(d.penaltyTimer, 4);
    EXPECT_FALSE(bannerShown());
}

// Space during the banner starts it over; a score that does not beat the
// best writes nothing.
TEST_F(TrainTest, SpaceRestartsTheBannerAndAnUnbeatenBestIsNotSaved) {
    s().saveData.bestDensya = 1000;
    startDriving();
    tap(KEY_SPACE);
    const int first = d.densyaBannerTime;
    frames(50);
    tap(KEY_SPACE);
    EXPECT_EQ(d.densyaBannerTime, first + 51 * 30);
    frames(kBannerFrames - 1);
    EXPECT_EQ(s().SceneId, SCENE_DENSYA);
    frame();
    EXPECT_EQ(s().SceneId, SCENE_TITLE);
    EXPECT_EQ(s().saveData.bestDensya, 1000);
    EXPECT_EQ(savedBest(), -1);
}

// One slot a frame moves from behind the camera to the front. From the
// frame after the approach (15000 cm) the next ten recycled slots carry the
// station, and the stopping point comes within a slot of the platform's
// far end: about 30000 units beyond the approach (a little less at low
// speeds, where the cm are cut), where a driver stops at a real platform.
TEST_F(TrainTest, TrackRecyclesAndTheStationComesWhereTheTrainStops) {
    for (double speed : {80.0, 23.7, 7.5}) {
        SCOPED_TRACE(speed);
        d = DensyaScene{};
        s().fadeAlpha = 0;
        frame(); // set-up, and the fade is over at once
        ASSERT_EQ(d.densyaState, 2);
        d.distanceToStation = 16000;
        int approachFrame = 0, stationSlots = 0;
        float firstStationZ = 0, lastStationZ = 0;
        double markZ = -1;
        for (int n = 1; n <= 20000 && markZ < 0; ++n) {
            d.speedKmh = speed;
            const int back = d.railBackSlot;
            const float backZ = d.railZ[back], frontZ = d.railZ[d.railFrontSlot];
            const bool due = d.totalDistance - 750 >= backZ;
            int showing = 0;
            for (int i = 0; i < DENSYA_SLOTS; ++i) showing += d.stationOnSlot[i];
            frame();
            ASSERT_EQ(h.count("drawModel senroModel"), 20);
            ASSERT_EQ(h.count("drawModel ekiModel"), showing);
            if (due) {
                ASSERT_EQ(d.railZ[back], frontZ + 1500) << n;
                ASSERT_EQ(d.railFrontSlot, back) << n;
                if (d.stationOnSlot[back] == 1) {
                    if (stationSlots++ == 0) firstStationZ = d.railZ[back];
                    lastStationZ = d.railZ[back];
                    EXPECT_GT(n, approachFrame + 1);
                }
            } else {
                ASSERT_EQ(d.railBackSlot, back) << n;
            }
            if (approachFrame == 0 && d.stationApproached == 1) approachFrame = n;
            if (d.distanceToStation <= 0) markZ = d.totalDistance;
        }
        ASSERT_GT(approachFrame, 0);
        EXPECT_EQ(stationSlots, 10);
        EXPECT_EQ(lastStationZ - firstStationZ, 9 * 1500);
        EXPECT_NEAR(markZ, lastStationZ + 750, 1500 + speed); // the platform's far end
    }
}

} // namespace
