// The concentration game: fade-in, the deal, picks with the mouse, pairs,
// the time line, the best time, the banner and the save.
#include "clock31.h"
#include "concentration.h"
#include "save_data.h"
#include "scene_harness.h"
#include "shared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFadeFrames = 52; // the deal happens in the 52nd frame

int cardX(int col) { return 55 * col + 5; }
int cardY(int row) { return 75 * row + 5; }

class ConcentrationTest : public ::testing::Test {
protected:
    ConcentrationTest() {
        sinkeiScene = SinkeiScene{};
        shared.SceneId = SCENE_SINKEI;
        shared.fadeAlpha = 255;
    }

    SceneHarness h;
    Shared& shared = h.shared();
    SinkeiScene sinkeiScene{};
    SinkeiScene& s = sinkeiScene;
    SceneFn scene = [this] { sinkeiFrame(shared, sinkeiScene); };

    void frame() { h.runFrame(scene); }
    void frames(int n) { h.runFrames(n, scene); }

    void startGame() {
        frames(kFadeFrames);
        ASSERT_EQ(s.sinkeiStarted, 1);
    }

    // One frame with the left button held at (x, y), then the button let go.
    void clickAt(int x, int y) {
        h.setMouse(x, y, 1);
        frame();
        h.setMouse(x, y, 0);
    }
    void clickCard(int col, int row) { clickAt(cardX(col) + 25, cardY(row) + 35); }

    bool faceUp(int col, int row) const { return s.cardFaceUp[col][row] == 1; }

    // Two positions holding equal values, and two holding different ones.
    std::pair<std::pair<int, int>, std::pair<int, int>> findCards(bool equal) const {
        for (int a = 0; a < SINKEI_CARDS; ++a)
            for (int b = a + 1; b < SINKEI_CARDS; ++b) {
                int va = s.cardValue[a / SINKEI_ROWS][a % SINKEI_ROWS];
                int vb = s.cardValue[b / SINKEI_ROWS][b % SINKEI_ROWS];
                if (va != -1 && vb != -1 && (va == vb) == equal)
                    return {{a / SINKEI_ROWS, a % SINKEI_ROWS}, {b / SINKEI_ROWS, b % SINKEI_ROWS}};
            }
        ADD_FAILURE() << "no such cards";
        return {};
    }

    // Leaves one pair of value 7 at (0, 0) and (0, 1); every other card removed.
    void leaveOnePair() {
        for (auto& column : s.cardValue)
            for (int& value : column) value = -1;
        s.cardValue[0][0] = s.cardValue[0][1] = 7;
    }

    // Turns the last pair (both cards at once, on their shared border line) and
    // lets it go exactly 1000 ms later, with the game clock then at `seconds` and a half.
    void finishAfter(int seconds) {
        leaveOnePair();
        clickAt(30, 80);
        ASSERT_EQ(s.pickCount, 2);
        int removal = s.lastPickTime + 1000;
        s.sinkeiStartTime = removal - seconds * 1000 - 500;
        h.kit().setClock(removal);
        frame();
        ASSERT_EQ(s.sinkeiEndState, 2);
    }

