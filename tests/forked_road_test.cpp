// The forked-road game: routes and switches, flaps, the release pace, the
// end events under the banner, the best count and leaving with Space.
#include "forked_road.h"
#include "save_data.h"
#include "scene_harness.h"
#include "shared.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFadeFrames = 52;  // the game starts in the 52nd frame
constexpr int kRouteFrames = 204; // from the release frame to the exit frame, every route

class ForkedRoadTest : public ::testing::Test {
protected:
    ForkedRoadTest() {
        wakaremitiScene = WakaremitiScene{};
        shared.SceneId = SCENE_WAKAREMITI;
        shared.fadeAlpha = 255;
    }

    SceneHarness h;
    Shared& shared = h.shared();
    WakaremitiScene wakaremitiScene{};
    WakaremitiScene& w = wakaremitiScene;
    SceneFn scene = [this] { wakaremitiFrame(shared, wakaremitiScene); };

    void frame() { h.runFrame(scene); }
    void frames(int n) { h.runFrames(n, scene); }
    int frameClock() { return static_cast<int>(h.kit().clock()) - 30; } // the last frame's clock

    void startGame() {
        frames(kFadeFrames);
        ASSERT_EQ(w.wakaremitiStarted, 1);
    }

    // Runs frames until a block is released; its slot, or -1.
    int runToRelease(int limit = 2000) {
        int before = w.blocksRemaining;
        for (int i = 0; i < limit; ++i) {
            frame();
            if (w.blocksRemaining != before)
                for (int slot = 0; slot < WAKAREMITI_BLOCKS; ++slot)
                    if (w.blockMotion[slot] == 1 && w.blockX[slot] == 635) return slot;
        }
        return -1;
    }

