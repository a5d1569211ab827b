// The real program recording and replaying in a window, on an X server of
// its own (Xvfb) with private home and XDG folders: a run played with
// xdotool and recorded gives, through the replay runner and through
// --replay in the window, the very trace the live run wrote and the same last
// picture; the replay leaves the save file alone; a run killed with SIGKILL
// replays up to its last whole frame; a recording of another version or
// other assets is refused with one line; a copy that the one-copy lock
// turns away leaves the files it was told to write alone; no output follows
// another account's link.
#include "recording_file.h"
#include "x_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using xwindow::GameProcess;
using xwindow::run;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A private world: a scratch copy of the game folder, home and XDG folders
// of its own, and an Xvfb server of its own as DISPLAY; all gone afterwards.
class PrivateWorld {
public:
    PrivateWorld() {
        std::string pattern = (fs::temp_directory_path() / "miruteka-recwin-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::copy(MIRUTEKA_GAME_DIR, game(), fs::copy_options::recursive);
        fs::remove(game() / "dat" / "Savedata.dat");
        for (const char* name : {"home", "data", "cache", "config", "runtime"}) fs::create_directory(root_ / name);
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ~PrivateWorld() {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Starts Xvfb on a free display and makes it DISPLAY; false when it did not come up.
    bool startX() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb_ = fork();
        if (xvfb_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c;
        while (poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    fs::path game() const { return root_ / "game"; }

    // The program in the game folder with `args`, its stderr into `errFile` there.
    pid_t start(const std::vector<std::string>& args, const std::string& errFile = "err.txt") const {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(game().c_str()) != 0 || !std::freopen(errFile.c_str(), "w", stderr)) _exit(127);
            std::vector<char*> argv{const_cast<char*>("./miruteka")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv("./miruteka", argv.data());
            _exit(127);
        }
        return pid;
    }

    // The replay runner in the game folder; its exit status.
    int runner(const std::string& args) const {
        const std::string command =
            "cd '" + game().string() + "' && timeout 120 '" MIRUTEKA_REPLAY_BIN "' " + args + " 2>runner-err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path root_;
    pid_t xvfb_ = -1;
};

// The game's window, given half a minute to appear on a busy machine.
std::string gameWindow() {
    for (int tries = 0; tries < 3; ++tries) {
        std::string window = xwindow::findWindow();
        if (!window.empty()) return window;
    }
    return "";
}

// Keys and clicks as a player gives them, to the game's window.
struct Player {
    std::string window;
    // Waits until two pictures a little apart are alike (a list at rest, a
    // board after its fade), at most `ms`.
    void waitForStill(int ms) {
        xwindow::Picture last;
        for (int waited = 0; waited < ms; waited += 400) {
            pause(400);
            xwindow::Picture next = xwindow::capture(window);
            if (next.width > 0 && next.pixels == last.pixels) return;
            last = std::move(next);
        }
    }
    void key(const std::string& name, int thenMs) {
        run("xdotool windowfocus " + window + " key " + name);
        pause(thenMs);
    }
    void hold(const std::string& name, int ms, int thenMs) {
        run("xdotool windowfocus " + window + " keydown " + name);
        pause(ms);
        run("xdotool keyup " + name);
        pause(thenMs);
    }
    void click(int x, int y, int thenMs) {
        run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        pause(thenMs);
    }
};

TEST(RecordingWindow, ALiveRunReplaysToTheSameTraceAndPicture) {
    PrivateWorld world;
    ASSERT_TRUE(world.startX()) << "Xvfb did not start";

    GameProcess live(world.start({"--record", "run.rec", "--trace", "live.txt", "--final-picture", "live.png"}));
    Player player{gameWindow()};
    ASSERT_FALSE(player.window.empty()) << "the game's window did not appear";
    xwindow::waitForTitleBanner(player.window, 20000);
    player.waitForStill(20000); // the list at rest on the first card

    player.key("Return", 2000); // concentration: the fade out and in
    player.waitForStill(20000);
    player.click(78, 224, 500);
    player.click(130, 224, 500);
    player.click(300, 170, 500);
    player.click(420, 330, 800);
    player.key("space", 1000); // the title again
    player.waitForStill(20000);
    player.key("Down", 500);
    player.waitForStill(20000); // the list at rest on the second card
    player.key("Return", 4000); // the forked road
    player.key("x", 600);
    player.key("z", 600);
    player.key("space", 1000);
    player.waitForStill(20000);
    player.key("Down", 500);
    player.waitForStill(20000);
    player.key("Down", 500);
    player.waitForStill(20000);
    player.key("Return", 2000); // the maze
    player.waitForStill(20000);
    player.hold("Up", 1200, 300);
    player.key("Right", 800);
    player.key("space", 1000);
    player.waitForStill(20000);
    player.key("Escape", 0);
    ASSERT_EQ(live.waitExit(10000), 0);

    const std::string liveTrace = contents(world.game() / "live.txt");
    ASSERT_FALSE(liveTrace.empty());
    EXPECT_NE(liveTrace.find("\nplayMusic sound02Music\n"), std::string::npos) << "the run did not reach concentration";
    EXPECT_NE(liveTrace.find("\nplayMusic sound03Music\n"), std::string::npos) << "the run did not reach the forked road";
    EXPECT_NE(liveTrace.find("\nsetCamera "), std::string::npos) << "the run did not reach the maze";
    EXPECT_NE(liveTrace.find("\nreadMouseButtons = 1\n"), std::string::npos) << "no click reached the game";
    ASSERT_TRUE(fs::exists(world.game() / "live.png"));

    // The replay runner, headless: the same trace, byte for byte.
    EXPECT_EQ(world.runner("run.rec --no-render --trace runner.txt"), 0) << contents(world.game() / "runner-err.txt");
    EXPECT_TRUE(contents(world.game() / "runner.txt") == liveTrace) << "the runner's trace differs from the live run's";

    // In the window, fast (Tab), over a save file of another record: the same
    // trace and last picture, and the save file as it was.
    const std::string otherSave(49700, '\x05');
    std::ofstream(world.game() / "dat" / "Savedata.dat", std::ios::binary) << otherSave;
    GameProcess replay(world.start({"--replay", "run.rec", "--trace", "replay.txt", "--final-picture", "replay.png"},
                                   "replay-err.txt"));
    Player viewer{gameWindow()};
    ASSERT_FALSE(viewer.window.empty()) << "the replay's window did not appear";
    viewer.key("Tab", 0);
    ASSERT_EQ(replay.waitExit(60000), 0);
    EXPECT_EQ(contents(world.game() / "replay-err.txt"), "");
    EXPECT_TRUE(contents(world.game() / "replay.txt") == liveTrace) << "the replay's trace differs from the live run's";
    EXPECT_TRUE(contents(world.game() / "replay.png") == contents(world.game() / "live.png"))
        << "the replay ends on another picture";
    EXPECT_EQ(contents(world.game() / "dat" / "Savedata.dat"), otherSave);
}

// Killed in the middle of a game: what was written replays, up to the last
// whole frame, and the runner says where it stopped.
TEST(RecordingWindow, ARunKilledMidwayReplaysToItsLastWholeFrame) {
    PrivateWorld world;
    ASSERT_TRUE(world.startX()) << "Xvfb did not start";
    GameProcess live(world.start({"--record", "run.rec"}));
    Player player{gameWindow()};
    ASSERT_FALSE(player.window.empty()) << "the game's window did not appear";
    xwindow::waitForTitleBanner(player.window, 20000);
    player.waitForStill(20000);
    player.key("Return", 1500);
    kill(live.pid(), SIGKILL);
    EXPECT_EQ(live.waitExit(5000), -999);

    EXPECT_EQ(world.runner("run.rec --no-render --trace runner.txt"), 0);
    const std::vector<std::string> trace = linesOf(world.game() / "runner.txt");
    int frames = 0;
    for (const std::string& line : trace) frames += line.rfind("frame ", 0) == 0;
    EXPECT_GT(frames, 60);
    const std::string said = contents(world.game() / "runner-err.txt");
    EXPECT_NE(said.find("miruteka-replay: the replay of run.rec stops after frame " + std::to_string(frames) + ": "),
              std::string::npos)
        << said;
    EXPECT_NE(std::find(trace.begin(), trace.end(), "readAllKeys 28"), trace.end()) << "the Enter before the kill";
}

// No window opens for a recording that does not fit: one line, exit 2.
TEST(RecordingWindow, ARecordingThatDoesNotFitIsRefusedWithOneLine) {
    PrivateWorld world;
    struct Case {
        std::string version;
        std::uint64_t digest;
        std::string said;
    };
    const Case cases[] = {
        {"0.9", 0, "miruteka: cannot replay other.rec: it was recorded by miruteka 0.9, this is miruteka " MIRUTEKA_VERSION
                   " (--replay-anyway tries all the same)\n"},
        {MIRUTEKA_VERSION, 0x1234, "miruteka: cannot replay other.rec: it was recorded with other assets (digest "
                                   "0000000000001234, these are "},
    };
    for (const Case& c : cases) {
        kit::RecordingHeader header;
        header.programVersion = c.version;
        header.assetDigest = c.digest;
        kit::RecordingWriter writer;
        std::string why;
        ASSERT_TRUE(writer.open((world.game() / "other.rec").string(), header, why));
        writer.messagesProcessed(-1, 0);
        writer.finish();
        GameProcess refused(world.start({"--replay", "other.rec"}));
        EXPECT_EQ(refused.waitExit(10000), 2);
        const std::string said = contents(world.game() / "err.txt");
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }

    // The usage text names both ways.
    const std::string usage = run("'" + (world.game() / "miruteka").string() + "' --help");
    EXPECT_NE(usage.find("--record FILE"), std::string::npos);
    EXPECT_NE(usage.find("--replay FILE"), std::string::npos);
}

// A second copy that the one-copy lock turns away has not started: the
// recording, the trace and the picture it was told to write are left as they
// were (the first copy may be writing them), and it says why in one line.
TEST(RecordingWindow, ACopyTheLockTurnsAwayLeavesItsOutputsAlone) {
    PrivateWorld world;
    ASSERT_TRUE(world.startX()) << "Xvfb did not start";
    GameProcess first(world.start({}, "first-err.txt"));
    ASSERT_FALSE(gameWindow().empty()) << "the first copy's window did not appear";

    const std::string recording = "MIRUREC\n" + std::string(100000, 'r'), trace = "a trace\n", picture = "a picture";
    std::ofstream(world.game() / "precious.rec", std::ios::binary) << recording;
    std::ofstream(world.game() / "trace.txt", std::ios::binary) << trace;
    std::ofstream(world.game() / "picture.png", std::ios::binary) << picture;
    GameProcess second(world.start(
        {"--record", "precious.rec", "--trace", "trace.txt", "--final-picture", "picture.png"}, "second-err.txt"));
    EXPECT_NE(second.waitExit(10000), 0);
    EXPECT_EQ(contents(world.game() / "precious.rec"), recording);
    EXPECT_EQ(contents(world.game() / "trace.txt"), trace);
    EXPECT_EQ(contents(world.game() / "picture.png"), picture);
    const std::string said = contents(world.game() / "second-err.txt");
    EXPECT_EQ(said.rfind("miruteka: another copy of the game is already running", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(first.end(), 0);
}

// Another account's link at an output's name (a shared folder without the
// sticky bit) is refused before the window opens, with one line; the file it
// names is left alone.
TEST(RecordingWindow, NoOutputFollowsAnotherAccountsLink) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can lay a link of another account";
    PrivateWorld world;
    ASSERT_TRUE(world.startX()) << "Xvfb did not start";
    const std::string precious = "notes of another account\n";
    for (const char* option : {"--record", "--trace", "--final-picture"}) {
        SCOPED_TRACE(option);
        const fs::path victim = world.game() / "victim.txt", link = world.game() / "out.link";
        std::ofstream(victim, std::ios::binary) << precious;
        fs::remove(link);
        fs::create_symlink(victim, link);
        ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
        GameProcess refused(world.start({option, "out.link"}));
        EXPECT_EQ(refused.waitExit(10000), 2);
        EXPECT_EQ(contents(victim), precious);
        const std::string said = contents(world.game() / "err.txt");
        EXPECT_NE(said.find("it is a link that belongs to another user"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

} // namespace
