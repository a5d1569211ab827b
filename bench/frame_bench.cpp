// The cost of a frame and of starting the game.
//
//   TitleFrame        CPU time of one title frame in the list state, drawn by
//                     the real renderer off-screen: the game's frame body
//                     behind a virtual clock, so the 30 ms wait takes no time.
//   StartToFirstFrame wall time from starting the program to its first
//                     presented frame and back out (the replay runner with the
//                     real renderer, one frame).
#include "disk_files.h"
#include "frame_body.h"
#include "headless_backend.h"
#include "kit.h"
#include "kit_control.h"
#include "lookup.h"
#include "sdl_backend.h"
#include "shared.h"
#include "title.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

void TitleFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fs::path old = fs::current_path();
    fs::current_path(MIRUTEKA_GAME_DIR);
    auto renderer = kit::createSdlBackend();
    kit::HeadlessBackend backend(renderer.get());
    archive::AssetFileTable assets(std::make_unique<archive::DiskFileSystem>()); // the game folder
    kit::EntryOptions options;
    options.assets = &assets;
    kit::installBackend(&backend, options);
    if (kit::startKit() != 0 || kit::useBackBufferAsDrawTarget() != 0) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    auto shared = std::make_unique<Shared>();
    TitleScene title{};
    loadAssets(shared->assets);
    auto frame = [&] { titleFrame(*shared, title); };
    for (int i = 0; i < 60; ++i) runFrame(*shared, frame); // past the banner: the list of cards

    for (auto _ : state) runFrame(*shared, frame);

    kit::shutdownKit();
    kit::installBackend(nullptr);
    fs::current_path(old);
}
BENCHMARK(TitleFrame)->Unit(benchmark::kMicrosecond);

void StartToFirstFrame(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / "miruteka-bench-start";
    fs::remove_all(dir);
    fs::copy(MIRUTEKA_GAME_DIR, dir, fs::copy_options::recursive);
    std::ofstream(dir / "script.txt") << "# one frame\n";
    std::string command = "cd '" + dir.string() + "' && '" MIRUTEKA_REPLAY_BIN "' script.txt --frames 1 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("the replay runner failed");
    fs::remove_all(dir);
}
BENCHMARK(StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