    int lineIndex(const std::string& prefix) const {
        const auto& lines = h.lines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(ForkedRoadTest, FadeInOrderAndStartInThe52ndFrame) {
    frame();
    EXPECT_EQ(lineIndex("drawImage "), lineIndex("drawImage 0 0 wakaremitiBackImage 0"));
    EXPECT_TRUE(h.drew("makeColor 0 200 0 = #00c800"));
    EXPECT_TRUE(h.drew("drawText 10 10 #00c800 \"残り　　　　：0個\""));
    EXPECT_TRUE(h.drew("drawText 10 30 #00c800 \"成功した数　：0個\""));
    EXPECT_TRUE(h.drew("drawText 10 50 #00c800 \"最高記録　　：0個\""));
    int flap = lineIndex("drawImage 250 150 blockImages[4] 1");
    EXPECT_GT(flap, lineIndex("drawText 10 50 "));
    EXPECT_TRUE(h.drew("drawImage 100 300 blockImages[4] 1"));
    EXPECT_TRUE(h.drew("drawImage 400 300 blockImages[4] 1"));
    int overlay = lineIndex("drawBox 0 0 640 480 #000000 1");
    EXPECT_GT(overlay, lineIndex("drawImage 400 300 blockImages[4] 1"));
    EXPECT_TRUE(h.drew("setBlendMode 1 255"));
    const char* pipes[] = {"drawImage 25 380 dokanImages[0] 1", "drawImage 125 380 dokanImages[1] 1",
                           "drawImage 325 380 dokanImages[2] 1", "drawImage 425 380 dokanImages[3] 1"};
    for (const char* pipe : pipes) EXPECT_GT(lineIndex(pipe), overlay) << pipe;
    EXPECT_EQ(w.wakaremitiStarted, 0);

    frames(kFadeFrames - 1);
    EXPECT_EQ(w.wakaremitiStarted, 1);
    EXPECT_EQ(w.blocksRemaining, 300);
    EXPECT_EQ(w.spawnWait, 0); // the first game's first block is due at once
    EXPECT_TRUE(h.drew("playMusic sound03Music"));
}

// Every route takes 204 frames and ends in the pipe the switches select:
// upper 1 sends left, lower 1 sends left.
TEST_F(ForkedRoadTest, EveryRouteTakes204FramesIntoTheSelectedPipe) {
    struct Case {
        int upper, lower, pipe;
    };
    const Case cases[] = {{1, 1, 0}, {1, 0, 1}, {0, 1, 2}, {0, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "upper " << c.upper << " lower " << c.lower);
        wakaremitiScene = WakaremitiScene{};
        shared.fadeAlpha = 10; // the switch keys act during the fade-in
        h.tap(c.upper ? KEY_X : KEY_Z, scene);
        h.tap(c.lower ? KEY_V : KEY_C, scene);
        ASSERT_EQ(w.wakaremitiStarted, 0);
        int slot = runToRelease();
        ASSERT_EQ(slot, 0);
        EXPECT_TRUE(h.drew("drawImage 635 50 blockImages[" + std::to_string(w.blockColour[0]) + "] 1"));
        w.blockColour[0] = c.pipe;
        frames(kRouteFrames - 2);
        EXPECT_EQ(w.blockMotion[0], 4);
        EXPECT_EQ(w.blockY[0], 475);
        EXPECT_EQ(w.blockX[0], 50 + 100 * c.pipe + (c.pipe >= 2 ? 100 : 0));
        frame();
        EXPECT_EQ(w.blockMotion[0], -1);
        EXPECT_EQ(w.blockPathState[0], 10 + c.pipe);
        EXPECT_EQ(w.successCount, 1);
        EXPECT_TRUE(h.drew("playSound kouka01Sound"));
    }
}

// The switch is read when a block reaches a junction: a change after the
// block has turned does not move it, and a change before the next junction
// counts there.
TEST_F(ForkedRoadTest, SwitchChangedBetweenJunctionsActsAtTheNextOnly) {
    startGame();
    int slot = runToRelease();
    ASSERT_GE(slot, 0);
    frames(78 + 20 - 1); // at the upper junction, turned right (upper switch 0)
    EXPECT_EQ(w.blockPathState[slot], 2);
    EXPECT_EQ(w.blockX[slot], 250);
    EXPECT_EQ(w.blockY[slot], 150);

    h.tap(KEY_X, scene); // upper now left: this block goes on right
    h.tap(KEY_V, scene); // lower now left: counts at the lower junction
    frames(28 + 30);
    EXPECT_EQ(w.blockPathState[slot], 7);
    w.blockColour[slot] = 0;
    frames(10 + 36);
    EXPECT_EQ(w.blockMotion[slot], -1);
    EXPECT_EQ(w.blockPathState[slot], 12); // pipe 2, not the colour's pipe 0
    EXPECT_TRUE(h.drew("playSound kouka02Sound"));
    EXPECT_EQ(w.wakaremitiEndState, 2);
}

// X is applied after Z and V after C: both of a pair in one frame leave 1.
TEST_F(ForkedRoadTest, BothKeysOfAPairInOneFrameLeaveTheSwitchAt1) {
    struct Case {
        int first, second;
        int WakaremitiScene::*sw;
    };
    const Case cases[] = {{KEY_Z, KEY_X, &WakaremitiScene::upperSwitch},
                          {KEY_X, KEY_Z, &WakaremitiScene::upperSwitch},
                          {KEY_C, KEY_V, &WakaremitiScene::lowerSwitch},
                          {KEY_V, KEY_C, &WakaremitiScene::lowerSwitch}};
    for (const Case& c : cases) {
        w.*c.sw = 0;
        h.press(c.first);
        h.press(c.second);
        frame();
        h.release(c.first);
        h.release(c.second);
        EXPECT_EQ(w.*c.sw, 1);
        frame(); // both keys up again
    }
}

TEST_F(ForkedRoadTest, SwitchKeysCountOnlyInTheFirstFrameOfAPress) {
    h.press(KEY_X);
    frame();
    EXPECT_EQ(w.upperSwitch, 1);
    w.upperSwitch = 0;
    frame();
    EXPECT_EQ(w.upperSwitch, 0);
}

// A flap slides 10 px a frame: drawn where it is, then moved, so it crosses
// in 5 frames; the opposite key midway turns it back from where it is.
TEST_F(ForkedRoadTest, FlapsCrossInFiveFramesAndReverse) {
    h.tap(KEY_X, scene);
    EXPECT_TRUE(h.drew("drawImage 250 150 blockImages[4] 1"));
    EXPECT_EQ(w.upperFlapX, 250); // the key is read after the flap has moved
    for (int x = 250; x < 300; x += 10) {
        frame();
        EXPECT_TRUE(h.drew("drawImage " + std::to_string(x) + " 150 blockImages[4] 1"));
    }
    EXPECT_EQ(w.upperFlapX, 300);
    frame();
    EXPECT_EQ(w.upperFlapX, 300);

    h.tap(KEY_V, scene);
    frames(2);
    EXPECT_EQ(w.lowerFlapX, 120);
    EXPECT_TRUE(h.drew("drawImage 110 300 blockImages[4] 1"));
    EXPECT_TRUE(h.drew("drawImage 410 300 blockImages[4] 1"));
    h.tap(KEY_C, scene);
    EXPECT_EQ(w.lowerFlapX, 130);
    frames(2);
    EXPECT_EQ(w.lowerFlapX, 110);
    frames(5);
    EXPECT_EQ(w.lowerFlapX, 100);
}

// The first game's first block comes at once; a later game's first block
// waits 8000 ms after the last release of the game before.
TEST_F(ForkedRoadTest, FirstReleaseOfALaterGameWaitsForTheLastRelease) {
    startGame();
    frame();
    EXPECT_EQ(w.blocksRemaining, 299);
    EXPECT_TRUE(h.drew("randomInt 3 = " + std::to_string(w.blockColour[0])));
    int lastRelease = w.lastSpawnTime;
    EXPECT_EQ(lastRelease, frameClock());
    h.tap(KEY_SPACE, scene);
    ASSERT_EQ(shared.SceneId, SCENE_TITLE);

    shared.SceneId = SCENE_WAKAREMITI;
    shared.fadeAlpha = 255;
    startGame();
    EXPECT_EQ(w.lastSpawnTime, lastRelease);
    while (w.spawnWait == 1) {
        ASSERT_LT(frameClock() - lastRelease, 8000);
        frame();
    }
    EXPECT_GE(frameClock() - lastRelease, 8000);
    EXPECT_LT(frameClock() - lastRelease, 8030);
    EXPECT_EQ(w.blocksRemaining, 300);
    frame();
    EXPECT_EQ(w.blocksRemaining, 299);
    EXPECT_EQ(w.blockMotion[0], 1);
}

// The release interval by the number of blocks still to come.
TEST_F(ForkedRoadTest, PacingTableBoundaries) {
    struct Case {
        int remaining, intervalMs;
    };
    const Case cases[] = {{300, 8000}, {286, 8000}, {285, 7000}, {276, 7000}, {275, 5000}, {251, 5000}, {250, 4000},
                          {201, 4000}, {200, 3000}, {151, 3000}, {150, 1500}, {101, 1500}, {100, 1000}, {1, 1000}};
    startGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        for (int late : {-1, 0}) {
            w.blocksRemaining = c.remaining;
            w.spawnWait = 1;
            w.lastSpawnTime = static_cast<int>(h.kit().clock()) - c.intervalMs - late;
            frame();
            EXPECT_EQ(w.spawnWait, late < 0 ? 1 : 0);
        }
    }
    w.blocksRemaining = 0;
    w.spawnWait = 1;
    w.lastSpawnTime = 0;
    frame();
    EXPECT_EQ(w.spawnWait, 1);
}

TEST_F(ForkedRoadTest, TheLastFreeSlotIsUsedAndThenNothingIsReleased) {
    startGame();
    for (int& motion : w.blockMotion) motion = -1;
    w.blockMotion[7] = 0;
    frame();
    EXPECT_EQ(w.blockMotion[7], 1);
    EXPECT_EQ(w.blocksRemaining, 299);
    w.spawnWait = 0;
    frame();
    EXPECT_EQ(w.blocksRemaining, 299);
    EXPECT_EQ(w.spawnWait, 0);
}

// Under the banner the game runs on; a further wrong pipe is a new end event
// that restarts the 3000 ms and compares the grown count again.
TEST_F(ForkedRoadTest, WrongPipeDuringTheBannerRestartsIt) {
    shared.saveData.bestWakaremiti = 1;
    startGame();
    w.blocksRemaining = 50;              // a release about every 1000 ms
    const int colours[] = {0, 3, 0};     // the switches send every block to pipe 3
    int bannerTimes[2] = {};
    int released = 0, wrong = 0;
    while (shared.SceneId == SCENE_WAKAREMITI && h.frameNumber() < 2000) {
        ASSERT_FALSE(fs::exists("dat/Savedata.dat"));
        int endState = w.wakaremitiEndState, banner = w.wakaremitiBannerTime;
        frame();
        if (released < 3 && w.blockMotion[released] == 1) {
            w.blockColour[released] = colours[released];
            if (++released == 3) w.blocksRemaining = 0; // no further blocks
            if (released == 1) w.successCount = 5;
        }
        if (w.wakaremitiBannerTime != banner || (endState == 0 && w.wakaremitiEndState == 2)) {
            ASSERT_LT(wrong, 2);
            EXPECT_EQ(w.wakaremitiBannerTime, frameClock());
            EXPECT_TRUE(h.drew("playSound kouka02Sound"));
            bannerTimes[wrong++] = frameClock();
            EXPECT_EQ(shared.saveData.bestWakaremiti, wrong == 1 ? 5 : 6);
        }
        if (wrong > 0) {
            EXPECT_TRUE(h.drew("drawImage 0 0 crImage 1"));
        }
    }
    EXPECT_EQ(wrong, 2);
    EXPECT_EQ(w.successCount, 6);
    EXPECT_GT(frameClock() - bannerTimes[0], 3030); // the first banner alone would have ended sooner
    EXPECT_GE(frameClock() - bannerTimes[1], 3000);
    EXPECT_LT(frameClock() - bannerTimes[1], 3030);
    EXPECT_TRUE(fs::exists("dat/Savedata.dat"));
    EXPECT_EQ(w.wakaremitiStarted, 0);
    EXPECT_EQ(w.wakaremitiEndState, 0);
}

TEST_F(ForkedRoadTest, FirstWrongPipeEndsTheGameWithoutLoweringTheBest) {
    shared.saveData.bestWakaremiti = 7;
    startGame();
    int slot = runToRelease();
    w.blockColour[slot] = 0;
    frames(kRouteFrames - 1);
    EXPECT_EQ(w.wakaremitiEndState, 2);
    EXPECT_EQ(shared.saveData.bestWakaremiti, 7);
    EXPECT_LT(lineIndex("drawImage 425 380 dokanImages[3] 1"), lineIndex("drawImage 0 0 crImage 1"));
}

TEST_F(ForkedRoadTest, The300thSuccessEndsTheGame) {
    startGame();
    int slot = runToRelease();
    w.blockColour[slot] = 3;
    w.successCount = 299;
    frames(kRouteFrames - 2);
    EXPECT_EQ(w.wakaremitiEndState, 0);
    frame();
    EXPECT_EQ(w.successCount, 300);
    EXPECT_EQ(w.wakaremitiEndState, 2);
    EXPECT_EQ(shared.saveData.bestWakaremiti, 300);
}

TEST_F(ForkedRoadTest, SpaceDuringTheFadeInLeavesAtOnce) {
    frames(10);
    h.tap(KEY_SPACE, scene);
    EXPECT_EQ(shared.SceneId, SCENE_TITLE);
    EXPECT_EQ(w.wakaremitiStarted, 0);
    EXPECT_FALSE(h.drew("playMusic sound03Music"));
    EXPECT_FALSE(fs::exists("dat/Savedata.dat"));
}

TEST_F(ForkedRoadTest, SpaceDuringTheBannerLeavesWithoutSaving) {
    startGame();
    int slot = runToRelease();
    w.blockColour[slot] = 0;
    w.successCount = 12;
    frames(kRouteFrames - 1);
    ASSERT_EQ(w.wakaremitiEndState, 2);
    frames(20);
    h.tap(KEY_SPACE, scene);
    EXPECT_EQ(shared.SceneId, SCENE_TITLE);
    EXPECT_EQ(w.wakaremitiStarted, 0);
    EXPECT_EQ(w.wakaremitiEndState, 0);
    EXPECT_EQ(shared.saveData.bestWakaremiti, 12);
    EXPECT_FALSE(fs::exists("dat/Savedata.dat"));
}

} // namespace
