// The medal pass on a full table, the fast pass and the literal one side by
// side, on the same frames.
//
//   MedalPass/fast/plain    the pass the game runs (medals found through the
//   MedalPass/fast/sse2     grid), held to plain code or to one instruction set
//   MedalPass/fast/avx2     (the game takes the widest the processor has; a
//                           set it lacks is left out)
//   MedalPass/literal       every pair of slots tested, as the rules are written
//
// The table: 2000 medals at random places, then played for 300 frames with
// a new medal in every slot that comes free, so all 2000 slots stay in use
// (on the table, riding on the pusher, falling). The benchmark cycles
// through the 64 frames that follow; each iteration puts one of them back
// and times one frame of the pass alone, in processor time of its thread.
#include "medal_pass.h"
#include "pusher_motion.h"
#include "pusher_tables.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Frame {
    SaveData table;
    PusherState scene;
};

const std::vector<Frame>& playedFrames() {
    static const std::vector<Frame> frames = [] {
        auto table = std::make_unique<SaveData>();
        auto scene = std::make_unique<PusherState>();
        CountingSink sink(7);
        fillRandomTable(*table, 11, MEDAL_SLOTS);
        playTableFull(*table, *scene, sink, 13, 300);
        std::vector<Frame> out(64);
        for (Frame& f : out) {
            f.table = *table;
            f.scene = *scene;
            movePusher(f.scene);
            playTableFull(*table, *scene, sink, 17, 1);
        }
        return out;
    }();
    return frames;
}

// The processor time this thread has spent: on a machine shared with other
// work, what the pass itself costs, unlike the time on the wall.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

constexpr const char* kSimdNames[] = {"plain", "sse2", "avx2"};

// Argument 0..2: the fast pass held to MedalGrid::Simd of that number; -1 the literal pass.
void MedalPass(benchmark::State& state) {
    const bool fast = state.range(0) >= 0;
    const auto simd = static_cast<MedalGrid::Simd>(fast ? state.range(0) : 0);
    if (fast && simd > MedalGrid::widestSimd()) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    const std::vector<Frame>& frames = playedFrames();
    auto work = std::make_unique<Frame>();
    CountingSink sink(3);
    std::size_t next = 0;
    long long medals = 0;
    for (auto _ : state) {
        *work = frames[next];
        next = (next + 1) % frames.size();
        work->scene.medalGrid.limitSimd(simd);
        medals += medalsInUse(work->table);
        const double start = threadSeconds();
        if (fast)
            medalPass(work->table, work->scene, sink);
        else
            medalPassLiteral(work->table, work->scene, sink);
        state.SetIterationTime(threadSeconds() - start);
        benchmark::DoNotOptimize(work->table.medalX[0]);
    }
    state.SetLabel(fast ? std::string("fast/") + kSimdNames[static_cast<int>(simd)] : std::string("literal"));
    state.counters["medals"] = benchmark::Counter(static_cast<double>(medals), benchmark::Counter::kAvgIterations);
}
BENCHMARK(MedalPass)->Arg(0)->Arg(1)->Arg(2)->Arg(-1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
