// The fast medal pass against the literal one: both run side by side from
// the same tables, frame after frame, with the pusher swinging, the lottery
// paying out and new medals shot in; after every frame the two tables must
// agree in every byte, the scene counters must agree, and both passes must
// have asked the same things of the kit in the same order.
#include "lottery.h"
#include "medal_pass.h"
#include "pusher_motion.h"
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
    PusherState scene{};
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

void expectSameScene(const PusherState& a, const PusherState& b) {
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

// Runs both machines for `frames` frames, the fast pass in one and the
// literal pass in the other; stops at the first difference. Both see exactly
// the same frames.
void runSideBySide(Machine& fastMachine, Machine& literalMachine, int frames, Play play, std::uint64_t seed) {
    Machine* fast = &fastMachine;
    Machine* literal = &literalMachine;
    TableRandom shooter(seed + 1);
    for (int frame = 1; frame <= frames; ++frame) {
        for (Machine* m : {fast, literal}) movePusher(m->scene);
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
        for (Machine* m : {fast, literal}) {
            m->sink.clockMs += 30;
            lotteryStep(m->table, m->scene, m->sink);
            for (std::size_t k = 0; k < shots.size(); k += 2) createMedal(m->table, m->sink, shots[k], shots[k + 1]);
            m->sink.calls.clear();
        }
    }
}

// Both machines from `start`, the fast pass with instructions up to `simd`.
void runSideBySide(const SaveData& start, int frames, Play play, std::uint64_t seed,
                   MedalGrid::Simd simd = MedalGrid::widestSimd()) {
    auto fast = std::make_unique<Machine>(seed);
    auto literal = std::make_unique<Machine>(seed);
    fast->table = start;
    literal->table = start;
    fast->scene.medalGrid.limitSimd(simd);
    runSideBySide(*fast, *literal, frames, play, seed);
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
    auto scene = std::make_unique<PusherState>();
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

// Medals set out in pairs and small groups where the search could go
// wrong: exactly 30 apart (900 squared, in x alone and as 18 and 24), a hair
// nearer and farther, differences of one unit in the last place (directions
// next to the axes), a pair on the threshold of rule D, signed zeros, past
// every border of the grid and far beyond (where floats are coarse), and a
// cell crowded past one chunk.
SaveData edgeTable() {
    SaveData t{};
    int slot = 0;
    auto put = [&](int state, int layer, float x, float y, float z) {
        t.medalState[slot] = state;
        t.medalLayer[slot] = layer;
        t.medalX[slot] = x;
        t.medalY[slot] = y;
        t.medalZ[slot] = z;
        ++slot;
    };
    const float up = std::numeric_limits<float>::infinity(), down = -up;
    for (int layer = 1; layer <= 3; ++layer) {
        const float y = -295.0f + 3.0f * static_cast<float>(layer - 1);
        auto pair = [&](float x, float z, float dx, float dz) {
            put(MEDAL_FRONT, layer, x, y, z);
            put(MEDAL_FRONT, layer, x + dx, y, z + dz);
        };
        pair(100, 450, 30, 0);
        pair(200, 450, 18, 24);
        pair(300, 450, 0, -30);
        pair(400, 450, std::nextafter(30.0f, up), 0);
        pair(500, 450, std::nextafter(30.0f, 0.0f), 0);
        pair(100, 560, std::nextafter(300.0f, up) - 300.0f, 20);
        pair(200, 560, 20, std::nextafter(560.0f, down) - 560.0f);
        pair(300, 560, 10, 28.2842712f);
        pair(400, 560, -0.0f, 0);
        put(MEDAL_FRONT, layer, -0.0f, y, 500);
        put(MEDAL_FRONT, layer, 0.0f, y, 500);
        pair(-200, 500 + 10 * layer, 10, 5);
        pair(700, 500 + 10 * layer, -10, 5);
        pair(250, 200 + 30 * layer, 5, -10);
        pair(1e6f, 500, 10, 0);
        pair(-1e7f, 500, 8, 8);
        pair(400, 1e7f, 4, 0);
        for (int k = 0; k < 20; ++k) put(MEDAL_FRONT, layer, 520.0f + static_cast<float>(k % 5), y, 540.0f + static_cast<float>(k / 5));
    }
    // Dropping medals on the pusher's top, one pair on rule D's threshold.
    for (int k = 0; k < 6; ++k) put(MEDAL_DROPPING, 0, 160.0f + 60.0f * static_cast<float>(k), -238, 880);
    put(MEDAL_DROPPING, 0, 200, -238, 800);
    put(MEDAL_DROPPING, 0, 210, -238, 828.2842712f);
    put(MEDAL_DROPPING, 0, 300, -238, 800);
    put(MEDAL_DROPPING, 0, 330, -238, 800);
    return t;
}

TEST(MedalPassSideBySide, EdgesOfReachAndOfTheGrid) {
    auto start = std::make_unique<SaveData>(edgeTable());
    runSideBySide(*start, 120, Play{1, 4}, 21);
}

// The grid lives on in the scene between passes and takes only what changed
// since; here everything changes between two passes (another table, as from
// a loaded save), then single fields of single medals do.
TEST(MedalPassSideBySide, TableChangedBetweenPasses) {
    auto fast = std::make_unique<Machine>(22);
    auto literal = std::make_unique<Machine>(22);
    fillRandomTable(fast->table, 23, MEDAL_SLOTS);
    literal->table = fast->table;
    runSideBySide(*fast, *literal, 30, Play{40, 1}, 24);
    if (HasFailure()) return;
    fillRandomTable(fast->table, 25, 1500);
    literal->table = fast->table;
    runSideBySide(*fast, *literal, 30, Play{3, 2}, 26);
    for (int round = 0; round < 20 && !HasFailure(); ++round) {
        const int slot = 37 * round + 5;
        for (Machine* m : {fast.get(), literal.get()}) {
            switch (round % 5) {
            case 0: m->table.medalX[slot] += 40; break;
            case 1: m->table.medalY[slot] = -400; break;
            case 2: m->table.medalLayer[slot] = 1 + round % 3; break;
            case 3: m->table.medalState[slot] = MEDAL_FREE; break;
            case 4: m->table.medalZ[slot] = std::numeric_limits<float>::quiet_NaN(); break;
            }
        }
        runSideBySide(*fast, *literal, 3, Play{1, 1}, 27 + round);
    }
}

// The narrower instructions (SSE2 where the processor has AVX2, plain code)
// give the same results as the widest; the other tests run the widest this
// processor has.
TEST(MedalPassSideBySide, EveryInstructionSet) {
    auto played = std::make_unique<SaveData>();
    auto scene = std::make_unique<PusherState>();
    CountingSink sink(30);
    fillRandomTable(*played, 30, MEDAL_SLOTS);
    playTableFull(*played, *scene, sink, 31, 100);
    auto nonsense = std::make_unique<SaveData>();
    fillRandomTable(*nonsense, 32, MEDAL_SLOTS);
    for (int slot = 0; slot < MEDAL_SLOTS; slot += 7) {
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f};
        (slot % 2 ? nonsense->medalX : nonsense->medalZ)[slot] = odd[slot % 3];
    }
    for (MedalGrid::Simd simd : {MedalGrid::Simd::Plain, MedalGrid::Simd::Sse2}) {
        if (simd >= MedalGrid::widestSimd()) break;
        SCOPED_TRACE("instruction set " + std::to_string(static_cast<int>(simd)));
        runSideBySide(*played, 100, Play{40, 1}, 33, simd);
        runSideBySide(edgeTable(), 60, Play{1, 4}, 34, simd);
        runSideBySide(*nonsense, 60, Play{3, 2}, 35, simd);
        if (HasFailure()) return;
    }
}

} // namespace
