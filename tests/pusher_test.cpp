// The medal pusher scene on the headless kit: what a frame draws and in
// which order, the restore and the fade-in, the shooter and its shots,
// leaving with Space and the save file, and saves full of nonsense.
#include "kit.h"
#include "medal_pass.h"
#include "pusher.h"
#include "pusher_tables.h"
#include "save_data.h"
#include "scene_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

struct PusherRun {
    SceneHarness h;
    std::unique_ptr<PusherScene> scene = std::make_unique<PusherScene>();

    PusherRun() {
        h.shared().SceneId = SCENE_PUSHER;
        h.shared().fadeAlpha = 255; // as the title hands over
    }
    SaveData& record() { return h.shared().saveData; }
    PusherScene& p() { return *scene; }
    void frame() { h.runFrame([this] { pusherFrame(h.shared(), *scene); }); }
    void frames(int n) {
        for (int k = 0; k < n; ++k) frame();
    }
    void tap(int key) {
        h.press(key);
        frame();
        h.release(key);
    }
    // The index of the first line of the last frame starting with prefix, or -1.
    int at(const std::string& prefix) const {
        const auto& lines = h.lines();
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(k);
        return -1;
    }
    std::vector<std::string> linesStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : h.lines())
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string recordBytes(const SaveData& s) { return std::string(reinterpret_cast<const char*>(&s), sizeof s); }

// The first visit with a fresh record: the pusher starts from rest, every
// lamp is off, the picture lies under the black overlay with the panel on
// top, and the fade-in ends in the 52nd frame with 1000 medals and the music.
TEST(PusherScene, AFirstVisitFadesInAndGivesTheFirstThousandMedals) {
    PusherRun run;
    run.frame();
    EXPECT_EQ(run.linesStarting("drawModelFrame pRanpModel"),
              (std::vector<std::string>{"drawModelFrame pRanpModel 0", "drawModelFrame pRanpModel 1",
                                        "drawModelFrame pRanpModel 2", "drawModelFrame pRanpModel 3"}));
    EXPECT_EQ(run.linesStarting("drawModelFrame pHrModel"),
              (std::vector<std::string>{"drawModelFrame pHrModel 5", "drawModelFrame pHrModel 6",
                                        "drawModelFrame pHrModel 7", "drawModelFrame pHrModel 8",
                                        "drawModelFrame pHrModel 9"}));
    EXPECT_EQ(run.linesStarting("drawModelFrame reelCopies"),
              (std::vector<std::string>{"drawModelFrame reelCopies[0] 0", "drawModelFrame reelCopies[1] 0",
                                        "drawModelFrame reelCopies[2] 0"}));
    EXPECT_TRUE(run.h.drew("setModelPosition pPushModel 320 -300 600"));
    EXPECT_TRUE(run.h.drew("setModelPosition pMed2Model 0 -238 0")); // the shooter's place of the frame before
    EXPECT_TRUE(run.h.drew("setModelPosition medalCopies[0] 0 0 0"));
    EXPECT_EQ(run.h.count("drawModel medalCopies"), 1); // slot 0 only
    EXPECT_TRUE(run.h.drew("setBlendMode 1 255"));
    EXPECT_TRUE(run.h.drew("drawText 10 10 #ff0000 \"残り枚数:0\""));

    // Frame order: the machine and the medals, then the camera, the
    // overlay, the light, the panel and its texts.
    const int order[] = {run.at("drawModel pDaiModel"), run.at("setModelRotation pDaiModel 0 1.5708 0"),
                         run.at("drawModel pPushModel"), run.at("drawModel pMed2Model"),
                         run.at("drawModelFrame pRanpModel"), run.at("drawModelFrame pHrModel"),
                         run.at("drawModelFrame reelCopies[0]"), run.at("isKeyDown 200"),
                         run.at("drawModel medalCopies[0]"), run.at("setCamera 320 -5 100 0.523599 0 0"),
                         run.at("setBlendMode 1 255"), run.at("setLightDirection 0 -1 5"),
                         run.at("drawImage 0 0 pSukoa3Image 1"), run.at("makeColor 255 0 0"),
                         run.at("drawText 10 10"), run.at("drawText 10 30 #ff0000 \"払い出し枚数:0\""),
                         run.at("drawText 10 50 #ff0000 \"Z/Xでコイン発射\"")};
    for (std::size_t k = 0; k < std::size(order); ++k) {
        ASSERT_GE(order[k], 0) << k;
        if (k > 0) {
            EXPECT_LT(order[k - 1], order[k]) << k;
        }
    }

    // The restore put the saved zeros back after the first frame's motion,
    // so the pusher starts from rest in the second.
    run.frames(2);
    EXPECT_TRUE(run.h.drew("setModelPosition pPushModel 320 -300 600"));
    run.frame();
    EXPECT_TRUE(run.h.drew("setModelPosition pPushModel 320 -300 600.2"));

    run.frames(47);
    EXPECT_EQ(run.p().pusherPhase, 1);
    EXPECT_EQ(run.record().medalsLeft, 0);
    run.frame(); // the 52nd: the overlay at 0 ends the fade
    EXPECT_TRUE(run.h.drew("setBlendMode 1 0"));
    EXPECT_TRUE(run.h.drew("playMusic sound06Music"));
    EXPECT_TRUE(run.h.drew("drawText 10 10 #ff0000 \"残り枚数:1000\""));
    EXPECT_EQ(run.p().pusherPhase, 2);
    run.frame();
    EXPECT_EQ(run.h.count("setBlendMode"), 0);
    EXPECT_EQ(run.h.count("playMusic"), 0);
}

