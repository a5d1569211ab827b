// The train end to end through the replay runner: from the title's fourth
// card into the cab, up to 80 km/h, braking into the first station and
// stopping exactly on the mark for 2000 points, then Space, the banner, the
// new high score in dat/Savedata.dat and the title.
#include "replay_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The title: each Down rests the list on the next card 47 frames later;
// Enter on the fourth card fades out, and the train sets itself up in
// frame 260.
const char* const kToTheTrain =
    "61 tap Down\n"
    "110 tap Down\n"
    "159 tap Down\n"
    "208 tap Enter\n";
constexpr int kSetUpFrame = 260;
constexpr int kFirstDrivingFrame = kSetUpFrame + 51;
constexpr int kBannerFrames = 100;

// The driver's reckoning: what a frame does to the speed and the cm to the
// station, by the lever's notch, as the panel shows them.
struct Cab {
    int notch = 0;
    double speedKmh = 0;
    int toStation = 0;

    void frame(int lever) {
        static const double step[12] = {-0.99, -0.11, -0.09, -0.07, -0.05, -0.01,
                                        -0.005, 0.01, 0.05, 0.07, 0.09, 0.11};
        notch += lever;
        speedKmh += step[notch + 6];
        if (speedKmh >= 80)
            speedKmh = 80;
        else if (speedKmh <= 0)
            speedKmh = 0;
        toStation = static_cast<int>(toStation - speedKmh / 2);
    }
};

struct Plan {
    std::vector<std::pair<int, int>> taps; // frame, +1 Up or -1 Down
    int creepFrame = 0;                    // the frame the lever is back at 0, creeping
    int creepCm = 0;                       // cm left then
    int lastPowerCm = 0;                   // cm left in the last frame on power
    bool overran = false;                  // the mark came before the creep
};

// Power 5 from the first driving frame; at frame `brake` down to brake 5
// (one notch every other frame, as each needs a new press); at 5 km/h back
// to brake 1, at 1.5 km/h to coasting. Below 2 km/h the train creeps 1 cm a
// frame and cannot pass the mark, so it comes to rest on it.
Plan planFrom(int toStation, int brake) {
    Plan plan;
    Cab cab;
    cab.toStation = toStation;
    auto tapAt = [&](int first, int count, int direction) {
        for (int k = 0; k < count; ++k) plan.taps.push_back({first + 2 * k, direction});
    };
    tapAt(kFirstDrivingFrame, 5, +1);
    tapAt(brake, 10, -1);
    int phase = 0; // 0 power and braking, 1 back to brake 1, 2 to coasting
    for (int f = kFirstDrivingFrame; f < kFirstDrivingFrame + 20000; ++f) {
        int lever = 0;
        for (const auto& [frame, direction] : plan.taps)
            if (frame == f) lever = direction;
        cab.frame(lever);
        if (cab.notch >= 1) plan.lastPowerCm = cab.toStation;
        if (cab.toStation <= 0) {
            plan.overran = true;
            return plan;
        }
        if (phase == 0 && cab.notch == -5 && cab.speedKmh <= 5) {
            tapAt(f + 1, 4, +1);
            phase = 1;
        } else if (phase == 1 && cab.notch == -1 && cab.speedKmh <= 1.5) {
            tapAt(f + 1, 1, +1);
            phase = 2;
        } else if (phase == 2 && cab.notch == 0) {
            plan.creepFrame = f;
            plan.creepCm = cab.toStation;
            return plan;
        }
    }
    return plan;
}

std::string scriptOf(const Plan& plan) {
    std::string script = kToTheTrain;
    for (const auto& [frame, direction] : plan.taps)
        script += std::to_string(frame) + (direction > 0 ? " tap Up\n" : " tap Down\n");
    return script;
}

int textValue(const ReplayRun& run, int n, const char* format) {
    for (const std::string& line : run.frame(n)) {
        int value = 0;
        if (std::sscanf(line.c_str(), format, &value) == 1) return value;
    }
    return -1;
}

std::int32_t storedInt(const std::string& save, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(save.at(offset + i));
    return static_cast<std::int32_t>(v);
}

TEST(ReplayTrainTest, StopsExactlyOnTheFirstMarkAndStoresTheNewBest) {
    const char* const kStation = "drawText 250 10 #006400 \"次の駅まで%d cm\"";
    const char* const kScore = "drawText 10 10 #006400 \"スコア%d Pt\"";
    ReplayRun probe = runReplay(kToTheTrain, "--no-render --seed 3 --frames " + std::to_string(kSetUpFrame));
    ASSERT_EQ(probe.exitStatus, 0);
    const int toStation = textValue(probe, kSetUpFrame, kStation);
    ASSERT_GE(toStation, 16500);

    // The latest brake point that still leaves the creep a few cm short of the mark.
    Plan plan;
    for (int brake = kFirstDrivingFrame + 10; plan.creepFrame == 0 || plan.creepCm > 200; ++brake) {
        plan = planFrom(toStation, brake);
        ASSERT_FALSE(plan.overran) << "braking at frame " << brake;
    }
    ASSERT_GT(plan.creepCm, 0);
    ASSERT_GT(plan.lastPowerCm, 7500); // no power near the station: the stop is the only score

    const int end = plan.creepFrame + 500;
    std::string script = scriptOf(plan);
    ReplayRun drive = runReplay(script, "--no-render --seed 3 --frames " + std::to_string(end));
    ASSERT_EQ(drive.exitStatus, 0);
    EXPECT_TRUE(drive.frameHas(kFirstDrivingFrame, "playMusic sound05Music"));
    EXPECT_TRUE(drive.frameHas(kFirstDrivingFrame, "drawImage 332 40 akuImages[1] 0")); // power 1 at once
    EXPECT_EQ(textValue(drive, plan.creepFrame, kStation), plan.creepCm);
    const int stop = drive.firstFrameWith("playSound kouka04Sound");
    ASSERT_GT(stop, plan.creepFrame);
    EXPECT_TRUE(drive.frameHas(stop, "drawText 10 50 #006400 \"スピード0.0 km/h\""));
    EXPECT_EQ(textValue(drive, stop, kStation), 0);
    EXPECT_EQ(textValue(drive, stop - 1, kScore), 1000);
    EXPECT_EQ(textValue(drive, stop, kScore), 3000);
    EXPECT_EQ(drive.firstFrameWith("playSound kouka02Sound"), 0); // no penalty on the way

    // Space a little after the stop; the departure chime under the banner;
    // the title 3000 ms after Space, with the new best saved.
    const int space = stop + 20, title = space + kBannerFrames;
    script += std::to_string(space) + " tap Space\n";
    ReplayRun run = runReplay(script, "--no-render --seed 3 --frames " + std::to_string(title + 1));
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.firstFrameWith("playSound kouka04Sound"), stop);
    EXPECT_EQ(run.firstFrameWith("drawImage 0 0 crImage 1"), space);
    EXPECT_EQ(run.firstFrameWith("playSound kouka03Sound"), stop + 117); // 3510 ms after the stop
    EXPECT_TRUE(run.frameHas(title - 1, "drawImage 0 0 crImage 1"));
    EXPECT_EQ(textValue(run, title - 1, "drawText 10 30 #006400 \"ハイスコア%d Pt\""), 0);
    EXPECT_TRUE(run.frameHas(title + 1, "drawImage 610 0 hanImage 1")); // the title's banner starts over
    const std::string save = run.file("dat/Savedata.dat");
    ASSERT_EQ(save.size(), 49700u);
    EXPECT_EQ(storedInt(save, 8), 3000);
}

} // namespace
