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
#include <cstdlib>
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

using xwindow::capture;
using xwindow::findWindow;
using xwindow::GameProcess;
using xwindow::gameWindows;
using xwindow::Picture;
using xwindow::run;

// A new empty file of this test's own for a program's standard error
// (mkstemp: no other user's file of the same name is ever taken).
std::string newTempFile() {
    std::string pattern = (fs::temp_directory_path() / "miruteka-stderr-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return "";
    close(fd);
    return pattern;
}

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
    SKIP_WITHOUT_PRIVATE_DISPLAY();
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
    const std::string errPath = newTempFile();
    ASSERT_FALSE(errPath.empty());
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
    SKIP_WITHOUT_PRIVATE_DISPLAY();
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
    const std::string errFile = newTempFile();
    ASSERT_FALSE(errFile.empty());
    for (const Case& c : cases) {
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
    fs::remove(errFile);
}

// --scale 2 opens the window at twice the size, the picture scaled to fill it.
TEST(WindowTest, ScaleOpensALargerWindow) {
    SKIP_WITHOUT_PRIVATE_DISPLAY();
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


// The title's list at rest in a window made larger: at twice the size each
// pixel of the picture becomes a 2 x 2 square; at a size between, each
// window pixel within one picture pixel keeps its colour and the others mix
// only the picture pixels they cover; a window wider than 4:3 gets black
// bars beside the picture.
TEST(WindowTest, ALargerWindowShowsThePictureSharp) {
    SKIP_WITHOUT_PRIVATE_DISPLAY();
    GameProcess game(startGame());
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";
    run("xdotool windowmove " + window + " 0 0");

    // Two pictures alike half a second apart: the list has come to rest.
    Picture picture;
    for (int tries = 0; tries < 40; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Picture next = capture(window);
        if (next.width == 640 && next.pixels == picture.pixels) break;
        picture = next;
    }
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    auto source = [&](int x, int y) { return picture.pixels[static_cast<std::size_t>(y) * 640 + x]; };

    // The window's picture once it has the new size and the game has drawn
    // into it: two captures alike (on a busy machine the first frame at the
    // new size can come well after the window got it).
    auto resized = [&](int width, int height) {
        run("xdotool windowsize " + window + " " + std::to_string(width) + " " + std::to_string(height));
        Picture shot, last;
        for (int tries = 0; tries < 40; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            last = std::move(shot);
            shot = capture(window);
            if (shot.width == width && last.width == width && shot.pixels == last.pixels) break;
        }
        return shot;
    };

    Picture twice = resized(1280, 960);
    ASSERT_EQ(twice.width, 1280);
    ASSERT_EQ(twice.height, 960);
    int unlike = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x) unlike += twice.pixels[static_cast<std::size_t>(y) * 1280 + x] != source(x / 2, y / 2);
    EXPECT_EQ(unlike, 0) << "pixels unlike their picture pixel at twice the size";

    Picture between = resized(800, 600);
    ASSERT_EQ(between.width, 800);
    ASSERT_EQ(between.height, 600);
    int kept = 0, wrong = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // The picture pixels this window pixel covers: [x * 0.8, (x + 1) * 0.8).
            const int x0 = x * 4 / 5, x1 = ((x + 1) * 4 - 1) / 5, y0 = y * 4 / 5, y1 = ((y + 1) * 4 - 1) / 5;
            const std::uint32_t got = between.pixels[static_cast<std::size_t>(y) * 800 + x];
            if (x0 == x1 && y0 == y1) {
                ++kept;
                wrong += got != source(x0, y0);
                continue;
            }
            for (int shift = 0; shift <= 16; shift += 8) {
                int lo = 255, hi = 0;
                for (int sy = y0; sy <= y1; ++sy)
                    for (int sx = x0; sx <= x1; ++sx) {
                        const int c = static_cast<int>(source(sx, sy) >> shift & 0xFF);
                        lo = std::min(lo, c);
                        hi = std::max(hi, c);
                    }
                const int c = static_cast<int>(got >> shift & 0xFF);
                if (c < lo - 1 || c > hi + 1) {
                    ++wrong;
                    break;
                }
            }
        }
    EXPECT_EQ(kept, 320 * 240); // two of every five window pixels each way lie within one picture pixel
    EXPECT_EQ(wrong, 0);

    Picture wide = resized(1000, 600);
    ASSERT_EQ(wide.width, 1000);
    int bars = 0;
    for (int y = 0; y < 600; ++y)
        for (int x : {0, 99, 900, 999}) bars += wide.pixels[static_cast<std::size_t>(y) * 1000 + x] != 0;
    EXPECT_EQ(bars, 0) << "the bars beside the picture are black";
    EXPECT_EQ(game.end(), 0);
}

} // namespace