// Lamps by the stock and by the jackpot counter; values out of range light
// nothing and draw no lamp.
TEST(PusherScene, TheLampsShowTheStockAndTheJackpotCounter) {
    struct Case {
        int stock, counter;
        std::vector<int> ranp, hr;
    };
    const Case cases[] = {
        {1, 1, {4, 1, 2, 3}, {0, 6, 7, 8, 9}},
        {3, 4, {4, 5, 6, 3}, {0, 1, 2, 3, 9}},
        {4, 5, {4, 5, 6, 7}, {0, 1, 2, 3, 4}},
        {4, 6, {4, 5, 6, 7}, {}},
        {4, -1, {4, 5, 6, 7}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stock) + " " + std::to_string(c.counter));
        PusherRun run;
        run.p().slotStock = c.stock;
        run.p().lotteryState = LOTTERY_BONUS; // busy: the stock stays as it is
        run.p().bonusStartTime = kit::readClockMs();
        run.record().jackpotCounter = c.counter;
        run.frame();
        std::vector<int> ranp, hr;
        for (const std::string& line : run.linesStarting("drawModelFrame pRanpModel "))
            ranp.push_back(std::stoi(line.substr(26)));
        for (const std::string& line : run.linesStarting("drawModelFrame pHrModel "))
            hr.push_back(std::stoi(line.substr(24)));
        EXPECT_EQ(ranp, c.ranp);
        EXPECT_EQ(hr, c.hr);
    }
}

// During the bonus the lottery writes its three white texts; the panel,
// drawn after them, leaves their place clear.
TEST(PusherScene, TheBonusTextsComeBeforeThePanel) {
    PusherRun run;
    run.p().lotteryState = LOTTERY_BONUS;
    run.p().bonusEntered = 3;
    run.p().bonusStartTime = kit::readClockMs() - 59000;
    run.frame();
    const int white = run.at("makeColor 255 255 255");
    const int seconds = run.at("drawText 500 5 #ffffff \"残り時間：1秒\"");
    const int entered = run.at("drawText 500 25 #ffffff \"入った数：3枚\"");
    const int paid = run.at("drawText 500 45 #ffffff \"GET枚数 ：15枚\"");
    const int panel = run.at("drawImage 0 0 pSukoa3Image 1");
    ASSERT_GE(white, 0);
    EXPECT_LT(white, seconds);
    EXPECT_LT(seconds, entered);
    EXPECT_LT(entered, paid);
    EXPECT_LT(paid, panel);
    run.frames(34); // 60 s after the start: the texts show 0, and the bonus ends
    EXPECT_TRUE(run.h.drew("drawText 500 5 #ffffff \"残り時間：0秒\""));
    EXPECT_TRUE(run.h.drew("playSound kouka10Sound"));
    EXPECT_EQ(run.p().lotteryState, LOTTERY_PAYOUT);
    EXPECT_EQ(run.p().payoutRemaining, 15);
}

