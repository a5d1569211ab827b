#include "command_line.h"

#include <charconv>
#include <string_view>

namespace {

// A whole number from 1 to kMaxWindowScale, or 0.
int scaleOf(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value >= 1 && value <= kMaxWindowScale ? value : 0;
}

CommandLine failed(std::string message) {
    CommandLine line;
    line.action = CommandLine::Error;
    line.error = std::move(message);
    return line;
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = CommandLine::Version;
            return line;
        }
        if (arg == "--fullscreen") {
            line.fullscreen = 1;
        } else if (arg == "--windowed") {
            line.fullscreen = 0;
        } else if (arg == "--scale" || arg.starts_with("--scale=")) {
            std::string_view value;
            if (arg == "--scale") {
                if (i + 1 >= argc || !argv[i + 1]) return failed("--scale needs a number");
                value = argv[++i];
            } else {
                value = arg.substr(8);
            }
            line.scale = scaleOf(value);
            if (line.scale == 0)
                return failed("--scale takes a whole number from 1 to " + std::to_string(kMaxWindowScale) + ", not '" +
                              std::string(value) + "'");
        } else {
            return failed("unknown argument '" + std::string(arg) + "'");
        }
    }
    return line;
}

std::string usageText() {
    return "usage: miruteka [--fullscreen | --windowed] [--scale N]\n"
           "Five small games: concentration, forked road, a 3D maze, a train and a medal pusher.\n"
           "  --fullscreen   start in full screen (F11 or Alt+Enter switches while playing)\n"
           "  --windowed     start in a window (the default)\n"
           "  --scale N      open the window at N times 640 x 480 (1 to " +
           std::to_string(kMaxWindowScale) +
           ")\n"
           "  --help         show this text and exit\n"
           "  --version      show the version and exit\n"
           "The game reads image/ and dat/ (or image.pack and dat.pack) in the current\n"
           "folder and keeps its save in dat/Savedata.dat there. Where the current folder\n"
           "holds none of them, it reads its installed data and keeps the save in\n"
           "$XDG_DATA_HOME/miruteka/Savedata.dat (~/.local/share/miruteka/ by default).\n"
           "Keys:\n"
           "  Up, Down       on the title, choose a game\n"
           "  Z, Enter       start the chosen game\n"
           "  Space          from a game, go back to the title\n"
           "  Esc            on the title, quit\n"
           "  F11            full screen or window (also Alt+Enter)\n"
           "In the games the arrow keys and Z, X, C and V play. A gamepad plays the same:\n"
           "the D-pad for the arrow keys, A for Z, Start for Space, Back for Esc.\n";
}
