// The game program: the command line, where the data and the save are, the
// real kit backend and the frame loop.
#include "asset_file.h"
#include "command_line.h"
#include "game_places.h"
#include "game_state.h"
#include "kit_control.h"
#include "lookup.h"
#include "program.h"
#include "run_recording.h"
#include "save_data.h"
#include "sdl_backend.h"
#include "user_paths.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
    switch (line.action) {
    case CommandLine::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case CommandLine::Version:
        std::printf("miruteka %s\n", MIRUTEKA_VERSION);
        return 0;
    case CommandLine::Error:
        std::fprintf(stderr, "miruteka: %s\n%s", line.error.c_str(), usageText().c_str());
        return 2;
    case CommandLine::Play:
        break;
    }

    const GamePlaces places =
        chooseGamePlaces(".", installedDataFolder(MIRUTEKA_DATA_FROM_PROGRAM), kit::userDataFolder());
    if (!places.assetFolder.empty())
        archive::setAssetFileSystem(std::make_unique<archive::PosixFileSystem>(places.assetFolder));
    // A replay neither reads nor writes the player's save (the recording holds
    // the record the run started with), and keeps nothing in the cache.
    const bool replaying = !line.replay.empty();
    setSaveFile(replaying ? "" : places.saveFile, places.makeSaveFolder);
    kit::setIconFile(places.iconFile);
    const std::string cache = kit::userCacheFolder();
    if (!cache.empty() && !replaying) kit::setProgramCacheFolder(cache + "/miruteka");
    kit::setPlayerWindow(line.fullscreen, line.scale);

    auto game = std::make_unique<GameState>();
    auto backend = kit::createSdlBackend();
    RecordedRun run;
    if (!run.setUp(line, *game, *backend)) return 2;
    kit::installBackend(run.front ? run.front.get() : backend.get());
    int result = runProgram(*game, run.hooks(*game));
    kit::installBackend(nullptr);
    run.tellHowItEnded();
    return result;
}
