/*
 * Reads the arguments into a CommandLine in one pass from left to right, and builds the help text
 * from the list of games and the scale limit. The pass ends at the first request for help or the
 * version, or at the first faulty argument, which goes through failed(). Options that name a file
 * share one branch, where pathOption() hands back the field to fill. Rules that concern two
 * options wait until every argument has been read, so their order does not matter.
 */
#include "command_line.h"

#include "game_list.h"

#include <charconv>
#include <string_view>

namespace {

// A whole number from 1 to kMaxWindowScale, or 0.
int scaleOf(std::string_view text) {
    int value = 0;
    // from_chars skips no spaces and takes no plus sign, and the end must be the end of the text:
    // "2x", "" and a number too big for an int all give 0.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    // 0 can stand for failure because the smallest valid scale is 1; "-3" parses but falls out
    // here.
    return value >= 1 && value <= kMaxWindowScale ? value : 0;
}

// "Five small games: concentration, forked road, ... and a medal pusher.", from the list of games.
std::string gamesLine() {
    static const char* const kCounts[] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    // The index is the count less one, so five games pick kCounts[4], "Five"; from ten on the
    // count is written in digits. The list must hold at least one game.
    std::string line = kGameCount <= 9 ? kCounts[kGameCount - 1] : std::to_string(kGameCount);
    line += kGameCount == 1 ? " small game:" : " small games:";
    for (int k = 0; k < kGameCount; ++k) {
        // The test for the first game comes before the one for the last, so a single game gets a
        // plain space. Three names come out as "a, b and c".
        line += k == 0 ? " " : k == kGameCount - 1 ? " and " : ", ";
        line += kGames[k].name;
    }
    return line + ".\n";
}

// Starts from a fresh CommandLine, so the options read before the fault are dropped.
CommandLine failed(std::string message) {
    CommandLine line;
    line.action = CommandLine::Error;
    line.error = std::move(message);
    return line;
}

// The field of an option that names a file ("--record" or "--record=..."), or null.
std::string* pathOption(CommandLine& line, std::string_view arg) {
    // Without a '=' find() gives npos and the whole argument is the name. The names are compared
    // whole, so "--replay-anyway" is not taken for "--replay" and reaches its own branch in the
    // parser.
    const std::string_view name = arg.substr(0, arg.find('='));
    // The pointer leads into the caller's line and lasts only as long as that does.
    if (name == "--record") return &line.record;
    if (name == "--replay") return &line.replay;
    if (name == "--trace") return &line.trace;
    if (name == "--final-picture") return &line.finalPicture;
    return nullptr;
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 0; i < argc; ++i) {
        // A null entry is read as an empty argument, which matches no option and ends as an
        // unknown one.
        const std::string_view arg = argv[i] ? argv[i] : "";
        // What stands earlier is judged first: "--scale 99 --help" ends in the scale error,
        // "--help --scale 99" shows the help.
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
                // The next argument is taken as the value whatever it looks like, so "--scale
                // --windowed" fails as a bad number.
                if (i + 1 >= argc || !argv[i + 1]) return failed("--scale needs a number");
                value = argv[++i];
            } else {
                // 8 is the length of "--scale=".
                value = arg.substr(8);
            }
            line.scale = scaleOf(value);
            if (line.scale == 0)
                return failed("--scale takes a whole number from 1 to " + std::to_string(kMaxWindowScale) + ", not '" +
                              std::string(value) + "'");
        } else if (std::string* path = pathOption(line, arg)) {
            // "--record FILE" or "--record=FILE".
            const std::size_t equals = arg.find('=');
            // The first '=' parts name and value, so "--record=a=b" names the file "a=b". In the
            // form with a space the next argument is the file even when it starts with dashes.
            if (equals != std::string_view::npos) {
                *path = std::string(arg.substr(equals + 1));
            } else if (i + 1 < argc && argv[i + 1]) {
                *path = argv[++i];
            }
            // Catches "--record=" with nothing after it. When equals is npos, substr() gives the
            // whole argument for the message.
            if (path->empty()) return failed(std::string(arg.substr(0, equals)) + " needs a file");
        } else if (arg == "--replay-anyway") {
            line.replayAnyway = true;
        } else if (arg == "--no-lock") {
            line.noLock = true;
        } else {
            return failed("unknown argument '" + std::string(arg) + "'");
        }
    }
    if (!line.record.empty() && !line.replay.empty()) return failed("--record and --replay do not go together");
    if (line.replayAnyway && line.replay.empty()) return failed("--replay-anyway goes with --replay");
    return line;
}

// Adjacent literals are merged before any + is applied, so a + is needed only around gamesLine()
// and std::to_string(). Those two are std::string, and each + must have one on at least one side.
// The _WIN32 branches rely on the same merging and therefore hold literals alone.
std::string usageText() {
    return "usage: miruteka [--fullscreen | --windowed] [--scale N] [--record FILE | --replay FILE] [--no-lock]\n" +
           gamesLine() +
           "  --fullscreen   start in full screen (F11 or Alt+Enter switches while playing)\n"
           "  --windowed     start in a window (the default)\n"
           "  --scale N      open the window at N times 640 x 480 (1 to " +
           std::to_string(kMaxWindowScale) +
           ")\n"
           "  --record FILE  play, and record the run in FILE as it goes\n"
           "  --replay FILE  play a recorded run back (Esc ends, Tab switches fast playback);\n"
           "                 the save file is neither read nor written\n"
           "  --replay-anyway  replay a recording of another version or other assets all the same\n"
           "  --trace FILE   write every call of the game to its kit in FILE, one line each\n"
           "  --final-picture FILE  when the game ends, write the last picture shown as a PNG\n"
           "  --no-lock      start without the one-copy lock; two copies then overwrite\n"
           "                 each other's records (without it, a copy that can take the\n"
           "                 lock nowhere does not start)\n"
           "  --help         show this text and exit\n"
           "  --version      show the version and exit\n"
#ifdef _WIN32
           "Installed, the game reads its installed data, wherever it is started, and keeps\n"
           "its save in %APPDATA%\\Miruteka\\Savedata.dat. A copy that sits in a game folder\n"
           "(the zip's), beside image.pack, reads image.pack and dat.pack in the current\n"
           "folder and keeps its save in dat\\Savedata.dat there.\n"
#else
           "Installed, the game reads its installed data, wherever it is started, and keeps\n"
           "its save in $XDG_DATA_HOME/miruteka/Savedata.dat (~/.local/share/miruteka/ by\n"
           "default). A copy that sits in a game folder, beside image/ or image.pack, reads\n"
           "image/ and dat/ (or image.pack and dat.pack) in the current folder and keeps\n"
           "its save in dat/Savedata.dat there.\n"
#endif

           "Keys:\n"
           "  Up, Down       on the title, choose a game\n"
           "  Z, Enter       start the chosen game\n"
           "  Space          from a game, go back to the title\n"
           "  Esc            on the title, quit\n"
           "  F11            full screen or window (also Alt+Enter)\n"
           "In the games the arrow keys and Z, X, C and V play. A gamepad plays the same:\n"
           "the D-pad for the arrow keys, A for Z, Start for Space, Back for Esc.\n";
}
