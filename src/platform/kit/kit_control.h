// Control of the kit for the program entry, the replay runner and tests:
// which backend serves the operations with which start options, the call
// trace, the random seed. The game's scenes never include this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {
class AssetFileTable;
}

namespace kit {

class Backend;

// What the program's entry chooses for a run and hands in with the backend:
// each entry (the game, the replay runner, a test) makes its own, and
// nothing below it looks these places up for itself.
struct EntryOptions {
    int fullscreen = -1;            // the player's choice over the game's: -1 the game's, 0 windowed, 1 full screen
    int scale = 1;                  // the window opens at scale x 640 x 480
    std::string iconFile;           // the window icon's picture; empty: icon.png beside the program
    std::string programCacheFolder; // where shader programs are kept between runs; empty: none
    std::vector<std::string> lockFolders; // folders for the one-copy lock, the first that serves; none: no lock
    archive::AssetFileTable* assets = nullptr; // every asset is read through it (not owned); null: none can be
};

// The backend that serves every operation (not owned), and the options
// startKit hands it; nullptr uninstalls.
void installBackend(Backend* backend, EntryOptions options = {});
Backend* installedBackend();             // the installed backend, or nullptr
void seedRandom(std::uint32_t seed);     // fixes the random sequence; startKit then keeps it
void setTraceSink(std::function<void(std::string_view)> sink); // one line per kit call; empty: off
void traceNote(std::string_view line);   // writes a line of the caller's own into the trace
void nameHandle(int handle, std::string name); // the trace writes this name in place of the number
int saveScreenshot(const char* pngPath); // the last presented picture as a 640 x 480 PNG; 0 ok
void resetKit();                         // forgets every handle, name, seed, the trace and the problems told (tests);
                                         // the backend and its options stay

} // namespace kit
