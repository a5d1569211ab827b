// The title end to end through the replay runner: the whole program on a
// script, frame-exact timings read from the trace.
#include "replay_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReplayTitleTest, BannerThenListWithMusicInThe58thFrame) {
    ReplayRun run = runReplay("", "--no-render --frames 60");
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.frames.size(), 60u);
    for (int n = 1; n <= 57; ++n)
        ASSERT_TRUE(run.frameHas(n, "drawImage " + std::to_string(640 - 30 * n) + " 0 hanImage 1")) << n;
    EXPECT_EQ(run.firstFrameWith("playMusic sound01Music"), 58);
    EXPECT_EQ(run.firstFrameWith("drawImage 50 140 screenImages[0] 0"), 58);
    EXPECT_TRUE(run.frameHas(60, "readClockMs = 3601770")); // 59 frames of exactly 30 ms
}

TEST(ReplayTitleTest, MovesClampsSelectionFadeOutSwitchAndEsc) {
    const std::string script =
        "60 tap Up        # at card 0: the clamp keeps it\n"
        "61 tap Down\n"
        "110 tap Down\n"
        "160 tap Down\n"
        "210 tap Down     # rests on card 4 in frame 256\n"
        "260 tap Down     # at card 4: the clamp keeps it\n"
        "270 tap Enter\n"
        "323 tap Esc\n";
    ReplayRun run = runReplay(script);
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.frames.size(), 323u);

    EXPECT_TRUE(run.frameHas(61, "drawImage 50 140 screenImages[0] 0")); // the clamp held card 0
    EXPECT_TRUE(run.frameHas(62, "drawImage 50 120 screenImages[0] 0")); // 20 pixels in the press frame
    EXPECT_EQ(run.firstFrameWith("drawImage 50 140 screenImages[1] 0"), 61 + 47);
    EXPECT_EQ(run.firstFrameWith("drawImage 50 140 screenImages[4] 0"), 210 + 47);
    EXPECT_TRUE(run.frameHas(261, "drawImage 50 140 screenImages[4] 0"));

    // The fade-out: opacity 0, 5, ..., 255 in 52 frames, then the game runs.
    for (int n = 0; n < 52; ++n)
        ASSERT_TRUE(run.frameHas(270 + n, "setBlendMode 1 " + std::to_string(5 * n))) << n;
    EXPECT_TRUE(run.frameHas(321, "stopMusic sound01Music"));
    EXPECT_FALSE(run.frameHas(322, "drawBox 0 0 640 480 #ffffff 1")); // the medal pusher's frame, not the title

    // Esc: the frame ends before any scene runs, and the program ends.
    EXPECT_EQ(run.frame(323), (std::vector<std::string>{"clearScreen = 0", "readAllKeys 1", "shutdownKit"}));
}

} // namespace
