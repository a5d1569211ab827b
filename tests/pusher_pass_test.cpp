// The fast medal pass against the literal one: both run side by side from
// the same tables, frame after frame, with the pusher swinging, the lottery
// paying out and new medals shot in; after every frame the two tables must
// agree in every byte, the scene counters must agree, and both passes must
// have asked the same things of the kit in the same order.
#include "lottery.h"
#include "medal_pass.h"
#include "pusher.h"
#include "pusher_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records every call as numbers; random numbers from its own generator.
class RecordingSink : public PusherSink {
public:
    explicit RecordingSink(std::uint64_t seed) : random_(seed) {}
    void drawMedal(int slot) override { calls.insert(calls.end(), {1, static_cast<std::uint32_t>(slot)}); }
    void placeMedal(int slot, float x, float y, float z) override {
        calls.insert(calls.end(), {2, static_cast<std::uint32_t>(slot), bits(x), bits(y), bits(z)});
    }
    int randomInt(int n) override {
        const int r = random_.upTo(n);
        calls.insert(calls.end(), {3, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(r)});
        return r;
    }
    void playSound(PusherSound sound) override { calls.insert(calls.end(), {4, static_cast<std::uint32_t>(sound)}); }
    int readClockMs() override {
        calls.push_back(5);
        return clockMs;
    }
    void drawBonusTexts(int secondsLeft, int entered) override {
        calls.insert(calls.end(),
                     {6, static_cast<std::uint32_t>(secondsLeft), static_cast<std::uint32_t>(entered)});
    }

    std::vector<std::uint32_t> calls;
    int clockMs = 3600000;

private:
    static std::uint32_t bits(float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    TableRandom random_;
};

struct Machine {
    SaveData table{};
    PusherScene scene{};
    RecordingSink sink;
    explicit Machine(std::uint64_t seed) : sink(seed) {}
};

// The first difference between two tables, or "".
std::string firstDifference(const SaveData& a, const SaveData& b) {
    const char* const names[] = {"medalState", "medalLayer", "medalKind", "medalX", "medalY", "medalZ"};
    const void* arraysA[] = {a.medalState, a.medalLayer, a.medalKind, a.medalX, a.medalY, a.medalZ};
    const void* arraysB[] = {b.medalState, b.medalLayer, b.medalKind, b.medalX, b.medalY, b.medalZ};
    for (int k = 0; k < 6; ++k)
        for (int slot = 0; slot < 2020; ++slot) {
            const auto* pa = static_cast<const unsigned char*>(arraysA[k]) + 4 * slot;
            const auto* pb = static_cast<const unsigned char*>(arraysB[k]) + 4 * slot;
            if (std::memcmp(pa, pb, 4) != 0) {
                float fa, fb;
                std::memcpy(&fa, pa, 4);
                std::memcpy(&fb, pb, 4);
                return std::string(names[k]) + "[" + std::to_string(slot) + "]: " + std::to_string(fa) + " / " +
                       std::to_string(fb);
            }
        }
    if (std::memcmp(&a, &b, sizeof a) != 0) return "the counters";
    return "";
}

void expectSameScene(const PusherScene& a, const PusherScene& b) {
    EXPECT_EQ(a.slotStock, b.slotStock);
    EXPECT_EQ(a.bonusEntered, b.bonusEntered);
    EXPECT_EQ(a.lotteryState, b.lotteryState);
    EXPECT_EQ(a.payoutDone, b.payoutDone);
    EXPECT_EQ(a.payoutRemaining, b.payoutRemaining);
}

// What happens between two passes: shots from random places of the shooter
// into free slots, and sometimes a burst from the chute.
struct Play {
    int shotsPerFrame = 1;
    int everyFrames = 5; // a shot every this many frames
};

// Runs both passes for `frames` frames from `table`; stops at the first
// difference. Both machines see exactly the same frames.
void runSideBySide(const SaveData& start, int frames, Play play, std::uint64_t seed) {
    auto fast = std::make_unique<Machine>(seed);
    auto literal = std::make_unique<Machine>(seed);
    fast->table = start;
    literal->table = start;
    TableRandom shooter(seed + 1);
    for (int frame = 1; frame <= frames; ++frame) {
        for (Machine* m : {fast.get(), literal.get()}) movePusher(m->scene);
        medalPass(fast->table, fast->scene, fast->sink);
        medalPassLiteral(literal->table, literal->scene, literal->sink);
        const std::string difference = firstDifference(fast->table, literal->table);
        ASSERT_EQ(difference, "") << "frame " << frame;
        ASSERT_TRUE(fast->sink.calls == literal->sink.calls) << "frame " << frame << ": the kit calls differ";
        expectSameScene(fast->scene, literal->scene);
        if (::testing::Test::HasFailure()) return;

        // The lottery pays out into the same tables; the shooter fires.
        std::vector<float> shots;
        if (frame % play.everyFrames == 0)
            for (int k = 0; k < play.shotsPerFrame; ++k)
                shots.insert(shots.end(), {static_cast<float>(145 + 5 * shooter.upTo(69)),
                                           static_cast<float>(795 + 5 * shooter.upTo(22))});
        for (Machine* m : {fast.get(), literal.get()}) {
            m->sink.clockMs += 30;
            lotteryStep(m->table, m->scene, m->sink);
            for (std::size_t k = 0; k < shots.size(); k += 2) createMedal(m->table, m->sink, shots[k], shots[k + 1]);
            m->sink.calls.clear();
        }
    }
}

TEST(MedalPassSideBySide, TablesPlayedFromEmpty) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto start = std::make_unique<SaveData>();
        runSideBySide(*start, 2000, Play{1, 5}, seed);
        if (HasFailure()) return;
    }
}

