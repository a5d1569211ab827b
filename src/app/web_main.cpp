// The web program (miruteka.js + .wasm): the game in a page. The page
// (web/page.js) puts the archives into /game, the save's folder /save (kept
// in the browser's IndexedDB) and a script, if any, into the memory file
// system before this starts; it takes the one-copy lock itself.
//
// The browser owns the loop: each frame is one turn of the browser, the next
// one set for when the browser has taken the frame for display and the
// frame's 30 ms are over, never waited for here; none while the page is
// hidden.
//
// main's arguments, from the page:
//   (none)                             play the game
//   --idle                             start nothing (runScript only)
//   --script FILE SEED CLOCK FRAMES    run a replay script drawn on the canvas,
//                                      one frame per turn, holding at its shots
#include "disk_files.h"
#include "game_state.h"
#include "headless_backend.h"
#include "kit_control.h"
#include "lookup.h"
#include "plain_file.h"
#include "program.h"
#include "recording_file.h"
#include "replay_script.h"
#include "scripted_run.h"
#include "trace_digest.h"
#include "user_paths.h"
#include "web_backend.h"
#include "web_page.h"

#include <cstdlib>
#include <sys/stat.h>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kGameFolder = "/game";                 // the archives
const char* const kSaveFile = "/save/Savedata.dat";      // IndexedDB behind /save

// One run of the game in the page, in turns.
struct WebRun {
    archive::AssetFileTable assets{std::make_unique<archive::DiskFileSystem>(kGameFolder)};
    std::unique_ptr<kit::WebBackend> backend = kit::createWebBackend();
    std::unique_ptr<GameState> game = std::make_unique<GameState>();
    ProgramLoop loop;
    FrameHooks hooks;
    // A scripted run drawn on the canvas.
    std::unique_ptr<ScriptedBackend> scripted;
    TraceDigest digest;
    long long heldAt = -1; // the shot frame the run holds at, -1 when it goes on
    bool waiting = false;  // a turn is set already
    int scene = -1;        // the scene the page was told of
};

// The run of this page; made by main, gone once the run has ended.
std::unique_ptr<WebRun> run;

void endRun(int status) {
    kit::installBackend(nullptr);
    if (run && run->scripted) {
        kit::setTraceSink({});
        kit::web::tellPageDigest(run->digest.text(status));
    }
    run.reset();
    kit::web::tellPageEnded(status);
}

void turn() {
    if (!run) return;
    run->waiting = false;
    if (!run->scripted) {
        // A hidden page stands still, as the desktop's inactive window does.
        if (run->backend->hidden()) {
            run->waiting = true;
            return run->backend->whenShown(turn);
        }
        // The frame before ends when its 30 ms are over, not earlier.
        const double early = run->backend->frameDeadlineMs() - kit::webNowMs();
        if (early > 0) {
            run->waiting = true;
            return kit::web::later(early, turn);
        }
    }
    if (!run->loop.step(*run->game, run->hooks)) return endRun(0);
    // The page shows the controls the scene reads (on touch screens).
    if (run->game->shared.SceneId != run->scene) {
        run->scene = run->game->shared.SceneId;
        kit::web::tellPageScene(run->scene);
    }
    if (run->heldAt >= 0) return; // until miruteka.resume()
    run->waiting = true;
    // The next frame once this one is taken for display and its 30 ms are
    // over (a scripted run has a virtual clock: at once then).
    kit::web::afterShown(run->scripted ? 0 : run->backend->frameDeadlineMs(), turn);
}

// Starts the run made ready: the kit, the assets, the save, then the turns.
bool startRun(const kit::EntryOptions& options) {
    kit::installBackend(run->scripted ? static_cast<kit::Backend*>(run->scripted.get()) : run->backend.get(),
                        options);
    if (run->loop.start(*run->game) != 0) {
        kit::installBackend(nullptr);
        run.reset();
        kit::web::tellPageFailed("WebGL 2 is needed, and this browser does not offer it here");
        return false;
    }
    kit::web::tellPageRunning();
    run->waiting = true;
    kit::web::later(0, turn);
    return true;
}

kit::EntryOptions entryOptions(archive::AssetFileTable& assets) {
    kit::EntryOptions options; // no program cache and no lock folder: the page holds the lock
    options.scale = 1;
    options.assets = &assets;
    return options;
}

