// The medal pusher end to end through the replay runner: from the title's
// fifth card into the pusher, shots, Space back to the title with the save
// file written, the table found again by the next run; and the real
// renderer's picture of a played table, with medals lying on the field and
// riding on the pusher.
#include "image_codec.h"
#include "medal_pass.h"
#include "pusher_motion.h"
#include "pusher_tables.h"
#include "replay_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The title: the list rests on the fifth card in frame 257; Enter fades out
// over 52 frames and the pusher's first frame is the 310th.
const char* const kToThePusher =
    "61 tap Down\n"
    "110 tap Down\n"
    "159 tap Down\n"
    "208 tap Down\n"
    "258 tap Enter\n";
constexpr int kFirstPusherFrame = 310;

std::string recordBytes(const SaveData& s) { return std::string(reinterpret_cast<const char*>(&s), sizeof s); }

SaveData recordOf(const std::string& bytes) {
    SaveData s{};
    std::memcpy(&s, bytes.data(), std::min(bytes.size(), sizeof s));
    return s;
}

TEST(ReplayPusherTest, PlaysFromTheTitleAndItsTableSurvivesTheNextRun) {
    const int play = kFirstPusherFrame + 51; // the fade-in ends in the 52nd frame
    std::string script = kToThePusher;
    for (int k = 0; k < 3; ++k) script += std::to_string(play + 5 + 6 * k) + " tap Z\n";
    script += std::to_string(play + 40) + " tap Space\n";
    ReplayRun first = runReplay(script, "--no-render --seed 3 --frames " + std::to_string(play + 45));
    ASSERT_EQ(first.exitStatus, 0);
    EXPECT_EQ(first.firstFrameWith("drawModel pDaiModel"), kFirstPusherFrame);
    EXPECT_TRUE(first.frameHas(kFirstPusherFrame, "setBlendMode 1 255"));
    EXPECT_EQ(first.firstFrameWith("playMusic sound06Music"), play);
    EXPECT_TRUE(first.frameHas(play, "drawText 10 10 #ff0000 \"残り枚数:1000\""));
    EXPECT_TRUE(first.frameHas(play + 40, "drawText 10 10 #ff0000 \"残り枚数:997\""));
    // Space: the title from the next frame on, the record in the file.
    EXPECT_TRUE(first.frameHas(play + 41, "drawImage 610 0 hanImage 1"));
    EXPECT_FALSE(first.frameHas(play + 41, "drawModel pDaiModel"));
    const std::string saved = first.file("dat/Savedata.dat");
    ASSERT_EQ(saved.size(), sizeof(SaveData));
    const SaveData record = recordOf(saved);
    EXPECT_EQ(record.medalsLeft, 997);
    int dropping = 0;
    for (int slot = 0; slot < MEDAL_SLOTS; ++slot) dropping += record.medalState[slot] == MEDAL_DROPPING;
    EXPECT_EQ(dropping, 3);

    // The next run finds the table as it was left: the same slots drawn at
    // the same places in its first frame, the medals it holds, the pusher.
    ReplayOptions again;
    again.keepDir = first.workDir;
    again.extraArgs = "--no-render --seed 4 --frames " + std::to_string(kFirstPusherFrame);
    ReplayRun second = runReplay(kToThePusher, again);
    ASSERT_EQ(second.exitStatus, 0);
    std::vector<std::string> expected, drawn;
    for (int slot = 0; slot < MEDAL_SLOTS; ++slot)
        if (record.medalState[slot] != MEDAL_FREE || slot == 0)
            expected.push_back("drawModel medalCopies[" + std::to_string(slot) + "]");
    for (const std::string& line : second.frame(kFirstPusherFrame))
        if (line.rfind("drawModel medalCopies[", 0) == 0) drawn.push_back(line);
    EXPECT_EQ(drawn, expected);
    EXPECT_TRUE(second.frameHas(kFirstPusherFrame, "drawText 10 10 #ff0000 \"残り枚数:997\""));
}

// ---- the picture -------------------------------------------------------------

struct Point {
    double x, y;
};

// Where the camera of the pusher (320, -5, 100), looking 30 degrees down
// along +z with a vertical view of 60 degrees, shows a world point.
Point project(double x, double y, double z) {
    const double v = 0.5235988, f = 240 / std::tan(M_PI / 6);
    const double rx = x - 320, ry = y + 5, rz = z - 100;
    const double forward = -std::sin(v) * ry + std::cos(v) * rz;
    const double up = std::cos(v) * ry + std::sin(v) * rz;
    return {320 + f * rx / forward, 240 - f * up / forward};
}

struct Placed {
    int slot;
    double x, y, z;
};