    int lineIndex(const std::string& prefix) const {
        const auto& lines = h.lines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(ConcentrationTest, FadeInDrawsTheBacksUnderTheOverlayAndDealsInThe52ndFrame) {
    frame();
    EXPECT_EQ(lineIndex("drawImage 0 0 sinkeiBackImage 1"), lineIndex("drawImage "));
    EXPECT_EQ(h.count("drawImage 5 5 cardImages[52] 1"), 1);
    EXPECT_EQ(h.count("drawImage "), 1 + SINKEI_CARDS);
    EXPECT_TRUE(h.drew("setBlendMode 1 255"));
    EXPECT_LT(lineIndex("drawImage 555 380 cardImages[52] 1"), lineIndex("drawBox 0 0 640 480 #000000 1"));
    EXPECT_EQ(shared.fadeAlpha, 250);
    EXPECT_EQ(h.count("randomInt"), 0);

    frames(kFadeFrames - 2);
    EXPECT_EQ(s.sinkeiStarted, 0);
    EXPECT_EQ(shared.fadeAlpha, 0);

    frame(); // overlay at 0, then the deal and the first play step
    EXPECT_TRUE(h.drew("setBlendMode 1 0"));
    EXPECT_EQ(s.sinkeiStarted, 1);
    EXPECT_EQ(s.sinkeiStartTime, h.kit().clock() - 30);
    EXPECT_TRUE(h.drew("playMusic sound02Music"));
    EXPECT_GE(h.count("randomInt 10 = "), SINKEI_CARDS);
    EXPECT_TRUE(h.drew("drawText 100 460 #000096 \"ベストタイム：記録なし　現在経過時間：0秒\""));
}

TEST_F(ConcentrationTest, SpaceDuringTheFadeInDoesNothing) {
    frames(10);
    h.tap(KEY_SPACE, scene);
    EXPECT_EQ(shared.SceneId, SCENE_SINKEI);
    EXPECT_EQ(shared.fadeAlpha, 255 - 11 * 5);
}

TEST_F(ConcentrationTest, EveryDealHoldsTheValuesOfTheTable) {
    std::vector<int> table(dealTable, dealTable + SINKEI_CARDS);
    std::sort(table.begin(), table.end());
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        s.sinkeiStarted = 0;
        shared.fadeAlpha = 255;
        startGame();
        std::vector<int> dealt;
        for (int col = 0; col < SINKEI_COLUMNS; ++col)
            for (int row = 0; row < SINKEI_ROWS; ++row) {
                dealt.push_back(s.cardValue[col][row]);
                EXPECT_FALSE(faceUp(col, row));
            }
        std::sort(dealt.begin(), dealt.end());
        EXPECT_EQ(dealt, table);
        EXPECT_EQ(std::count(s.dealSlotTaken, s.dealSlotTaken + SINKEI_CARDS, 1), SINKEI_CARDS);
    }
}

TEST_F(ConcentrationTest, ThePickedCardShowsItsFaceFromTheNextFrame) {
    startGame();
    clickCard(3, 2);
    EXPECT_TRUE(faceUp(3, 2));
    EXPECT_TRUE(h.drew("drawImage 170 155 cardImages[52] 1"));
    EXPECT_EQ(s.lastPickTime, h.kit().clock() - 30);
    frame();
    EXPECT_TRUE(h.drew("drawImage 170 155 cardImages[" + std::to_string(s.cardValue[3][2]) + "] 1"));
    EXPECT_EQ(h.count("drawImage 170 155 "), 1);
}

// The hit rectangle of a card is 55 col + 5 .. 55 col + 60 by 75 row + 5 ..
// 75 row + 80, both bounds included; outside the grid nothing is picked.
TEST_F(ConcentrationTest, HitRectanglesIncludeTheirBounds) {
    struct Case {
        int x, y;
        int col, row; // -1: nothing picked
    };
    const Case cases[] = {
        {5, 5, 0, 0},     {4, 5, -1, -1},    {5, 4, -1, -1},   {610, 455, 10, 5},
        {611, 455, -1, -1}, {610, 456, -1, -1}, {116, 156, 2, 2}, {116, 81, 2, 1},
    };
    startGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        clickAt(c.x, c.y);
        if (c.col < 0) {
            EXPECT_EQ(s.pickCount, 0);
        } else {
            ASSERT_EQ(s.pickCount, 1);
            EXPECT_EQ(s.pickedCards[0][0], c.col);
            EXPECT_EQ(s.pickedCards[0][1], c.row);
        }
        for (auto& column : s.cardFaceUp)
            for (int& up : column) up = 0;
        s.pickCount = 0;
    }
}

// On a line two cards share, both are eligible in one frame and the one
// earlier in column-then-row order is picked first.
TEST_F(ConcentrationTest, SharedBorderLinePicksTheEarlierCardFirst) {
    struct Case {
        int x, y;
        int first[2], second[2];
    };
    const Case cases[] = {
        {60, 40, {0, 0}, {1, 0}},     // vertical line between columns 0 and 1
        {300, 230, {5, 2}, {5, 3}},   // horizontal line between rows 2 and 3
        {115, 305, {1, 3}, {1, 4}},   // a corner of four cards: the first two of column 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        s.sinkeiStarted = 0;
        shared.fadeAlpha = 0;
        frame(); // a fresh deal
        clickAt(c.x, c.y);
        ASSERT_EQ(s.pickCount, 2);
        EXPECT_EQ(s.pickedCards[0][0], c.first[0]);
        EXPECT_EQ(s.pickedCards[0][1], c.first[1]);
        EXPECT_EQ(s.pickedCards[1][0], c.second[0]);
        EXPECT_EQ(s.pickedCards[1][1], c.second[1]);
    }
}

