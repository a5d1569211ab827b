// The real program in a real window on the X display (Xvfb under
// ./run-tests): finding its window by the game's caption, reading the
// window's picture, ending it.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace xwindow {

// Whether the X display is one of the test's own (ctest starts the window
// tests through support/private-world, which gives each its own Xvfb): a
// test never opens windows on, or sends keys to, the user's display.
bool onPrivateDisplay();
#define SKIP_WITHOUT_PRIVATE_DISPLAY()                                                                                 \
    if (!xwindow::onPrivateDisplay())                                                                                  \
    GTEST_SKIP() << "no X display of the test's own: run it through ctest, which starts one"

// The output of a command, which is given `seconds` at most (10 by default).
std::string run(const std::string& command, int seconds = 10);

// The visible windows captioned with the game's caption.
std::vector<std::string> gameWindows();
// The window id of the game's window, waiting up to ten seconds for it; "" when none came.
std::string findWindow();

// Exit status of a child, -999 when killed, -1000 when it did not end within the time.
int waitExit(pid_t pid, int milliseconds);

// A copy of the game started by a test, killed when the test leaves it
// running (a failed assertion must not leave it holding the one-copy lock).
class GameProcess {
public:
    explicit GameProcess(pid_t pid) : pid_(pid) {}
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Its exit status, or -1000 when it did not end within the time.
    int waitExit(int milliseconds);
    // Asks it to end as the window's close button does (SIGTERM); its exit status.
    int end();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB
};

// A window's picture through xwd (32-bit ZPixmap, as Xvfb at depth 24 gives).
Picture capture(const std::string& window);

// The title's banner crossing its white screen (or the cards standing on
// white): enough white, and enough of something else.
bool showsTheTitleBanner(const Picture& picture, std::string& why);
// The window's picture once it shows the title's banner, or the last one
// taken when that did not happen within the time (loading takes its while
// on a busy machine).
Picture waitForTitleBanner(const std::string& window, int milliseconds);

} // namespace xwindow
