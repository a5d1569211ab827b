// The replay runner as a command: what it refuses on its command line, and
// the lines the game tells on stderr (never into the trace) when something
// could not be loaded or read, once each, and nothing while all is well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunnerRun {
    int status = -1;
    std::vector<std::string> err;   // stderr, line by line
    std::vector<std::string> trace; // the trace file, line by line ("" when none was written)
};

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the runner in `dir` with `args` (and `env` assignments before it),
// ended after a minute if it never stops.
RunnerRun runRunner(const fs::path& dir, const std::string& args, const std::string& env = "") {
    const std::string command = "cd '" + dir.string() + "' && rm -f trace.txt && " + env + " timeout 60 '" +
                                MIRUTEKA_REPLAY_BIN "' " + args + " 2>err.txt";
    RunnerRun run;
    int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = linesOf(dir / "err.txt");
    run.trace = linesOf(dir / "trace.txt");
    return run;
}

// A scratch folder, removed afterwards; optionally a copy of the game.
class Scratch {
public:
    explicit Scratch(bool withGame) {
        std::random_device entropy;
        dir_ = fs::temp_directory_path() / ("miruteka-runner-" + std::to_string(entropy()));
        if (withGame) {
            fs::copy(MIRUTEKA_GAME_DIR, dir_, fs::copy_options::recursive);
            fs::remove(dir_ / "dat" / "Savedata.dat");
        } else {
            fs::create_directories(dir_);
        }
        std::ofstream(dir_ / "script.txt") << "# nothing but time\n";
    }
    ~Scratch() {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

TEST(ReplayRunner, RefusesWhatItCannotUse) {
    Scratch scratch(false);
    fs::create_directory(scratch.dir() / "folder");
    ASSERT_EQ(mkfifo((scratch.dir() / "pipe").c_str(), 0644), 0);
    std::ofstream(scratch.dir() / "locked.txt") << "1 tap Esc\n";
    fs::permissions(scratch.dir() / "locked.txt", fs::perms::none);

    struct Case {
        std::string args;
        std::string said;
    };
    std::vector<Case> cases = {
        {"folder", "cannot read folder: a folder, not a script"},
        {"pipe", "cannot read pipe: not a regular file"},
        {"missing.txt", "cannot read missing.txt: No such file or directory"},
        {"script.txt --frames 99999999999999999999", "--frames needs a number from 0 to 2147483647"},
        {"script.txt --frames -1", "--frames needs a number from 0 to 2147483647"},
        {"script.txt --clock 2147483648", "--clock needs a number from 0 to 2147483647"},
        {"script.txt --clock 99999999999999999999", "--clock needs a number from 0 to 2147483647"},
        {"script.txt --seed 4294967296", "--seed needs a number from 0 to 4294967295"},
        {"script.txt --seed 1x", "--seed needs a number from 0 to 4294967295"},
        {"script.txt --clock", "--clock needs a number from 0 to 2147483647"},
    };
    if (geteuid() != 0) cases.push_back({"locked.txt", "cannot read locked.txt: Permission denied"}); // root reads all
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RunnerRun run = runRunner(scratch.dir(), c.args + " --no-render");
        EXPECT_EQ(run.status, 2);
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err[0], "miruteka-replay: " + c.said);
    }
}

