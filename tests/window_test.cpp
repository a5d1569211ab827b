// The real program in a real window on the X display (Xvfb under ./run-tests):
// caption, client size, the banner over white, and a second copy refused.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kCaption = "ミルテカ　バージョン：１．４";

std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Starts the game in its folder, with an option when given; returns the process id.
pid_t startGame(const char* option = nullptr, const char* value = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(MIRUTEKA_GAME_DIR) != 0) _exit(127);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl("./miruteka", "miruteka", option, value, static_cast<char*>(nullptr));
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

    pid_t game = startGame();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";

    EXPECT_EQ(run("xdotool getwindowname " + window), std::string(kCaption) + "\n");
    std::string info = run("xwininfo -id " + window);
    EXPECT_NE(info.find("Width: 640"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 480"), std::string::npos) << info;

    // Half a second in, the banner is on its way across the white screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Picture shot = capture(window);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    int white = 0, other = 0;
    for (std::uint32_t p : shot.pixels) (p == 0xFFFFFF ? white : other)++;
    EXPECT_GT(white, 640 * 480 / 10) << "the screen behind the banner is white";
    EXPECT_GT(other, 640 * 480 / 20) << "the banner is drawn";

    // A second copy fails at start-up: exit status -1 and no second window.
    pid_t second = startGame();
    EXPECT_EQ(waitExit(second, 10000), 255);
    EXPECT_EQ(gameWindows().size(), 1u);

    // Asked to end (as by the window's close button), the game returns 0.
    kill(game, SIGTERM);
    int status = waitExit(game, 5000);
    if (status == -1000) {
        kill(game, SIGKILL);
        waitExit(game, 2000);
    }
    EXPECT_EQ(status, 0);
}

// A tap shorter than a frame (xdotool presses and releases 12 ms apart) is
// not lost between two frames: Esc on the title ends the game with 0.
TEST(WindowTest, AQuickEscTapQuits) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    pid_t game = startGame();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run("xdotool windowfocus --sync " + window + " key Escape");
    int status = waitExit(game, 5000);
    if (status == -1000) {
        kill(game, SIGKILL);
        waitExit(game, 2000);
    }
    EXPECT_EQ(status, 0);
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
    pid_t game = startGame("--scale", "2");
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";
    std::string info = run("xwininfo -id " + window);
    EXPECT_NE(info.find("Width: 1280"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 960"), std::string::npos) << info;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Picture shot = capture(window);
    ASSERT_EQ(shot.width, 1280);
    int white = 0;
    for (std::uint32_t p : shot.pixels) white += p == 0xFFFFFF;
    EXPECT_GT(white, 1280 * 960 / 10) << "the title's white fills the larger window";
    kill(game, SIGTERM);
    int status = waitExit(game, 5000);
    if (status == -1000) {
        kill(game, SIGKILL);
        waitExit(game, 2000);
    }
    EXPECT_EQ(status, 0);
}

} // namespace
