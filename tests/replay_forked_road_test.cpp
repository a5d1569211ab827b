// A whole forked-road game through the replay runner: from the title into
// the game, every one of the 300 blocks sent to the pipe of its colour, the
// banner, bestWakaremiti = 300 in dat/Savedata.dat, and the title.
//
// The colours come from the trace of a first run that draws them in the same
// order without playing: it leaves the game with Space right after each
// release and comes back through the title, so every visit releases one
// block, 8000 ms after the one before, and nothing else draws random numbers.
#include "replay_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kBlocks = 300;
// Frames from a block's release frame (which moves it once) to its turns and its exit.
constexpr int kToUpperJunction = 97;
constexpr int kToLowerJunction = 157;
constexpr int kToExit = 203;
constexpr int kBannerFrames = 100; // 3000 ms
constexpr int kFirstRelease = 212;  // entered as below: the game starts in frame 211

const std::string kEnterGame =
    "60 tap Down     # on to the second card\n"
    "108 tap Enter   # resting there: fade-out, the game from frame 160\n";

struct Release {
    int frame;
    int colour;
};

std::vector<Release> releasesIn(const ReplayRun& run) {
    std::vector<Release> releases;
    for (std::size_t f = 0; f < run.frames.size(); ++f)
        for (const std::string& line : run.frames[f])
            if (line.rfind("randomInt 3 = ", 0) == 0)
                releases.push_back({static_cast<int>(f) + 1, std::stoi(line.substr(14))});
    return releases;
}

// The release frames of one game: each release is due in the first frame at
// least its interval after the one before, and comes in the frame after.
std::vector<int> releaseFramesOfOneGame() {
    std::vector<int> frames{kFirstRelease};
    for (int remaining = kBlocks - 1; remaining > 0; --remaining) {
        int interval = remaining >= 286   ? 8000
                       : remaining >= 276 ? 7000
                       : remaining >= 251 ? 5000
                       : remaining >= 201 ? 4000
                       : remaining >= 151 ? 3000
                       : remaining >= 101 ? 1500
                                          : 1000;
        frames.push_back(frames.back() + (interval + 29) / 30 + 1);
    }
    return frames;
}

// One block per visit: Space in the frame after its release, back through
// the title (banner 57 frames, then Down, 47 frames later Enter, 52 frames
// of fade-out) and the 52 frames of fade-in; the next release comes 268
// frames (8000 ms and the due frame) after the last.
std::string colourProbeScript() {
    std::ostringstream script;
    script << kEnterGame;
    for (int i = 0; i < kBlocks; ++i) {
        int release = kFirstRelease + 268 * i;
        script << release + 1 << " tap Space\n";
        script << release + 59 << " tap Down\n";
        script << release + 106 << " tap Enter\n";
    }
    return script.str();
}

// Colour k needs the switches (upper, lower) at (1, 1) for 0, (1, 0) for 1,
// (0, 1) for 2 and (0, 0) for 3: each set in the frame its block reaches the
// junction, as the keys are read before the blocks move.
std::string sortingScript(const std::vector<int>& frames, const std::vector<Release>& colours) {
    std::ostringstream script;
    script << kEnterGame;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        script << frames[i] + kToUpperJunction << " tap " << (colours[i].colour <= 1 ? "X" : "Z") << '\n';
        script << frames[i] + kToLowerJunction << " tap " << (colours[i].colour % 2 == 0 ? "V" : "C") << '\n';
    }
    return script.str();
}

std::int32_t storedInt(const std::string& save, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(save.at(offset + i));
    return static_cast<std::int32_t>(v);
}

TEST(ReplayForkedRoadTest, AllBlocksSortedFromTheTitleAndBack) {
    const int probeFrames = kFirstRelease + 268 * (kBlocks - 1) + 2;
    ReplayRun probe =
        runReplay(colourProbeScript(), {"--no-render --seed 5 --frames " + std::to_string(probeFrames), "", ""});
    ASSERT_EQ(probe.exitStatus, 0);
    const std::vector<Release> colours = releasesIn(probe);
    ASSERT_EQ(colours.size(), static_cast<std::size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) ASSERT_EQ(colours[i].frame, kFirstRelease + 268 * i) << i;

    const std::vector<int> frames = releaseFramesOfOneGame();
    const int lastExit = frames.back() + kToExit;
    const int titleFrame = lastExit + kBannerFrames + 1;
    ReplayRun run = runReplay(sortingScript(frames, colours),
                              {"--no-render --seed 5 --frames " + std::to_string(titleFrame + 1), "", ""});
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(titleFrame + 1));

    const std::vector<Release> released = releasesIn(run);
    ASSERT_EQ(released.size(), static_cast<std::size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_EQ(released[i].frame, frames[i]) << i;
        ASSERT_EQ(released[i].colour, colours[i].colour) << i;
    }
    EXPECT_TRUE(run.frameHas(kFirstRelease - 1, "playMusic sound03Music"));

    int successes = 0, failures = 0;
    for (const auto& frame : run.frames)
        for (const std::string& line : frame) {
            successes += line == "playSound kouka01Sound";
            failures += line == "playSound kouka02Sound";
        }
    EXPECT_EQ(successes, kBlocks);
    EXPECT_EQ(failures, 0);

    EXPECT_EQ(run.firstFrameWith("drawImage 0 0 crImage 1"), lastExit);
    EXPECT_TRUE(run.frameHas(lastExit, "playSound kouka01Sound"));
    EXPECT_TRUE(run.frameHas(lastExit + 1, "drawText 10 10 #00c800 \"残り　　　　：0個\""));
    EXPECT_TRUE(run.frameHas(lastExit + 1, "drawText 10 30 #00c800 \"成功した数　：300個\""));
    EXPECT_TRUE(run.frameHas(lastExit + 1, "drawText 10 50 #00c800 \"最高記録　　：300個\""));
    EXPECT_TRUE(run.frameHas(titleFrame - 1, "drawImage 0 0 crImage 1"));
    EXPECT_FALSE(run.frameHas(titleFrame, "drawImage 0 0 crImage 1"));
    EXPECT_TRUE(run.frameHas(titleFrame, "drawBox 0 0 640 480 #ffffff 1")); // the title's banner on white

    const std::string save = run.file("dat/Savedata.dat");
    ASSERT_EQ(save.size(), 49700u);
    EXPECT_EQ(storedInt(save, 4), 300);
    EXPECT_EQ(storedInt(save, 0), 0);
}

} // namespace
