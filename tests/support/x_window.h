// The real program in a real window on the X display (Xvfb under
// ./run-tests): starting it, finding its window by the game's caption,
// reading the window's picture, ending it.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace xwindow {

// The standard output of a shell command.
std::string run(const std::string& command);

// The visible windows captioned with the game's caption.
std::vector<std::string> gameWindows();
// The window id of the game's window, waiting up to ten seconds for it; "" when none came.
std::string findWindow();

// Exit status of a child, -999 when killed, -1000 when it did not end within the time.
int waitExit(pid_t pid, int milliseconds);
// Asks the program to end as the window's close button does (SIGTERM) and
// gives its exit status; kills it when it does not end within five seconds.
int endProgram(pid_t pid);

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB
};

// A window's picture through xwd (32-bit ZPixmap, as Xvfb at depth 24 gives).
Picture capture(const std::string& window);

// The title's banner crossing its white screen: enough white behind, enough
// of something else in front.
bool showsTheTitleBanner(const Picture& picture, std::string& why);
// The window's picture once it shows the title's banner, or the last one
// taken when that did not happen within the time (loading takes its while
// on a busy machine).
Picture waitForTitleBanner(const std::string& window, int milliseconds);

} // namespace xwindow
