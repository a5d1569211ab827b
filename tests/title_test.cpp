// The title: banner and list timings, card moves, clamps, selection and fade-out.
#include "title.h"

#include "scene_harness.h"
#include "shared.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs titleFrame through the harness on one TitleScene, so state carries from frame to frame
// within a test. Each helper, tap included, advances whole frames, and the tests count on those
// numbers.
class TitleTest : public ::testing::Test {
protected:
    void frame() { h.runFrame(scene); }
    void frames(int n) { h.runFrames(n, scene); }
    void tap(int key) { h.tap(key, scene); }

    // Runs the banner to its end: the list shows in the 58th frame.
    void skipBanner() { frames(58); }

    // Moves the list to rest on card k from card 0.
    void restOn(int k) {
        // A move takes 47 frames, the tap's own and 46 more: 20 + 46 * 10 = 480 pixels, the
        // distance between two cards.
        for (int i = 0; i < k; ++i) {
            tap(KEY_DOWN);
            frames(46);
        }
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_EQ(titleScene.listOffset, 140 - 480 * k);
    }

    // Looks for the exact blend call in the last frame's trace, so it tells the alpha drawn, while
    // shared.fadeAlpha already holds the next one.
    bool fadeDrawnAt(int alpha) const { return h.drew("setBlendMode 1 " + std::to_string(alpha)); }

    SceneHarness h;
    // Bound from h, so it must be declared after it.
    Shared& shared = h.shared();
    TitleScene titleScene{};
    // Captures this, not copies, so a test may assign a new titleScene and the next frame uses it.
    SceneFn scene = [this] { titleFrame(shared, titleScene); };
};

TEST_F(TitleTest, BannerScrollsIn57FramesThenListAndMusicTogether) {
    for (int n = 1; n <= 57; ++n) {
        frame();
        ASSERT_TRUE(h.drew("drawBox 0 0 640 480 #ffffff 1")) << "frame " << n;
        // The banner goes from x = 610 in frame 1 to -1070 in frame 57.
        ASSERT_TRUE(h.drew("drawImage " + std::to_string(640 - 30 * n) + " 0 hanImage 1")) << "frame " << n;
        ASSERT_EQ(h.count("playMusic"), 0) << "frame " << n;
    }
    frame(); // 58th: the list, no banner
    EXPECT_EQ(h.count("drawImage -"), 0);
    EXPECT_EQ(h.count("drawImage 1040"), 0);
    EXPECT_TRUE(h.drew("playMusic sound01Music"));
    EXPECT_EQ(h.count("drawBox 0 0 640 480 #ffffff 1"), 2);
    EXPECT_TRUE(h.drew("drawImage 50 140 screenImages[0] 0"));
    EXPECT_TRUE(h.drew("drawImage 300 0 setumeiImages[0] 1"));
    // The last card lies four steps down the list: 140 + 4 * 480 = 2060.
    EXPECT_TRUE(h.drew("drawImage 50 2060 screenImages[4] 0"));
    EXPECT_EQ(titleScene.titleState, 2);

    frame(); // the music starts only once
    EXPECT_EQ(h.count("playMusic"), 0);
}

TEST_F(TitleTest, CardMoveTakes47Frames) {
    skipBanner();
    tap(KEY_DOWN);
    EXPECT_EQ(titleScene.listOffset, 120); // 20 pixels in the frame of the press
    EXPECT_EQ(titleScene.listMotion, 1);
    for (int n = 2; n <= 47; ++n) {
        frame();
        // Frame 2 gives 110 and frame 47 gives 120 - 460 = -340, where card 1 rests.
        ASSERT_EQ(titleScene.listOffset, 120 - 10 * (n - 1)) << "frame " << n;
    }
    EXPECT_EQ(titleScene.listOffset, -340);
    EXPECT_EQ(titleScene.listMotion, 0);
    frame(); // the cards are drawn before the move: card 1 shows at rest from the next frame
    EXPECT_TRUE(h.drew("drawImage 50 140 screenImages[1] 0"));

    tap(KEY_UP);
    frames(46);
    EXPECT_EQ(titleScene.listOffset, 140);
    EXPECT_EQ(titleScene.listMotion, 0);
}

// A press at either end leaves offset and motion at rest by the end of its own frame, so no
// half-made move is ever seen between frames. The lower end is 140 - 4 * 480 = -1780.
TEST_F(TitleTest, ClampsAtBothEndsInTheSameFrame) {
    skipBanner();
    tap(KEY_UP);
    EXPECT_EQ(titleScene.listOffset, 140);
    EXPECT_EQ(titleScene.listMotion, 0);

    restOn(4);
    tap(KEY_DOWN);
    EXPECT_EQ(titleScene.listOffset, -1780);
    EXPECT_EQ(titleScene.listMotion, 0);
}