TEST_F(ConcentrationTest, FaceUpRemovedAndThirdCardsAreNotPicked) {
    startGame();
    clickCard(0, 0);
    int time = s.lastPickTime;
    clickCard(0, 0); // already face up
    EXPECT_EQ(s.pickCount, 1);
    EXPECT_EQ(s.lastPickTime, time);

    s.cardValue[4][4] = -1;
    clickCard(4, 4); // removed
    EXPECT_EQ(s.pickCount, 1);
    EXPECT_FALSE(faceUp(4, 4));

    clickCard(1, 0);
    EXPECT_EQ(s.pickCount, 2);
    clickCard(2, 0); // a third card while two are face up
    EXPECT_EQ(s.pickCount, 2);
    EXPECT_FALSE(faceUp(2, 0));
}

// The button counts while held: dragging picks each face-down card passed over.
TEST_F(ConcentrationTest, HeldButtonPicksCardsPassedOver) {
    startGame();
    h.setMouse(30, 40, 1);
    frames(3); // resting on one card picks it once
    EXPECT_EQ(s.pickCount, 1);
    h.setMouse(85, 40, 1);
    frame();
    EXPECT_EQ(s.pickCount, 2);
    EXPECT_TRUE(faceUp(0, 0));
    EXPECT_TRUE(faceUp(1, 0));
}

TEST_F(ConcentrationTest, PairIsRemovedOnceItWasShown1000Ms) {
    startGame();
    auto [a, b] = findCards(true);
    clickCard(a.first, a.second);
    clickCard(b.first, b.second);
    int second = s.lastPickTime;

    h.kit().setClock(second + 999);
    frame();
    EXPECT_EQ(s.pickCount, 2);
    EXPECT_NE(s.cardValue[a.first][a.second], -1);

    h.kit().setClock(second + 1000);
    frame();
    EXPECT_EQ(s.pickCount, 0);
    EXPECT_EQ(s.cardValue[a.first][a.second], -1);
    EXPECT_EQ(s.cardValue[b.first][b.second], -1);
    frame();
    EXPECT_EQ(h.count("drawImage " + std::to_string(cardX(a.first)) + " " + std::to_string(cardY(a.second)) + " "),
              0);
}

TEST_F(ConcentrationTest, MismatchTurnsEveryCardFaceDown) {
    startGame();
    auto [a, b] = findCards(false);
    int va = s.cardValue[a.first][a.second], vb = s.cardValue[b.first][b.second];
    s.cardFaceUp[9][5] = 1; // whatever else is face up goes down too
    clickCard(a.first, a.second);
    clickCard(b.first, b.second);
    h.kit().setClock(s.lastPickTime + 1000);
    frame();
    EXPECT_EQ(s.pickCount, 0);
    for (int col = 0; col < SINKEI_COLUMNS; ++col)
        for (int row = 0; row < SINKEI_ROWS; ++row) EXPECT_FALSE(faceUp(col, row)) << col << "," << row;
    EXPECT_EQ(s.cardValue[a.first][a.second], va);
    EXPECT_EQ(s.cardValue[b.first][b.second], vb);
}

TEST_F(ConcentrationTest, TimeLineShowsTheBestAndTheElapsedSeconds) {
    shared.saveData.bestSinkeiSeconds = 42;
    startGame();
    h.kit().setClock(s.sinkeiStartTime + 5999);
    frame();
    EXPECT_TRUE(h.drew("makeColor 0 0 150 = #000096"));
    EXPECT_TRUE(h.drew("drawText 100 460 #000096 \"ベストタイム：42秒　現在経過時間：5秒\""));
}

// Equal keeps the record, lower replaces it, 0 (no record) is always replaced.
TEST_F(ConcentrationTest, BestTimeRules) {
    struct Case {
        int best, elapsed, expected;
    };
    const Case cases[] = {{0, 40, 40}, {40, 40, 40}, {41, 40, 40}, {39, 40, 39}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.best << " " << c.elapsed);
        shared.saveData.bestSinkeiSeconds = c.best;
        s.sinkeiStarted = 0;
        shared.fadeAlpha = 0;
        frame();
        finishAfter(c.elapsed);
        EXPECT_EQ(shared.saveData.bestSinkeiSeconds, c.expected);
    }
}

