// miruteka-replay: runs the real game in the current directory on scripted
// input and a virtual clock, as fast as the machine allows, and writes the
// trace of every kit call and the pictures of chosen frames.
#include "game_state.h"
#include "headless_backend.h"
#include "kit_control.h"
#include "lookup.h"
#include "program.h"
#include "replay_script.h"
#include "sdl_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: miruteka-replay SCRIPT [--clock MS] [--seed N] [--frames N] [--shots DIR]\n"
    "                       [--no-render] [--trace FILE]\n"
    "Runs the game in the current directory on the inputs of SCRIPT with a virtual clock.\n"
    "  --clock MS    the clock at start, 0 to 2147483647 (default 3600000); each frame\n"
    "                wait adds exactly 30 ms\n"
    "  --seed N      seed of the random generator, 0 to 4294967295 (default 1)\n"
    "  --frames N    close the window after frame N\n"
    "  --shots DIR   write the frames marked 'shot' in the script as DIR/frame_NNNNN.png\n"
    "  --no-render   draw nothing (the headless kit): the same trace, faster\n"
    "  --trace FILE  write every kit call, one line each\n";

struct Options {
    std::string script;
    long long clock = 3600000;
    unsigned seed = 1;
    long long frames = -1;
    std::string shots;
    bool render = true;
    std::string trace;
};

// The scripted player: at the start of each frame it applies the script's
// commands to the headless kit's input, and it takes the shots after the
// frames are presented; it closes the window when told.
class ReplayBackend : public kit::HeadlessBackend {
public:
    ReplayBackend(kit::Backend* renderer, const Options& options, ReplayScript script)
        : HeadlessBackend(renderer, options.clock), options_(options), script_(std::move(script)) {}

    int processMessages() override {
        if (closeAfterFrame_ >= 0 && frame_ >= closeAfterFrame_) return -1;
        if (options_.frames >= 0 && frame_ >= options_.frames) return -1;
        return HeadlessBackend::processMessages();
    }

    // The hooks of the frame loop.
    FrameHooks hooks(const GameState& game) {
        return {[this, &game] { beginFrame(game); }, [this] { takeShot(); }};
    }

    long long framesRun() const { return frame_; }

private:
    void beginFrame(const GameState& game) {
        ++frame_;
        if (frame_ == 1)
            visitAssetHandles(game.shared.assets,
                              [](int handle, const std::string& name) { kit::nameHandle(handle, name); });
        kit::traceNote("frame " + std::to_string(frame_));
        for (int code : tapped_) setKey(code, false);
        tapped_.clear();
        if (clickHeld_) setMouseButtons(0), clickHeld_ = false;
        applyCommands();
    }

    void takeShot() {
        if (shotThisFrame_ && !options_.shots.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%05lld.png", frame_);
            if (saveScreenshot((options_.shots + name).c_str()) != 0)
                std::fprintf(stderr, "miruteka-replay: could not write the picture of frame %lld\n", frame_);
        }
        shotThisFrame_ = false;
    }

    void applyCommands() {
        auto found = script_.byFrame.find(static_cast<int>(frame_));
        if (found == script_.byFrame.end()) return;
        for (const ScriptCommand& c : found->second) {
            switch (c.kind) {
            case ScriptCommand::Down: setKey(c.a, true); break;
            case ScriptCommand::Up: setKey(c.a, false); break;
            case ScriptCommand::Tap: setKey(c.a, true), tapped_.insert(c.a); break;
            case ScriptCommand::Mouse: setMouse(c.a, c.b); break;
            case ScriptCommand::Button: setMouseButtons(c.a); break;
            case ScriptCommand::Click: setMouseButtons(1), clickHeld_ = true; break;
            case ScriptCommand::Shot: shotThisFrame_ = true; break;
            case ScriptCommand::Close: closeAfterFrame_ = frame_; break;
            }
        }
    }

    const Options& options_;
    ReplayScript script_;
    long long frame_ = 0;
    long long closeAfterFrame_ = -1;
    std::set<int> tapped_;
    bool clickHeld_ = false;
    bool shotThisFrame_ = false;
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
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = S_ISDIR(info.st_mode) ? "a folder, not a script" : "not a regular file";
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char chunk[65536];
    while (true) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "miruteka-replay: %s\n%s", message.c_str(), kUsage);
    return 2;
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
        } else if (arg == "--shots" || arg == "--trace") {
            const char* text = value();
            if (!text) return usageError(arg + " needs a path");
            (arg == "--shots" ? options.shots : options.trace) = text;
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (options.script.empty()) {
            options.script = arg;
        } else {
            return usageError("more than one script");
        }
    }
    if (options.script.empty()) return usageError("no script");

    std::string text, why;
    if (!readScriptFile(options.script, text, why)) return usageError("cannot read " + options.script + ": " + why);
    ReplayScript script;
    std::string error;
    if (!parseReplayScript(text, script, error)) {
        std::fprintf(stderr, "miruteka-replay: %s: %s\n", options.script.c_str(), error.c_str());
        return 2;
    }

    std::FILE* trace = nullptr;
    if (!options.trace.empty()) {
        trace = std::fopen(options.trace.c_str(), "w");
        if (!trace) return usageError("cannot write " + options.trace);
        kit::setTraceSink([trace](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), trace);
            std::fputc('\n', trace);
        });
    }

    std::unique_ptr<kit::Backend> renderer;
    if (options.render) {
        // Off-screen and silent: no window to show and no sound to hear.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        renderer = kit::createSdlBackend();
    }
    ReplayBackend backend(renderer.get(), options, std::move(script));
    // The game folder is the current directory; no lock: replays run side by side.
    archive::AssetFileTable assets(std::make_unique<archive::PosixFileSystem>());
    kit::EntryOptions entry;
    entry.assets = &assets;
    kit::installBackend(&backend, entry);
    kit::seedRandom(options.seed);

    auto game = std::make_unique<GameState>();
    game->shared.saveFile = {"dat/Savedata.dat", false};
    int result = runProgram(*game, backend.hooks(*game));

    kit::installBackend(nullptr);
    kit::setTraceSink({});
    if (trace) std::fclose(trace);
    std::fprintf(stderr, "miruteka-replay: %lld frames, result %d\n", backend.framesRun(), result);
    return result == 0 ? 0 : 1;
}