bool readScript(const char* path, ReplayScript& script, std::string& error) {
    std::string text, why;
    if (!kit::readRegularFile(path, text, why)) {
        error = std::string("cannot read the script: ") + why;
        return false;
    }
    return parseReplayScript(text, script, error);
}


int playGame() {
    run = std::make_unique<WebRun>();
    run->game->shared.saveFile = {kSaveFile, false};
    run->game->shared.saveDone = [](bool written) {
        if (written) kit::web::storeSaveFolder();
        else kit::web::tellPageSaveFailed();
    };
    return startRun(entryOptions(run->assets)) ? 0 : 1;
}

// The script drawn through the web backend, in the order of kit calls the
// replay runner makes.
int playScript(const char* path, unsigned seed, long long clock, long long frames) {
    ReplayScript script;
    std::string error;
    if (!readScript(path, script, error)) {
        kit::web::tellPageFailed(error);
        return 2;
    }
    run = std::make_unique<WebRun>();
    kit::setTraceSink([](std::string_view line) {
        if (run) run->digest.add(line);
    });
    ScriptedRunOptions scriptOptions;
    scriptOptions.clock = clock;
    scriptOptions.frames = frames;
    scriptOptions.shot = [](long long frame) {
        run->heldAt = frame;
        kit::web::tellPageHeld(frame);
    };
    run->scripted = std::make_unique<ScriptedBackend>(run->backend.get(), scriptOptions, std::move(script));
    kit::EntryOptions options = entryOptions(run->assets);
    kit::seedRandom(seed);
    run->game->shared.saveFile = {"/scripted/dat/Savedata.dat", false};
    run->hooks = run->scripted->hooks(*run->game);
    return startRun(options) ? 0 : 1;
}

// A fresh folder with dat/ for a scripted run's save, as the replay runner's
// copy of the game folder has.
std::string freshSaveFolder() {
    static int runs = 0; // the folders of this page's runs
    const std::string folder = "/scripted-" + std::to_string(++runs);
    kit::makeFoldersFor(folder + "/dat/Savedata.dat");
    return folder;
}


} // namespace

extern "C" {

// miruteka.runScript: a replay script run headless as the replay runner runs
// it with --no-render; the digest of its trace, in memory the caller frees.
char* miruteka_run_script(const char* text, double seed, double clock, double frames) {
    std::string digestText;
    if (run) {
        digestText = "busy: the game runs in this page\n";
    } else {
        ReplayScript script;
        std::string error;
        if (!parseReplayScript(text, script, error)) {
            digestText = "error: " + error + "\n";
        } else {
            kit::resetKit();
            TraceDigest digest;
            kit::setTraceSink([&digest](std::string_view line) { digest.add(line); });
            ScriptedRunOptions scriptOptions;
            scriptOptions.clock = static_cast<long long>(clock);
            scriptOptions.frames = static_cast<long long>(frames);
            ScriptedBackend backend(nullptr, scriptOptions, std::move(script));
            archive::AssetFileTable assets(std::make_unique<archive::DiskFileSystem>(kGameFolder));
            kit::EntryOptions entry;
            entry.assets = &assets;
            kit::seedRandom(static_cast<std::uint32_t>(seed));
            auto game = std::make_unique<GameState>();
            game->shared.saveFile = {freshSaveFolder() + "/dat/Savedata.dat", false};
            kit::installBackend(&backend, entry);
            const int result = runProgram(*game, backend.hooks(*game));
            kit::installBackend(nullptr);
            kit::setTraceSink({});
            digestText = digest.text(result == 0 ? 0 : 1);
        }
    }
    char* out = static_cast<char*>(std::malloc(digestText.size() + 1));
    if (out) std::memcpy(out, digestText.c_str(), digestText.size() + 1);
    return out;
}

// miruteka.resume: a scripted run held at a shot goes on.
void miruteka_resume() {
    if (!run || run->heldAt < 0) return;
    run->heldAt = -1;
    if (!run->waiting) {
        run->waiting = true;
        kit::web::later(0, turn);
    }
}

} // extern "C"

int main(int argc, char** argv) {
    // The browser's file system starts with a umask of 0777, which would give
    // the save file no permissions at all (unreadable after a reload).
    ::umask(022);
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) return 0;
    if (argc > 5 && std::strcmp(argv[1], "--script") == 0) {
        kit::makeFoldersFor("/scripted/dat/Savedata.dat");
        return playScript(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)),
                          std::strtoll(argv[4], nullptr, 10), std::strtoll(argv[5], nullptr, 10));
    }
    return playGame();
}