// Past the fade-in and the first 5 frames of play, which the shot cooldown
// (0 at the start of the program) waits for; the shooter stands at (150, 800).
void playing(PusherRun& run) {
    run.frames(56);
    ASSERT_EQ(run.p().pusherPhase, 2);
    ASSERT_EQ(run.p().shotCooldown, 5);
}

int medalsOut(const SaveData& s) {
    int n = 0;
    for (int slot = 1; slot < MEDAL_SLOTS; ++slot) n += s.medalState[slot] == MEDAL_DROPPING;
    return n;
}

TEST(PusherScene, TheShooterStopsAtItsLimitsAndShootsFromWhereItStands) {
    PusherRun run;
    playing(run);
    run.h.press(KEY_LEFT);
    run.h.press(KEY_DOWN);
    for (int k = 0; k < 10; ++k) {
        run.frame();
        EXPECT_EQ(run.p().shooterX, 145);
        EXPECT_EQ(run.p().shooterZ, 795);
    }
    run.tap(KEY_Z);
    EXPECT_EQ(run.record().medalX[1], 145.0f);
    EXPECT_EQ(run.record().medalZ[1], 795.0f);
    EXPECT_EQ(run.record().medalY[1], 0.0f);
    EXPECT_EQ(run.record().medalState[1], MEDAL_DROPPING);
    run.h.release(KEY_LEFT);
    run.h.release(KEY_DOWN);
    run.h.press(KEY_RIGHT);
    run.h.press(KEY_UP);
    run.frames(100);
    EXPECT_EQ(run.p().shooterX, 490);
    EXPECT_EQ(run.p().shooterZ, 905);
    EXPECT_TRUE(run.h.drew("setModelPosition pMed2Model 490 -238 905"));
}

TEST(PusherScene, ShotsComeAtLeastFiveFramesApartAndOncePerPress) {
    PusherRun run;
    playing(run);
    run.tap(KEY_Z);
    ASSERT_EQ(medalsOut(run.record()), 1);
    EXPECT_EQ(run.record().medalsLeft, 999);
    run.frames(3);
    run.tap(KEY_X); // 4 frames after the shot
    EXPECT_EQ(medalsOut(run.record()), 1);
    run.tap(KEY_Z); // 5 frames after
    EXPECT_EQ(medalsOut(run.record()), 2);

    run.frames(5);
    run.h.press(KEY_Z); // held: one shot
    run.frames(30);
    run.h.release(KEY_Z);
    EXPECT_EQ(medalsOut(run.record()), 3);
    run.frames(5);
    run.h.press(KEY_Z);
    run.h.press(KEY_X); // together: one shot
    run.frame();
    run.h.release(KEY_Z);
    run.h.release(KEY_X);
    EXPECT_EQ(medalsOut(run.record()), 4);
    EXPECT_EQ(run.record().medalsLeft, 996);
}

TEST(PusherScene, NoShotWithoutMedalsOrAFreeSlot) {
    PusherRun run;
    playing(run);
    run.record().medalsLeft = 0;
    run.tap(KEY_Z);
    EXPECT_EQ(medalsOut(run.record()), 0);
    run.record().medalsLeft = 5;
    // Every slot in use (a state no rule moves; slot 0 becomes a back medal).
    for (int slot = 0; slot < MEDAL_SLOTS; ++slot) run.record().medalState[slot] = 7;
    run.frames(5);
    run.tap(KEY_Z);
    EXPECT_EQ(run.record().medalsLeft, 5);
}

