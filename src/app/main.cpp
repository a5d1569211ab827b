// The game program: the command line, where the data and the save are, the
// real kit backend and the frame loop.
#include "command_line.h"
#include "disk_files.h"
#include "game_places.h"
#include "game_state.h"
#include "kit_control.h"
#include "lookup.h"
#include "program.h"
#include "program_start.h"
#include "report.h"
#include "run_recording.h"
#include "sdl_backend.h"
#include "user_paths.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything is said: where it is said (on Windows the console the
    // program was started from, else a log beside the program cache).
    const std::string cache = kit::userCacheFolder();
    kit::routeProgramMessages(cache.empty() ? std::string()
                                            : cache + "/" + kit::userFolderName() + "/miruteka.log");
    const std::vector<std::string> args = kit::programArguments(argc, argv);
    std::vector<const char*> argp;
    for (const std::string& arg : args) argp.push_back(arg.c_str());
    const CommandLine line = parseCommandLine(static_cast<int>(argp.size()), argp.data());
    switch (line.action) {
    case CommandLine::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case CommandLine::Version:
        std::printf("miruteka %s\n", MIRUTEKA_VERSION);
        return 0;
    case CommandLine::Error:
        std::fprintf(stderr, "miruteka: %s\n%s", kit::escapedForLine(line.error).c_str(), usageText().c_str());
        return 2;
    case CommandLine::Play:
        break;
    }

    // Where the assets, the save, the icon, the shader cache and the lock
    // are: chosen here and handed down.
    const std::string program = kit::programFolder();
    const GamePlaces places = chooseGamePlaces(
        program, installedDataFolder(program, MIRUTEKA_DATA_FROM_PROGRAM), kit::userDataFolder());
    archive::AssetFileTable assets(std::make_unique<archive::DiskFileSystem>(places.assetFolder));
    kit::EntryOptions options;
    options.fullscreen = line.fullscreen;
    options.scale = line.scale;
    options.iconFile = places.iconFile;
    if (!cache.empty()) options.programCacheFolder = cache + "/" + kit::userFolderName();
    // The one-copy lock: two copies would overwrite each other's records. A
    // copy that can take it nowhere does not start, unless asked to.
    if (!line.noLock) options.lockFolders = kit::lockFolders();
    if (!line.noLock && line.replay.empty() && options.lockFolders.empty()) {
        std::fputs("miruteka: cannot take the one-copy lock (no folder for it: neither $XDG_RUNTIME_DIR nor a home "
                   "folder): this copy does not start (--no-lock starts it without the lock)\n",
                   stderr);
        return 2;
    }
    options.assets = &assets;

    auto game = std::make_unique<GameState>();
    game->shared.saveFile = places.save;
    auto backend = kit::createSdlBackend();
    // --record, --replay, --trace: a replay takes back the save, the lock and the cache.
    RecordedRun run;
    if (!run.setUp(line, *game, *backend, options)) return 2;
    kit::installBackend(run.front ? run.front.get() : backend.get(), options);
    int result = runProgram(*game, run.hooks(*game));
    kit::installBackend(nullptr);
    run.tellHowItEnded();
    return result;
}
