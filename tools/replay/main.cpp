// miruteka-replay: runs the real game in the current directory on scripted
// input and a virtual clock, or on the inputs of a recording, as fast as the
// machine allows, and writes the trace of every kit call and the pictures of
// chosen frames.
#include "disk_files.h"
#include "environment.h"
#include "file_replace.h"
#include "game_state.h"
#include "headless_backend.h"
#include "kit_control.h"
#include "lookup.h"
#include "plain_file.h"
#include "program.h"
#include "recording_backend.h"
#include "report.h"
#include "run_recording.h"
#include "save_data.h"
#include "scripted_run.h"
#include "sdl_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>


namespace {

const char* const kUsage =
    "usage: miruteka-replay SCRIPT [--clock MS] [--seed N] [--frames N] [--shots DIR]\n"
    "                       [--no-render] [--trace FILE] [--record FILE]\n"
    "       miruteka-replay RECORDING [--frames N] [--no-render] [--trace FILE] [--replay-anyway]\n"
    "Runs the game in the current directory on the inputs of SCRIPT with a virtual clock,\n"
    "or on the inputs and the clock of a RECORDING made by miruteka --record.\n"
    "  --clock MS    the clock at start, 0 to 2147483647 (default 3600000); each frame\n"
    "                wait adds exactly 30 ms\n"
    "  --seed N      seed of the random generator, 0 to 4294967295 (default 1)\n"
    "  --frames N    close the window after frame N\n"
    "  --shots DIR   write the frames marked 'shot' in the script as DIR/frame_NNNNN.png\n"
    "  --no-render   draw nothing (the headless kit): the same trace, faster\n"
    "  --trace FILE  write every kit call, one line each\n"
    "  --record FILE record the scripted run, as miruteka --record does\n"
    "  --replay-anyway  run a recording of another version or other assets all the same\n";

struct Options {
    std::string script;
    long long clock = 3600000;
    unsigned seed = 1;
    long long frames = -1;
    std::string shots;
    bool render = true;
    std::string trace;
    std::string record;
    bool replayAnyway = false;
    bool scriptOnly = false; // an option that only a script takes was given
};

// A recording's player that closes the window after frame --frames.
class RecordingPlayer : public kit::PlaybackBackend {
public:
    RecordingPlayer(kit::Backend& inner, kit::RecordingReader& reader, const Options& options, const RunExtras& extras)
        : PlaybackBackend(inner, reader, false), options_(options), extras_(extras) {}

    int processMessages() override {
        if (options_.frames >= 0 && extras_.frames >= options_.frames) return -1;
        return PlaybackBackend::processMessages();
    }

private:
    const Options& options_;
    const RunExtras& extras_;
};

// A whole decimal number from 0 to `most`.
bool parseNumber(const char* text, long long most, long long& value) {
    if (!text || *text < '0' || *text > '9') return false; // no sign, no spaces
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == '\0' && value <= most;
}

// The whole of a script file; false with `why` set when it is no regular
// file that can be read (a folder, a FIFO, a device, no permission).
bool readScriptFile(const std::string& path, std::string& text, std::string& why) {
    if (kit::readRegularFile(path, text, why)) return true;
    if (why == "a folder") why = "a folder, not a script";
    return false;
}

// One line on stderr; whatever came from a file is shown escaped.
void say(const std::string& message) {
    std::fprintf(stderr, "miruteka-replay: %s\n", kit::escapedForLine(message).c_str());
}

int usageError(const std::string& message) {
    say(message);
    std::fputs(kUsage, stderr);
    return 2;
}

// The trace file, when one is asked for.
class Trace {
public:
    ~Trace() {
        kit::setTraceSink({});
        if (file_) std::fclose(file_);
    }
    // Made in place of the file at `path` (see createStreamInPlace); false with `why` set when it cannot be.
    bool open(const std::string& path, std::string& why) {
        if (path.empty()) return true;
        file_ = kit::createStreamInPlace(path.c_str(), "", why);
        if (!file_) return false;
        kit::setTraceSink([file = file_](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fputc('\n', file);
        });
        return true;
    }
    bool on() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
};

// The drawing backend: off-screen and silent (no window to show, no sound
// to hear), or none with --no-render.
std::unique_ptr<kit::Backend> makeRenderer(const Options& options) {
    if (!options.render) return nullptr;
    kit::setEnvironmentVariable("SDL_VIDEODRIVER", "offscreen");
    kit::setEnvironmentVariable("SDL_AUDIODRIVER", "dummy");
    return kit::createSdlBackend();
}

// Runs the game on the inputs of a recording: exit 2 when it is none, or one
// of another version or other assets (unless --replay-anyway).
int playRecording(const Options& options) {
    kit::RecordingReader reader;
    std::string why;
    if (!reader.open(options.script, why)) {
        say("cannot replay " + options.script + ": " + why);
        return 2;
    }
    // The game folder is the current directory; no lock, no save: the
    // recording holds the save record, and nothing is written.
    archive::AssetFileTable assets(std::make_unique<archive::DiskFileSystem>());
    kit::EntryOptions entry;
    entry.assets = &assets;
    const std::string mismatch = recordingMismatch(assets, reader.header());
    if (!mismatch.empty() && !options.replayAnyway) {
        say("cannot replay " + options.script + ": " + mismatch + " (--replay-anyway tries all the same)");
        return 2;
    }
    if (!mismatch.empty()) say("replaying " + options.script + " all the same: " + mismatch);
    Trace trace;
    if (!trace.open(options.trace, why)) return usageError("cannot write " + options.trace + ": " + why);

    std::unique_ptr<kit::Backend> renderer = makeRenderer(options);
    kit::HeadlessBackend headless;
    auto game = std::make_unique<GameState>();
    game->shared.SceneId = reader.header().startScene;
    RunExtras extras;
    extras.reader = &reader;
    extras.traceMarks = trace.on();
    RecordingPlayer player(renderer ? *renderer : static_cast<kit::Backend&>(headless), reader, options, extras);
    kit::installBackend(&player, entry);
    kit::seedRandom(reader.header().seed);
    int result = runProgram(*game, extras.hooks(*game));
    kit::installBackend(nullptr);

    for (const std::string& line :
         {replayStopLine(options.script, reader, player), replayDivergenceLine(options.script, player)})
        if (!line.empty()) say(line);
    std::fprintf(stderr, "miruteka-replay: %lld frames, result %d\n", extras.frames, result);
    return result == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        long long number;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--no-render") {
            options.render = false;
        } else if (arg == "--clock" || arg == "--seed" || arg == "--frames") {
            // The clock is 31 bits wide, the seed 32; frames are counted in an int.
            const long long most = arg == "--seed" ? 0xFFFFFFFFLL : 0x7FFFFFFFLL;
            const char* text = value();
            if (!text || !parseNumber(text, most, number))
                return usageError(arg + " needs a number from 0 to " + std::to_string(most));
            if (arg == "--clock") options.clock = number;
            if (arg == "--seed") options.seed = static_cast<unsigned>(number);
            if (arg == "--frames") options.frames = number;
            if (arg != "--frames") options.scriptOnly = true;
        } else if (arg == "--shots" || arg == "--trace" || arg == "--record") {
            const char* text = value();
            if (!text) return usageError(arg + " needs a path");
            (arg == "--shots" ? options.shots : arg == "--trace" ? options.trace : options.record) = text;
            if (arg != "--trace") options.scriptOnly = true;
        } else if (arg == "--replay-anyway") {
            options.replayAnyway = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (options.script.empty()) {
            options.script = arg;
        } else {
            return usageError("more than one script");
        }
    }
    if (options.script.empty()) return usageError("no script");