// Space saves and leaves in every phase; the next visit restores the
// pusher's motion and fades in again, with the lottery where it was.
TEST(PusherScene, SpaceSavesTheWholeRecordAndTheNextVisitRestores) {
    PusherRun run;
    run.frames(10);
    run.p().payoutRemaining = 7; // the lottery keeps what it has
    run.tap(KEY_SPACE);
    EXPECT_EQ(run.h.shared().SceneId, SCENE_TITLE);
    EXPECT_EQ(run.p().pusherPhase, 0);
    EXPECT_TRUE(run.h.drew("drawText 10 30 #ff0000 \"払い出し枚数:7\"")); // the panel still drawn
    EXPECT_EQ(run.record().savedPusherPos, run.p().pusherPos);
    EXPECT_EQ(run.record().savedPusherSpeed, run.p().pusherSpeed);
    EXPECT_EQ(fileBytes(run.h.workDir() + "/dat/Savedata.dat"), recordBytes(run.record()));

    const float pos = run.p().pusherPos;
    run.p().pusherPos = 77; // the live value is replaced at the next visit
    run.h.shared().SceneId = SCENE_PUSHER;
    run.h.shared().fadeAlpha = 255;
    run.frame();
    EXPECT_TRUE(run.h.drew("setModelPosition pPushModel 320 -300 677")); // drawn before the restore
    EXPECT_EQ(run.p().pusherPhase, 1);
    EXPECT_TRUE(run.h.drew("setBlendMode 1 255"));
    run.frame();
    EXPECT_FALSE(run.h.drew("setModelPosition pPushModel 320 -300 677"));
    EXPECT_NE(run.p().pusherPos, 77.0f);
    EXPECT_NEAR(run.p().pusherPos, pos, 7.0f);
    EXPECT_EQ(run.p().payoutRemaining, 7);
}

// A full table survives: the file holds the record byte for byte, reserved
// bytes and the unused elements 2000..2019 included, and reads back whole.
TEST(PusherScene, AFullTableRoundTripsThroughTheSaveFile) {
    PusherRun run;
    SaveData& s = run.record();
    fillRandomTable(s, 21, MEDAL_SLOTS);
    for (int k = 0; k < 297; ++k) s.reserved[k] = 1000 + k;
    for (int k = 2000; k < 2020; ++k) s.medalState[k] = 9, s.medalX[k] = -1.5f, s.medalKind[k] = k;
    s.jackpotCounter = 3;
    s.medalsLeft = 123;
    playing(run);
    run.frames(40);
    run.tap(KEY_SPACE);
    const std::string written = fileBytes(run.h.workDir() + "/dat/Savedata.dat");
    ASSERT_EQ(written.size(), sizeof(SaveData));
    EXPECT_EQ(written, recordBytes(s));
    auto back = std::make_unique<SaveData>();
    readSaveData(run.h.shared().saveFile, *back);
    EXPECT_EQ(recordBytes(*back), written);
    EXPECT_EQ(back->reserved[296], 1296);
    EXPECT_EQ(back->medalKind[2019], 2019);
    EXPECT_GT(medalsInUse(*back), 1000);
}

// Every record a play leaves reads back as it is: the table and the pusher's
// motion are checked as a read would at every frame of a long play, a fresh
// table left alone first (its slot 0 drifts left beside the rail, far out of
// the machine), then a crowded table with long stretches without a shot, and
// the save of a played scene goes through the file unchanged.
TEST(PusherScene, ALongPlayReadsBackUnchanged) {
    auto table = std::make_unique<SaveData>();
    auto scene = std::make_unique<PusherScene>();
    auto cleared = std::make_unique<SaveData>();
    CountingSink sink(11);
    TableRandom shooter(12);
    int changed = 0;
    float leftmost = 0;
    for (int frame = 0; frame < 40000; ++frame) {
        movePusher(*scene);
        medalPass(*table, *scene, sink);
        const bool shooting = frame >= 12000 && (frame < 15000 || (frame / 5000) % 2 == 1);
        if (shooting && frame % 2 == 0)
            createMedal(*table, sink, static_cast<float>(145 + 5 * shooter.upTo(69)),
                        static_cast<float>(795 + 5 * shooter.upTo(22)));
        table->savedPusherPos = scene->pusherPos;
        table->savedPusherDir = scene->pusherDir;
        table->savedPusherSpeed = scene->pusherSpeed;
        *cleared = *table;
        clearImpossiblePusherState(*cleared);
        if (std::memcmp(cleared.get(), table.get(), sizeof(SaveData)) != 0 && ++changed <= 3)
            ADD_FAILURE() << "frame " << frame << ": the record of a play is changed as it is read";
        leftmost = std::min(leftmost, table->medalX[0]);
    }
    EXPECT_EQ(changed, 0);
    EXPECT_LT(leftmost, -20000.0f) << "slot 0 strays while nobody shoots";

    // Slot 0 won over the front edge keeps falling (and is won again) while
    // no shot takes its slot: far below the machine, and read back as it is.
    auto won = std::make_unique<SaveData>();
    won->medalState[0] = MEDAL_FRONT, won->medalLayer[0] = 1;
    won->medalX[0] = 200, won->medalY[0] = -295, won->medalZ[0] = 365;
    for (int frame = 0; frame < 600; ++frame) {
        movePusher(*scene);
        medalPass(*won, *scene, sink);
    }
    EXPECT_LT(won->medalY[0], -2000.0f);
    *cleared = *won;
    clearImpossiblePusherState(*cleared);
    EXPECT_EQ(std::memcmp(cleared.get(), won.get(), sizeof(SaveData)), 0);

    PusherRun run;
    fillRandomTable(run.record(), 23, 1500);
    playing(run);
    for (int k = 0; k < 200; ++k) {
        run.tap(k % 2 ? KEY_Z : KEY_X);
        run.frames(9);
    }
    run.tap(KEY_SPACE);
    const std::string written = fileBytes(run.h.workDir() + "/dat/Savedata.dat");
    auto back = std::make_unique<SaveData>();
    readSaveData(run.h.shared().saveFile, *back);
    EXPECT_EQ(recordBytes(*back), written);
}