// The medals' places set in a frame (drawn in the next one).
std::vector<Placed> medalPlaces(const std::vector<std::string>& frame) {
    std::vector<Placed> out;
    for (const std::string& line : frame) {
        Placed p{};
        if (std::sscanf(line.c_str(), "setModelPosition medalCopies[%d] %lf %lf %lf", &p.slot, &p.x, &p.y, &p.z) == 4)
            out.push_back(p);
    }
    return out;
}

// A medal's warm gold, or the white of its star (a neighbour may lie over
// it); the field is sky blue, bluer than red.
bool medalColour(const unsigned char* rgb) { return rgb[0] > 180 && rgb[0] > rgb[2] + 5 && rgb[1] + 5 > rgb[2]; }

// A played table: medals on the field in their layers and medals riding on
// the pusher's top. The top of every medal lying in its layer or riding on
// the pusher shows a medal's colours where the rules put it (a sunk medal
// would leave the field's blue there); the bare field between them does not.
TEST(ReplayPusherTest, TheRenderedTableShowsMedalsOnTheFieldAndOnThePusher) {
    auto table = std::make_unique<SaveData>();
    auto scene = std::make_unique<PusherState>();
    CountingSink sink(5);
    TableRandom shooter(6);
    for (int frame = 0; frame < 900; ++frame) {
        movePusher(*scene);
        medalPass(*table, *scene, sink);
        if (frame % 3 == 0)
            createMedal(*table, sink, static_cast<float>(145 + 5 * shooter.upTo(69)),
                        static_cast<float>(795 + 5 * shooter.upTo(22)));
    }
    table->medalsLeft = 500;
    table->savedPusherPos = scene->pusherPos;
    table->savedPusherDir = scene->pusherDir;
    table->savedPusherSpeed = scene->pusherSpeed;

    const int shot = kFirstPusherFrame + 60;
    ReplayOptions options;
    options.saveFile = recordBytes(*table);
    options.extraArgs = "--seed 2 --shots . --frames " + std::to_string(shot);
    ReplayRun run = runReplay(std::string(kToThePusher) + std::to_string(shot) + " shot\n", options);
    ASSERT_EQ(run.exitStatus, 0);
    char name[64];
    std::snprintf(name, sizeof name, "/frame_%05d.png", shot);
    kit::Pixels pixels;
    ASSERT_TRUE(kit::readImageFile(run.workDir + name, pixels));
    ASSERT_EQ(pixels.width, 640);
    auto pixel = [&](Point p) { return &pixels.rgba[4 * (640 * static_cast<int>(p.y) + static_cast<int>(p.x))]; };
    auto onScreen = [](Point p) { return p.x > 20 && p.x < 620 && p.y > 80 && p.y < 460; };

    const std::vector<Placed> places = medalPlaces(run.frame(shot - 1));
    double pusherZ = 0; // pusherPos + 600 as drawn
    for (const std::string& line : run.frame(shot - 1))
        std::sscanf(line.c_str(), "setModelPosition pPushModel 320 -300 %lf", &pusherZ);
    ASSERT_GT(pusherZ, 600);
    int onField = 0, onPusher = 0;
    std::vector<std::string> faults;
    for (const Placed& m : places) {
        const bool resting = m.y == -292 || m.y == -286 || m.y == -280;
        const bool riding = m.y == -238;
        const bool besideTheLane = (m.x < 150 || m.x > 485) && m.z > 600; // behind the raised shoulders
        const bool atTheFace = resting && m.z > pusherZ + 20 - 16;      // half under the pusher
        // Beside the white star in the middle of the medal's face.
        const Point top = project(m.x + 8, m.y + 6, m.z);
        if ((!resting && !riding) || besideTheLane || atTheFace || !onScreen(top)) continue;
        ++(riding ? onPusher : onField);
        const unsigned char* rgb = pixel(top);
        if (!medalColour(rgb))
            faults.push_back("slot " + std::to_string(m.slot) + " at (" + std::to_string(m.x) + ", " +
                             std::to_string(m.y) + ", " + std::to_string(m.z) + ") shows " + std::to_string(rgb[0]) +
                             " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]));
    }
    for (std::size_t k = 0; k < faults.size() && k < 10; ++k) ADD_FAILURE() << faults[k];
    EXPECT_TRUE(faults.empty()) << faults.size() << " medals not seen";
    EXPECT_GE(onField, 100);
    EXPECT_GE(onPusher, 20);

    int bare = 0;
    for (double z = 416; z < 615; z += 12) // behind the gold rails
        for (double x = 70; x < 566; x += 12) {
            bool clear = true;
            for (const Placed& m : places) clear = clear && std::hypot(m.x - x, m.z - z) > 26;
            const Point p = project(x, -292, z);
            if (!clear || !onScreen(p)) continue;
            ++bare;
            EXPECT_FALSE(medalColour(pixel(p))) << "a medal's colour on the bare field at " << x << ", " << z;
        }
    EXPECT_GE(bare, 5);
}

} // namespace