    // A recording is read as it plays, a record at a time; a script whole.
    std::string text, why;
    if (!kit::readRegularFileStart(options.script, 8, text, why)) {
        if (why == "a folder") why = "a folder, not a script";
        return usageError("cannot read " + options.script + ": " + why);
    }
    if (kit::looksLikeRecording(text)) {
        if (options.scriptOnly) return usageError("--clock, --seed, --shots and --record go with a script, not a recording");
        return playRecording(options);
    }
    if (!readScriptFile(options.script, text, why)) return usageError("cannot read " + options.script + ": " + why);
    ReplayScript script;
    std::string error;
    if (!parseReplayScript(text, script, error)) {
        say(options.script + ": " + error);
        return 2;
    }

    Trace trace;
    if (!trace.open(options.trace, why)) return usageError("cannot write " + options.trace + ": " + why);
    std::unique_ptr<kit::Backend> renderer = makeRenderer(options);
    ScriptedRunOptions run;
    run.clock = options.clock;
    run.frames = options.frames;
    ScriptedBackend* player = nullptr;
    if (!options.shots.empty())
        run.shot = [&player, shots = options.shots](long long frame) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%05lld.png", frame);
            if (player->saveScreenshot((shots + name).c_str()) != 0)
                std::fprintf(stderr, "miruteka-replay: could not write the picture of frame %lld\n", frame);
        };
    ScriptedBackend backend(renderer.get(), std::move(run), std::move(script));
    player = &backend;
    // The game folder is the current directory; no lock: replays run side by side.
    archive::AssetFileTable assets(std::make_unique<archive::DiskFileSystem>());
    kit::EntryOptions entry;
    entry.assets = &assets;
    kit::seedRandom(options.seed);
    auto game = std::make_unique<GameState>();
    game->shared.saveFile = {"dat/Savedata.dat", false};

    // With --record, the recorder stands in front of the scripted player.
    kit::RecordingWriter writer;
    std::unique_ptr<kit::RecordingBackend> recorder;
    RunExtras extras;
    FrameHooks hooks = backend.hooks(*game);
    if (!options.record.empty()) {
        if (!writer.open(options.record, recordingHeader(assets, options.seed, game->shared.SceneId), why))
            return usageError("cannot record to " + options.record + ": " + why);
        recorder = std::make_unique<kit::RecordingBackend>(backend, writer);
        extras.writer = &writer;
        hooks.frameBegins = [saveRecord = extras.hooks(*game).frameBegins, script = hooks.frameBegins] {
            saveRecord();
            script();
        };
    }
    kit::installBackend(recorder ? static_cast<kit::Backend*>(recorder.get()) : &backend, entry);
    int result = runProgram(*game, hooks);

    kit::installBackend(nullptr);
    std::fprintf(stderr, "miruteka-replay: %lld frames, result %d\n", backend.framesRun(), result);
    return result == 0 ? 0 : 1;
}