// A damaged save whose every slot drops far below the table (no medal could
// ever reach one) reads as an empty table: shots are taken again.
TEST(PusherScene, ASaveOfMedalsThatNeverLandReadsAsAnEmptyTable) {
    PusherRun run;
    SaveData& s = run.record();
    for (int slot = 0; slot < MEDAL_SLOTS; ++slot)
        s.medalState[slot] = MEDAL_DROPPING, s.medalX[slot] = 300, s.medalY[slot] = -1000, s.medalZ[slot] = 900;
    s.medalsLeft = 50;
    s.savedPusherPos = std::numeric_limits<float>::quiet_NaN();
    writeSaveData(run.h.shared().saveFile, s);
    std::memset(&s, 0, sizeof s);
    readSaveData(run.h.shared().saveFile, s);
    EXPECT_EQ(medalsInUse(s), 1) << "all but slot 0, which every pass takes up itself";
    EXPECT_EQ(s.savedPusherPos, 0.0f);
    playing(run);
    run.tap(KEY_Z);
    EXPECT_EQ(s.medalsLeft, 49);
    run.frames(130);
    EXPECT_GE(run.p().pusherPos, 2.9f) << "the pusher swings from rest";
    EXPECT_LE(run.p().pusherPos, 144.1f);
}

// A save full of nonsense plays on: NaN and infinite coordinates, states
// and layers out of range, the pusher's motion undefined, counters at the
// largest int.
TEST(PusherScene, ASaveFullOfNonsensePlaysOn) {
    PusherRun run;
    SaveData& s = run.record();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    fillRandomTable(s, 22, MEDAL_SLOTS);
    for (int slot = 0; slot < MEDAL_SLOTS; slot += 2) {
        switch (slot % 10) {
        case 0: s.medalX[slot] = nan; break;
        case 2: s.medalZ[slot] = -inf; break;
        case 4: s.medalState[slot] = INT_MIN + slot; break;
        case 6: s.medalLayer[slot] = INT_MAX - slot; break;
        case 8: s.medalY[slot] = nan, s.medalLayer[slot] = -7; break;
        }
    }
    s.medalsLeft = INT_MAX;
    s.jackpotCounter = INT_MIN;
    s.savedPusherDir = 1234;
    s.savedPusherPos = nan;
    s.savedPusherSpeed = 3e38f;
    playing(run);
    for (int k = 0; k < 60; ++k) {
        run.tap(k % 2 ? KEY_Z : KEY_X);
        run.frames(4);
    }
    EXPECT_TRUE(run.h.drew("drawText 10 50 #ff0000 \"Z/Xでコイン発射\""));
    EXPECT_EQ(run.h.count("drawModelFrame pHrModel"), 0);
    run.tap(KEY_SPACE);
    EXPECT_EQ(run.h.shared().SceneId, SCENE_TITLE);
}

} // namespace
