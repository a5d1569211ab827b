// The real program in a real window on the X display (Xvfb under ./run-tests):
// caption, client size, the banner over white, a second copy refused, the
// command line.
#include "x_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kCaption = "ミルテカ　バージョン：１．４";

using xwindow::findWindow;
using xwindow::GameProcess;
using xwindow::gameWindows;
using xwindow::Picture;
using xwindow::run;

// Starts the game in its folder, its stderr into `errPath` when given, with
// an option when given; returns the process id.
pid_t startGame(const std::string& errPath = "", const char* option = nullptr, const char* value = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!errPath.empty() && !std::freopen(errPath.c_str(), "w", stderr)) _exit(127);
        if (chdir(MIRUTEKA_GAME_DIR) != 0) _exit(127);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl("./miruteka", "miruteka", option, value, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

TEST(WindowTest, TitleWindowThenASecondCopyIsRefused) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(fs::exists(fs::path(MIRUTEKA_GAME_DIR) / "miruteka"));

    GameProcess game(startGame());
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";

    EXPECT_EQ(run("xdotool getwindowname " + window), std::string(kCaption) + "\n");
    std::string info = run("xwininfo -id " + window);
    EXPECT_NE(info.find("Width: 640"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 480"), std::string::npos) << info;

    // Soon the banner is on its way across the white screen (or the cards
    // stand on white): a picture that is partly white and partly not.
    Picture shot = xwindow::waitForTitleBanner(window, 10000);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    int white = 0, other = 0;
    for (std::uint32_t p : shot.pixels) (p == 0xFFFFFF ? white : other)++;
    EXPECT_GT(white, 640 * 480 / 10) << "the screen behind the banner is white";
    EXPECT_GT(other, 640 * 480 / 20) << "the banner is drawn";

    // A second copy fails at start-up: exit status -1, no second window, and
    // one line on stderr that says why.
    const std::string errPath = (fs::temp_directory_path() / ("window-test-" + std::to_string(getpid()))).string();
    GameProcess second(startGame(errPath));
    EXPECT_EQ(second.waitExit(10000), 255);
    EXPECT_EQ(gameWindows().size(), 1u);
    std::ifstream errFile(errPath);
    std::string said{std::istreambuf_iterator<char>(errFile), std::istreambuf_iterator<char>()};
    fs::remove(errPath);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("miruteka: another copy of the game is already running", 0), 0u) << said;

    // Asked to end (as by the window's close button), the game returns 0.
    EXPECT_EQ(game.end(), 0);
}

// A tap shorter than a frame (xdotool presses and releases 12 ms apart) is
// not lost between two frames: Esc on the title ends the game with 0.
TEST(WindowTest, AQuickEscTapQuits) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    GameProcess game(startGame());
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run("xdotool windowfocus " + window + " key Escape");
    EXPECT_EQ(game.waitExit(5000), 0);
}

// --help and --version answer on the standard output and end with 0; a
// wrong argument gets the usage on the standard error and 2. No window opens.
TEST(WindowTest, CommandLineAnswersWithoutAWindow) {
    const std::string program = std::string(MIRUTEKA_GAME_DIR) + "/miruteka";
    struct Case {
        const char* args;
        int status;
        const char* out; // a part of the standard output
        const char* err; // a part of the standard error
    };
    const Case cases[] = {
        {"--version", 0, "miruteka 1.4\n", ""},
        {"--help", 0, "usage: miruteka [--fullscreen | --windowed] [--scale N]", ""},
        {"--bogus", 2, "", "miruteka: unknown argument '--bogus'\nusage: miruteka"},
        {"--scale 0", 2, "", "usage: miruteka"},
    };
    for (const Case& c : cases) {
        const std::string errFile = ::testing::TempDir() + "/miruteka-stderr";
        std::string command = program + " " + c.args + " 2>" + errFile + "; echo \"status $?\"";
        std::string out = run(command);
        std::string err = run("cat " + errFile);
        EXPECT_NE(out.find("status " + std::to_string(c.status) + "\n"), std::string::npos) << c.args << ": " << out;
        EXPECT_NE(out.find(c.out), std::string::npos) << c.args << ": " << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << c.args << ": " << err;
        if (c.status == 0) {
            EXPECT_EQ(err, "") << c.args;
        }
    }
}

// --scale 2 opens the window at twice the size, the picture scaled to fill it.
TEST(WindowTest, ScaleOpensALargerWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    GameProcess game(startGame("", "--scale", "2"));
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";
    std::string info = run("xwininfo -id " + window);
    EXPECT_NE(info.find("Width: 1280"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 960"), std::string::npos) << info;
    Picture shot = xwindow::waitForTitleBanner(window, 10000);
    ASSERT_EQ(shot.width, 1280);
    int white = 0;
    for (std::uint32_t p : shot.pixels) white += p == 0xFFFFFF;
    EXPECT_GT(white, 1280 * 960 / 10) << "the title's white fills the larger window";
    EXPECT_EQ(game.end(), 0);
}

} // namespace
