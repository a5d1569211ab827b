// Control of the kit for the program entry, the replay runner and tests:
// which backend serves the operations, the call trace, the random seed.
// The game's scenes never include this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kit {

class Backend;

void installBackend(Backend* backend);   // the backend that serves every operation; not owned
Backend* installedBackend();             // the installed backend, or nullptr
void setLockEnabled(bool on);            // whether startKit takes the one-copy lock (default on)
// The player's choice of how the window opens (command line), over the game's
// own: fullscreen -1 the game's choice, 0 windowed, 1 full screen; the window
// is scale x 640 x 480. Set before startKit; not a call of the game's.
void setPlayerWindow(int fullscreen, int scale);
void setIconFile(std::string pngPath);   // the window icon's picture; empty: icon.png beside the program
void setProgramCacheFolder(std::string folder); // where shader programs are kept between runs; empty: none
void seedRandom(std::uint32_t seed);     // fixes the random sequence; startKit then keeps it
void setTraceSink(std::function<void(std::string_view)> sink); // one line per kit call; empty: off
void traceNote(std::string_view line);   // writes a line of the caller's own into the trace
void nameHandle(int handle, std::string name); // the trace writes this name in place of the number
int saveScreenshot(const char* pngPath); // the last presented picture as a 640 x 480 PNG; 0 ok
void resetKit();                         // forgets every handle, name, seed, the trace and the problems told (tests)

} // namespace kit