TEST_F(TitleTest, KeysDuringAMoveAndHeldKeysMoveOneCard) {
    skipBanner();
    tap(KEY_DOWN);
    frames(10);
    tap(KEY_DOWN); // ignored while moving
    tap(KEY_UP);
    // With the three taps and the 10 frames before, this makes 47, exactly one move; a key that
    // had counted would leave the list elsewhere.
    frames(34);
    EXPECT_EQ(titleScene.listOffset, -340);
    EXPECT_EQ(titleScene.listMotion, 0);

    h.press(KEY_DOWN); // held: only the frame with the counter 1 counts
    // Longer than two moves of 47 frames, so a repeating key would have gone past -820.
    frames(100);
    h.release(KEY_DOWN);
    EXPECT_EQ(titleScene.listOffset, -820);
}

TEST_F(TitleTest, DownWinsWhenBothArePressed) {
    skipBanner();
    // Card 1 has room both ways, so the clamps cannot hide which key won: down gives -340 - 20 =
    // -360, up would give -320.
    restOn(1);
    h.press(KEY_DOWN);
    h.press(KEY_UP);
    frame();
    EXPECT_EQ(titleScene.listMotion, 1);
    EXPECT_EQ(titleScene.listOffset, -360);
}

TEST_F(TitleTest, SelectionFadesOutIn52FramesAndStartsTheCardsGame) {
    struct Case {
        int card;
        int key;
    };
    for (Case c : {Case{0, KEY_ENTER}, Case{2, KEY_Z}, Case{4, KEY_ENTER}}) {
        SCOPED_TRACE("card " + std::to_string(c.card));
        titleScene = TitleScene{};
        // The case before left SceneId on the chosen game. fadeAlpha is left at 255 on purpose of
        // the check below: the selection itself must start the fade from 0.
        shared.SceneId = SCENE_TITLE;
        skipBanner();
        restOn(c.card);
        for (int n = 1; n <= 52; ++n) {
            if (n == 1)
                tap(c.key);
            else
                frame();
            // Alpha is drawn before it grows by 5: 0 in the first frame, 255 in the 52nd, which
            // also switches the scene to card + 1.
            ASSERT_TRUE(fadeDrawnAt(5 * (n - 1))) << "fade frame " << n;
            ASSERT_TRUE(h.drew("drawBox 0 0 640 480 #000000 1"));
            ASSERT_EQ(shared.SceneId, n < 52 ? SCENE_TITLE : c.card + 1) << "fade frame " << n;
        }
        EXPECT_TRUE(h.drew("stopMusic sound01Music"));
        EXPECT_EQ(shared.fadeAlpha, 255);
        EXPECT_EQ(titleScene.titleState, 0);
        EXPECT_EQ(titleScene.selectLatch, 0);
    }
}

TEST_F(TitleTest, SelectionKeyAgainRestartsTheFade) {
    skipBanner();
    tap(KEY_Z);
    frames(20);
    // 21 fade frames of 5 each; without the second key the next frame would draw 105.
    EXPECT_EQ(shared.fadeAlpha, 105);
    tap(KEY_ENTER);
    EXPECT_TRUE(fadeDrawnAt(0));
    EXPECT_EQ(shared.fadeAlpha, 5);
}

TEST_F(TitleTest, SelectionNeedsTheListAtRestAndAFreshPress) {
    skipBanner();
    tap(KEY_DOWN);
    tap(KEY_Z); // moving: nothing
    EXPECT_EQ(titleScene.selectLatch, 0);
    // Completes the 47 frames of the move, so that only the key's age can prevent the selection
    // below.
    frames(45);

    h.press(KEY_ENTER); // held since the previous scene: the counter is past 1
    shared.keyHold[KEY_ENTER] = 5;
    frame();
    h.release(KEY_ENTER);
    EXPECT_EQ(titleScene.selectLatch, 0);
    EXPECT_EQ(h.count("setBlendMode"), 0);
}

// The fade stands still while the list moves, and the scene is chosen by the card at rest when the
// fade ends, not by the one selected at the press.
TEST_F(TitleTest, MovingDuringTheFadeHoldsItAndTheNextCardStarts) {
    skipBanner();
    tap(KEY_Z);
    frames(9); // fade at 50 after these
    ASSERT_EQ(shared.fadeAlpha, 50);
    tap(KEY_DOWN);
    EXPECT_EQ(h.count("setBlendMode"), 0);
    frames(45);
    EXPECT_EQ(h.count("setBlendMode"), 0);
    EXPECT_EQ(shared.fadeAlpha, 50);
    frame(); // at rest on card 1: the fade goes on from where it stopped
    EXPECT_TRUE(fadeDrawnAt(50));
    // 10 fade frames before the move, 1 on arrival and these 41 make the usual 52.
    frames(41);
    EXPECT_EQ(shared.SceneId, SCENE_WAKAREMITI);
}

TEST_F(TitleTest, ReturningShowsTheBannerAgainThenCardZero) {
    skipBanner();
    restOn(3);
    tap(KEY_Z);
    frames(51);
    ASSERT_EQ(shared.SceneId, SCENE_DENSYA);
    shared.SceneId = SCENE_TITLE;
    frame();
    EXPECT_TRUE(h.drew("drawImage 610 0 hanImage 1"));
    frames(57);
    // The scene state was not reset by the test, so the list came back from card 3 at -1300 by
    // itself.
    EXPECT_EQ(titleScene.listOffset, 140);
}

} // namespace