// The largest clock the game can have is taken, and wraps to 0 as the game's does.
TEST(ReplayRunner, TheLastClockValueRunsAndWraps) {
    Scratch scratch(true);
    RunnerRun run = runRunner(scratch.dir(), "script.txt --no-render --clock 2147483647 --frames 3 --trace trace.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(std::find(run.trace.begin(), run.trace.end(), "readClockMs = 29"), run.trace.end());
}

// What the runner says about the game: the "miruteka: " lines.
std::vector<std::string> gameLines(const RunnerRun& run) {
    std::vector<std::string> said;
    for (const std::string& line : run.err)
        if (line.rfind("miruteka: ", 0) == 0) said.push_back(line);
    return said;
}

// A game folder with a missing picture, a broken sound, a broken model and a
// FIFO for a save file: one line each, the same with and without drawing,
// none of them in the trace, and the trace the same either way.
TEST(ReplayRunner, TellsWhatCouldNotBeLoadedOnceAndNeverIntoTheTrace) {
    Scratch scratch(true);
    const fs::path& dir = scratch.dir();
    ASSERT_TRUE(fs::remove(dir / "image" / "title" / "cr.png"));
    std::ofstream(dir / "image" / "sounds" / "Kouka_02.wav") << "not a sound";
    std::ofstream(dir / "image" / "meiro" / "kabe.mqo") << "Metasequoia Document\nFormat Text Ver 1.0\nObject \"x\" {\n";
    ASSERT_EQ(mkfifo((dir / "dat" / "Savedata.dat").c_str(), 0644), 0);

    std::vector<std::string> traces[2];
    for (int render = 0; render < 2; ++render) {
        SCOPED_TRACE(render ? "drawing" : "headless");
        RunnerRun run = runRunner(dir, std::string("script.txt --frames 3 --trace trace.txt") + (render ? "" : " --no-render"));
        ASSERT_EQ(run.status, 0);
        const std::vector<std::string> said = gameLines(run);
        for (const char* expected : {
                 "miruteka: cannot load image/title/cr.png: No such file or directory",
                 "miruteka: cannot load image/sounds/Kouka_02.wav: not a WAV sound that can be played",
                 "miruteka: cannot load image/meiro/kabe.mqo: not a Metasequoia text model that can be read",
                 "miruteka: cannot read the save file dat/Savedata.dat (not a regular file): starting without the "
                 "records it holds",
             })
            EXPECT_EQ(std::count(said.begin(), said.end(), expected), 1) << expected;
        std::vector<std::string> sorted = said;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a line told twice";
        for (const std::string& line : run.trace) EXPECT_EQ(line.find("miruteka"), std::string::npos) << line;
        traces[render] = run.trace;
    }
    EXPECT_EQ(traces[0], traces[1]);
}

// With everything in place nothing is told: every line there is names an
// asset the folder really lacks (the game's folder may not hold every asset
// yet), and a model that failed is told once, not once for each copy.
TEST(ReplayRunner, NothingIsToldWhenAllIsWell) {
    Scratch scratch(true);
    for (bool render : {false, true}) {
        SCOPED_TRACE(render ? "drawing" : "headless");
        RunnerRun run = runRunner(scratch.dir(), std::string("script.txt --frames 3") + (render ? "" : " --no-render"));
        ASSERT_EQ(run.status, 0);
        for (const std::string& line : gameLines(run)) {
            const std::string prefix = "miruteka: cannot load ", suffix = ": No such file or directory";
            ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
            ASSERT_GT(line.size(), prefix.size() + suffix.size()) << line;
            ASSERT_EQ(line.compare(line.size() - suffix.size(), suffix.size(), suffix), 0) << line;
            const std::string path = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
            EXPECT_FALSE(fs::exists(scratch.dir() / path)) << line;
        }
        EXPECT_LT(run.err.size(), 100u) << "a line for each copy of a model";
    }
}

// A folder without the game's assets (the installed program once started in
// a home folder holding an image/ folder of its own): every asset fails for
// the same reason, and that is one line with their count and the first path,
// not a line for each.
TEST(ReplayRunner, ARunOfFailuresOfOneKindIsOneLine) {
    Scratch scratch(true);
    fs::remove_all(scratch.dir() / "image");
    fs::create_directory(scratch.dir() / "image");
    for (bool render : {false, true}) {
        SCOPED_TRACE(render ? "drawing" : "headless");
        RunnerRun run = runRunner(scratch.dir(), std::string("script.txt --frames 3") + (render ? "" : " --no-render"));
        ASSERT_EQ(run.status, 0);
        const std::vector<std::string> said = gameLines(run);
        ASSERT_EQ(said.size(), 1u) << (said.empty() ? "" : said[0] + " ...");
        const std::string prefix = "miruteka: cannot load ", first = " assets (the first image/";
        EXPECT_EQ(said[0].rfind(prefix, 0), 0u) << said[0];
        const std::size_t at = said[0].find(first);
        ASSERT_NE(at, std::string::npos) << said[0];
        EXPECT_GT(std::stoi(said[0].substr(prefix.size(), at - prefix.size())), 50) << said[0];
        EXPECT_TRUE(said[0].ends_with("): No such file or directory")) << said[0];
        EXPECT_EQ(said[0].find('\\'), std::string::npos) << said[0];
    }
}

// No font to be found: one line, and the game runs on without text.
TEST(ReplayRunner, NoFontIsToldOnce) {
    Scratch scratch(true);
    std::ofstream(scratch.dir() / "no-fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n";
    RunnerRun run = runRunner(scratch.dir(), "script.txt --frames 3",
                              "FONTCONFIG_FILE='" + (scratch.dir() / "no-fonts.conf").string() + "'");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> said = gameLines(run);
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "miruteka: no font found for Japanese text (IPAGothic or another): text is not drawn"),
              1);
}

} // namespace
