// The real program in a real window on the X display (Xvfb under ./run-tests):
// caption, client size, the banner over white, and a second copy refused.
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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kCaption = "ミルテカ　バージョン：１．４";

// The output of a command, which is given 10 seconds at most.
std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(("timeout 10 " + command).c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Starts the game in its folder, its stderr into `errPath` when given;
// returns the process id.
pid_t startGame(const std::string& errPath = "") {
    pid_t pid = fork();
    if (pid == 0) {
        if (!errPath.empty() && !std::freopen(errPath.c_str(), "w", stderr)) _exit(127);
        if (chdir(MIRUTEKA_GAME_DIR) != 0) _exit(127);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl("./miruteka", "miruteka", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The visible windows captioned with the game's caption.
std::vector<std::string> gameWindows() {
    std::vector<std::string> found;
    std::string ids = run("xdotool search --onlyvisible --name . 2>/dev/null");
    for (std::size_t at = 0, end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string id = ids.substr(at, end - at);
        if (run("xdotool getwindowname " + id) == std::string(kCaption) + "\n") found.push_back(id);
    }
    return found;
}

// The window id of the game's window, waiting up to ten seconds for it.
std::string findWindow() {
    for (int i = 0; i < 100; ++i) {
        std::vector<std::string> windows = gameWindows();
        if (!windows.empty()) return windows.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Exit status of a child, or -1000 when it did not end within the time.
int waitExit(pid_t pid, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -999;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1000;
}

// A copy of the game started by a test, killed when the test leaves it
// running (a failed assertion must not leave it holding the one-copy lock).
class GameProcess {
public:
    explicit GameProcess(const std::string& errPath = "") : pid_(startGame(errPath)) {}
    ~GameProcess() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Its exit status, or -1000 when it did not end within the time.
    int waitExit(int milliseconds) {
        const int status = ::waitExit(pid_, milliseconds);
        if (status != -1000) pid_ = -1;
        return status;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB
};

std::uint32_t bigEndian(const unsigned char* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A window's picture through xwd (32-bit ZPixmap, as Xvfb at depth 24 gives).
Picture capture(const std::string& window) {
    std::string dump = run("xwd -silent -id " + window);
    Picture picture;
    if (dump.size() < 100) return picture;
    auto* d = reinterpret_cast<const unsigned char*>(dump.data());
    std::uint32_t headerSize = bigEndian(d), width = bigEndian(d + 16), height = bigEndian(d + 20);
    std::uint32_t bitsPerPixel = bigEndian(d + 44), bytesPerLine = bigEndian(d + 48), colours = bigEndian(d + 76);
    std::uint32_t byteOrder = bigEndian(d + 28);
    std::size_t start = headerSize + 12u * colours;
    if (bitsPerPixel != 32 || start + std::size_t(bytesPerLine) * height > dump.size()) return picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = d + start + y * bytesPerLine + x * 4;
            std::uint32_t v = byteOrder ? bigEndian(p) : std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
            picture.pixels.push_back(v & 0xFFFFFF);
        }
    return picture;
}

TEST(WindowTest, TitleWindowThenASecondCopyIsRefused) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(fs::exists(fs::path(MIRUTEKA_GAME_DIR) / "miruteka"));

    GameProcess game;
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";

    EXPECT_EQ(run("xdotool getwindowname " + window), std::string(kCaption) + "\n");
    std::string info = run("xwininfo -id " + window);
    EXPECT_NE(info.find("Width: 640"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 480"), std::string::npos) << info;

    // Soon the banner is on its way across the white screen (or the cards
    // stand on white): a picture that is partly white and partly not.
    int white = 0, other = 0;
    for (int tries = 0; tries < 50; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Picture shot = capture(window);
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 480);
        white = other = 0;
        for (std::uint32_t p : shot.pixels) (p == 0xFFFFFF ? white : other)++;
        if (white > 640 * 480 / 10 && other > 640 * 480 / 20) break;
    }
    EXPECT_GT(white, 640 * 480 / 10) << "the screen behind the banner is white";
    EXPECT_GT(other, 640 * 480 / 20) << "the banner is drawn";

    // A second copy fails at start-up: exit status -1, no second window, and
    // one line on stderr that says why.
    const std::string errPath = (fs::temp_directory_path() / ("window-test-" + std::to_string(getpid()))).string();
    GameProcess second(errPath);
    EXPECT_EQ(second.waitExit(10000), 255);
    EXPECT_EQ(gameWindows().size(), 1u);
    std::ifstream errFile(errPath);
    std::string said{std::istreambuf_iterator<char>(errFile), std::istreambuf_iterator<char>()};
    fs::remove(errPath);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("miruteka: another copy of the game is already running", 0), 0u) << said;

    // Asked to end (as by the window's close button), the game returns 0.
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.waitExit(5000), 0);
}

// A tap shorter than a frame (xdotool presses and releases 12 ms apart) is
// not lost between two frames: Esc on the title ends the game with 0.
TEST(WindowTest, AQuickEscTapQuits) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    GameProcess game;
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run("xdotool windowfocus " + window + " key Escape");
    EXPECT_EQ(game.waitExit(5000), 0);
}

// The title's list at rest in a window made larger: at twice the size each
// pixel of the picture becomes a 2 x 2 square; at a size between, each
// window pixel within one picture pixel keeps its colour and the others mix
// only the picture pixels they cover; a window wider than 4:3 gets black
// bars beside the picture.
TEST(WindowTest, ALargerWindowShowsThePictureSharp) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    pid_t game = startGame();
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

    auto resized = [&](int width, int height) {
        run("xdotool windowsize " + window + " " + std::to_string(width) + " " + std::to_string(height));
        Picture shot;
        for (int tries = 0; tries < 20 && shot.width != width; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            shot = capture(window);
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

    kill(game, SIGTERM);
    if (waitExit(game, 5000) == -1000) {
        kill(game, SIGKILL);
        waitExit(game, 2000);
    }
}

} // namespace
