// A whole concentration game through the replay runner: from the title into
// the game, every pair turned from the deal read off the trace, the banner,
// the best time in dat/Savedata.dat, the title, and the record kept for the
// next run.
#include "replay_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 11, kRows = 6, kCards = 66;
const int kDealTable[kCards] = {0, 0, 0, 0, 1, 1, 1, 1, 2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
                                5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
                                11, 11, 11, 11, 12, 12, 12, 12, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};

const std::string kEnterGame = "60 tap Enter    # the list rests on the first card\n";

// The board of the deal frame: its draws of randomInt 10 and randomInt 5, in
// pairs, each position taking the first entry of the table not dealt yet.
std::vector<int> dealFromTrace(const std::vector<std::string>& frame) {
    std::vector<int> draws10, draws5;
    for (const std::string& line : frame) {
        if (line.rfind("randomInt 10 = ", 0) == 0) draws10.push_back(std::stoi(line.substr(15)));
        if (line.rfind("randomInt 5 = ", 0) == 0) draws5.push_back(std::stoi(line.substr(14)));
    }
    std::vector<int> board;
    bool taken[kCards] = {};
    std::size_t next = 0;
    for (int position = 0; position < kCards; ++position) {
        int k;
        do {
            if (next >= draws10.size() || next >= draws5.size()) return {};
            k = 6 * draws10[next] + draws5[next];
            ++next;
        } while (taken[k]);
        taken[k] = true;
        board.push_back(kDealTable[k]); // position = 6 column + row
    }
    return next == draws10.size() && next == draws5.size() ? board : std::vector<int>{};
}

std::int32_t storedInt(const std::string& save, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(save.at(offset + i));
    return static_cast<std::int32_t>(v);
}

TEST(ReplayConcentrationTest, WholeGameFromTheTitleKeepsTheBestTime) {
    ReplayRun probe = runReplay(kEnterGame, {"--no-render --seed 7 --frames 200", "", ""});
    ASSERT_EQ(probe.exitStatus, 0);
    const int dealFrame = probe.firstFrameWith("playMusic sound02Music");
    ASSERT_GT(dealFrame, 60);
    const std::vector<int> board = dealFromTrace(probe.frame(dealFrame));
    ASSERT_EQ(board.size(), static_cast<std::size_t>(kCards));

    // Every pair: a click on each card in two frames, then the 1000 ms look
    // (34 frames of 30 ms) removes it; the next pair follows.
    std::map<int, std::vector<int>> byValue;
    for (int p = 0; p < kCards; ++p) byValue[board[p]].push_back(p);
    std::ostringstream script;
    script << kEnterGame;
    int frame = dealFrame + 1, lastRemoval = 0;
    for (const auto& [value, positions] : byValue)
        for (std::size_t i = 0; i + 1 < positions.size(); i += 2) {
            for (int p : {positions[i], positions[i + 1]}) {
                script << frame << " mouse " << 55 * (p / kRows) + 30 << ' ' << 75 * (p % kRows) + 40 << '\n';
                script << frame << " click\n";
                ++frame;
            }
            lastRemoval = frame + 33;
            frame += 34;
        }
    const int titleFrame = lastRemoval + 101; // the banner's 3000 ms, then the title
    ReplayRun run =
        runReplay(script.str(), {"--no-render --seed 7 --frames " + std::to_string(titleFrame + 1), "", ""});
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(titleFrame + 1));

    // 66 cards turned one by one, the last pair gone in the finishing frame:
    // (lastRemoval - dealFrame) frames of 30 ms, 35.64 s.
    const int seconds = (lastRemoval - dealFrame) * 30 / 1000;
    ASSERT_EQ(seconds, 35);
    EXPECT_EQ(run.firstFrameWith("drawImage 0 0 crImage 1"), lastRemoval);
    // The time line is drawn before the best time is taken, so the new best shows from the next frame.
    EXPECT_TRUE(run.frameHas(lastRemoval, "drawText 100 460 #000096 \"ベストタイム：記録なし　現在経過時間：35秒\""));
    EXPECT_TRUE(run.frameHas(lastRemoval + 1, "drawText 100 460 #000096 \"ベストタイム：35秒　現在経過時間：35秒\""));
    EXPECT_TRUE(run.frameHas(titleFrame - 1, "drawImage 0 0 crImage 1"));
    // The title starts over with its banner on white.
    EXPECT_FALSE(run.frameHas(titleFrame, "drawImage 0 0 crImage 1"));
    EXPECT_TRUE(run.frameHas(titleFrame, "drawBox 0 0 640 480 #ffffff 1"));

    const std::string save = run.file("dat/Savedata.dat");
    ASSERT_EQ(save.size(), 49700u);
    EXPECT_EQ(storedInt(save, 0), 35);
    EXPECT_EQ(save.find_first_not_of('\0', 4), std::string::npos); // nothing else was changed

    // The next run of the program reads the record back.
    ReplayRun next = runReplay(kEnterGame, {"--no-render --seed 7 --frames 200", "", run.workDir});
    ASSERT_EQ(next.exitStatus, 0);
    EXPECT_TRUE(
        next.frameHas(dealFrame, "drawText 100 460 #000096 \"ベストタイム：35秒　現在経過時間：0秒\""));
}

} // namespace