// The banner starts in the frame the last pair goes, over the time line,
// which shows the new best from the next frame on; the save is written once,
// 3000 ms later, and the title returns.
TEST_F(ConcentrationTest, BannerThenOneSaveAndTheTitle) {
    startGame();
    finishAfter(37);
    int bannerStart = s.lastPickTime;
    EXPECT_EQ(bannerStart, h.kit().clock() - 30);
    // The finishing frame draws its time line before it takes the best time.
    int timeLine = lineIndex("drawText 100 460 #000096 \"ベストタイム：記録なし　現在経過時間：37秒\"");
    EXPECT_GE(timeLine, 0);
    EXPECT_LT(timeLine, lineIndex("drawImage 0 0 crImage 1"));

    int writes = 0, lastWriteFrame = 0;
    while (shared.SceneId == SCENE_SINKEI && h.frameNumber() < 1000) {
        frame();
        EXPECT_TRUE(h.drew("drawImage 0 0 crImage 1"));
        EXPECT_EQ(h.count("drawText 100 460 #000096 \"ベストタイム：37秒　現在経過時間："), 1);
        if (fs::exists("dat/Savedata.dat")) {
            ++writes;
            lastWriteFrame = h.frameNumber();
            EXPECT_GE(h.kit().clock() - 30 - bannerStart, 3000);
            fs::remove("dat/Savedata.dat");
        } else {
            EXPECT_LT(h.kit().clock() - 30 - bannerStart, 3000);
        }
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(lastWriteFrame, h.frameNumber());
    EXPECT_EQ(shared.SceneId, SCENE_TITLE);
    EXPECT_EQ(s.sinkeiStarted, 0);
    EXPECT_EQ(s.sinkeiEndState, 0);
}

// The millisecond clock wraps to 0 after 2^31 - 1; times measured across
// the wrap still count on, so the banner ends after its 3000 ms.
TEST_F(ConcentrationTest, BannerAndElapsedTimeCountAcrossTheClockWrap) {
    h.kit().setClock(0x80000000LL - 4060); // the last pair goes 1500 ms before the wrap
    startGame();
    finishAfter(12);
    int frames = 1;
    while (shared.SceneId == SCENE_SINKEI && frames < 200) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 101); // the finishing frame and 100 of 30 ms
    EXPECT_LT(kit::clockValue(h.kit().clock()), 20000);
    EXPECT_TRUE(h.drew("drawText 100 460 #000096 \"ベストタイム：12秒　現在経過時間：15秒\""));
    EXPECT_TRUE(fs::exists("dat/Savedata.dat"));
}

TEST_F(ConcentrationTest, WholeGameStoresItsTimeInTheSaveFile) {
    startGame();
    while (s.sinkeiEndState == 0 && h.frameNumber() < 5000) {
        auto [a, b] = findCards(true);
        clickCard(a.first, a.second);
        clickCard(b.first, b.second);
        while (s.pickCount == 2) frame();
    }
    // 33 pairs, 36 frames each: two picks, then the 1000 ms look.
    EXPECT_EQ(shared.saveData.bestSinkeiSeconds, 33 * 36 * 30 / 1000);
    while (shared.SceneId == SCENE_SINKEI && h.frameNumber() < 6000) frame();
    SaveData stored{};
    std::FILE* f = std::fopen("dat/Savedata.dat", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fread(&stored, 1, sizeof stored, f), sizeof stored);
    std::fclose(f);
    EXPECT_EQ(stored.bestSinkeiSeconds, 35);
}

// Space in play or under the banner goes straight back to the title, without
// the banner's save; the new best stays in memory and the next visit deals
// a fresh board.
TEST_F(ConcentrationTest, SpaceLeavesWithoutSaving) {
    startGame();
    clickCard(0, 0);
    h.tap(KEY_SPACE, scene);
    EXPECT_EQ(shared.SceneId, SCENE_TITLE);
    EXPECT_EQ(s.sinkeiStarted, 0);

    shared.SceneId = SCENE_SINKEI;
    shared.fadeAlpha = 255;
    startGame();
    EXPECT_EQ(s.pickCount, 0);
    finishAfter(50);
    frames(10);
    h.tap(KEY_SPACE, scene);
    EXPECT_EQ(shared.SceneId, SCENE_TITLE);
    EXPECT_EQ(s.sinkeiStarted, 0);
    EXPECT_EQ(s.sinkeiEndState, 2); // kept until the next deal
    EXPECT_EQ(shared.saveData.bestSinkeiSeconds, 50);
    EXPECT_FALSE(fs::exists("dat/Savedata.dat"));

    shared.SceneId = SCENE_SINKEI;
    shared.fadeAlpha = 255;
    startGame();
    EXPECT_EQ(s.sinkeiEndState, 0);
    EXPECT_FALSE(h.drew("drawImage 0 0 crImage 1"));
    clickCard(5, 5);
    EXPECT_EQ(s.pickCount, 1);
}

} // namespace