TEST(MedalPassSideBySide, FullRandomTablesKeptFull) {
    for (std::uint64_t seed : {4u, 5u, 6u, 7u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto start = std::make_unique<SaveData>();
        fillRandomTable(*start, seed, MEDAL_SLOTS);
        runSideBySide(*start, 250, Play{40, 1}, seed);
        if (HasFailure()) return;
    }
}

TEST(MedalPassSideBySide, TablesPlayedFull) {
    auto start = std::make_unique<SaveData>();
    auto scene = std::make_unique<PusherScene>();
    CountingSink sink(8);
    fillRandomTable(*start, 8, MEDAL_SLOTS);
    playTableFull(*start, *scene, sink, 9, 200);
    start->medalsLeft = 0;
    runSideBySide(*start, 250, Play{40, 1}, 10);
}

// Medals on one spot, on a line of equal z and of equal x, and in a crowd
// of a few units: differences of exactly 0, pushes from every side.
TEST(MedalPassSideBySide, CrowdsAndEqualCoordinates) {
    auto start = std::make_unique<SaveData>();
    TableRandom random(11);
    for (int slot = 0; slot < 1200; ++slot) {
        const int kind = slot % 4;
        start->medalState[slot] = slot % 7 == 0 ? MEDAL_DROPPING : MEDAL_FRONT;
        start->medalLayer[slot] = start->medalState[slot] == MEDAL_DROPPING ? 0 : 1 + slot % 3;
        start->medalY[slot] = start->medalState[slot] == MEDAL_DROPPING ? -238.0f : -295.0f;
        float x = 320, z = 500;
        if (kind == 1) x = 100 + static_cast<float>(random.upTo(40)) * 10;
        if (kind == 2) z = 400 + static_cast<float>(random.upTo(40)) * 10;
        if (kind == 3) x += random.range(-5, 5), z += random.range(-5, 5);
        if (start->medalState[slot] == MEDAL_DROPPING) z = 900;
        start->medalX[slot] = x;
        start->medalZ[slot] = z;
    }
    runSideBySide(*start, 150, Play{2, 3}, 12);
}

// A save with nonsense in it: NaN and infinite coordinates, huge and tiny
// ones, states and layers out of range, counters at their limits. Both
// passes must play it alike, and on.
TEST(MedalPassSideBySide, NonsenseTables) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, 3e38f, -3e38f, 1e-40f, -0.0f, 0.0f, 1e7f, -1e7f};
    for (std::uint64_t seed : {13u, 14u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto start = std::make_unique<SaveData>();
        fillRandomTable(*start, seed, MEDAL_SLOTS);
        TableRandom random(seed);
        for (int slot = 0; slot < MEDAL_SLOTS; slot += 3) {
            switch (random.upTo(5)) {
            case 0: start->medalX[slot] = odd[random.upTo(9)]; break;
            case 1: start->medalZ[slot] = odd[random.upTo(9)]; break;
            case 2: start->medalY[slot] = odd[random.upTo(9)]; break;
            case 3: start->medalState[slot] = random.upTo(1) ? 7 : std::numeric_limits<std::int32_t>::min(); break;
            case 4: start->medalLayer[slot] = random.upTo(1) ? -4 : 1000000; break;
            case 5: start->medalX[slot] = start->medalZ[slot] = odd[random.upTo(9)]; break;
            }
        }
        start->medalsLeft = std::numeric_limits<std::int32_t>::max() - 3;
        start->jackpotCounter = std::numeric_limits<std::int32_t>::max();
        runSideBySide(*start, 200, Play{3, 2}, seed);
        if (HasFailure()) return;
    }
}

} // namespace
