// Recordings through the replay runner, without a window: a scripted run
// recorded with --record replays to the very same trace, whatever save file
// the folder holds, and writes none; a recording cut anywhere replays up to
// its last whole frame and says where it stopped; one of another version or
// with other assets is refused with one line; the recording and the trace
// follow no link that another account could have planted.
#include "recording_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A scratch copy of the game folder without a save file, removed afterwards.
class GameCopy {
public:
    GameCopy() {
        std::string pattern = (fs::temp_directory_path() / "miruteka-recording-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        fs::copy(MIRUTEKA_GAME_DIR, dir_ / "game", fs::copy_options::recursive);
        fs::remove(dir_ / "game" / "dat" / "Savedata.dat");
    }
    ~GameCopy() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir() const { return dir_ / "game"; }
    fs::path save() const { return dir() / "dat" / "Savedata.dat"; }

private:
    fs::path dir_;
};

struct RunnerRun {
    int status = -1;
    std::vector<std::string> err;
    std::vector<std::string> trace;
};

// The runner in `dir` with `args` and a trace, given two minutes at most.
RunnerRun runRunner(const fs::path& dir, const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && rm -f trace.txt && timeout 120 '" MIRUTEKA_REPLAY_BIN
                                "' " + args + " --trace trace.txt 2>err.txt";
    RunnerRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = linesOf(dir / "err.txt");
    run.trace = linesOf(dir / "trace.txt");
    return run;
}

int framesIn(const std::vector<std::string>& trace) {
    return static_cast<int>(std::count_if(trace.begin(), trace.end(),
                                          [](const std::string& l) { return l.rfind("frame ", 0) == 0; }));
}

// Through the title into concentration (a few picks), the forked road, the
// maze (a few steps) and the medal pusher (the shooter moved, left with
// Space, which saves), leaving each with Space; Esc at the end. The title's
// list moves one card in 48 frames.
const char* const kTour = R"(60 tap Enter
170 mouse 78 224
170 click
185 mouse 300 170
185 click
200 mouse 420 330
200 button 1
204 button 0
240 tap Space
330 tap Down
380 tap Enter
560 tap X
600 tap Z
640 tap Space
720 tap Down
780 tap Down
850 tap Enter
1000 down Up
1040 up Up
1050 down Right
1060 up Right
1100 tap Space
1180 tap Down
1240 tap Down
1300 tap Down
1360 tap Down
1420 tap Enter
1560 down Left
1580 up Left
1600 tap Space
1680 tap Esc
)";

// The maze's way to its goal, closed by --frames.
const char* const kMaze = "61 tap Down\n110 tap Down\n160 tap Enter\n400 down Up\n520 up Up\n";

TEST(RecordingRunner, ARecordedRunReplaysToTheSameTrace) {
    struct Case {
        const char* name;
        const char* script;
        std::string args;
        std::vector<std::string> musics; // of the games the run reaches
        bool saves;                       // the run writes the save file
    };
    const Case cases[] = {
        {"tour ended with Esc", kTour, "--seed 11", {"sound02Music", "sound03Music", "sound04Music", "sound06Music"}, true},
        {"maze closed after its frames", kMaze, "--seed 5 --frames 700", {"sound04Music"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameCopy game;
        writeFile(game.dir() / "script.txt", c.script);
        RunnerRun recorded = runRunner(game.dir(), "script.txt --no-render --record run.rec " + c.args);
        ASSERT_EQ(recorded.status, 0);
        ASSERT_GT(framesIn(recorded.trace), 500);
        for (const std::string& music : c.musics)
            EXPECT_NE(std::find(recorded.trace.begin(), recorded.trace.end(), "playMusic " + music), recorded.trace.end())
                << "the run does not reach the game of " << music;
        EXPECT_EQ(fs::exists(game.save()), c.saves);

        // Another save file in the folder: the replay neither reads it (the
        // recording holds the record the run started with) nor writes it.
        const std::string otherSave(49700, '\x07');
        writeFile(game.save(), otherSave);
        for (const char* render : {"--no-render", ""}) {
            SCOPED_TRACE(*render ? "headless" : "drawing");
            RunnerRun replayed = runRunner(game.dir(), std::string("run.rec ") + render);
            EXPECT_EQ(replayed.status, 0);
            EXPECT_TRUE(replayed.trace == recorded.trace) << "the replay's trace differs from the recorded run's";
            EXPECT_EQ(contents(game.save()), otherSave);
            for (const std::string& line : replayed.err) EXPECT_EQ(line.find("stops"), std::string::npos) << line;
        }
    }
}

// Cut at points of a fixed table: frames 1..N replay as recorded, then the
// window closes, and stderr names N.
TEST(RecordingRunner, ACutRecordingReplaysToItsLastWholeFrame) {
    GameCopy game;
    writeFile(game.dir() / "script.txt", kTour);
    RunnerRun recorded = runRunner(game.dir(), "script.txt --no-render --record run.rec --seed 11");
    ASSERT_EQ(recorded.status, 0);
    const std::string whole = contents(game.dir() / "run.rec");
    kit::RecordingReader header;
    std::string why;
    ASSERT_TRUE(header.start(whole, why));

    std::mt19937 random(1217);
    std::vector<std::size_t> cuts = {8, 20, whole.size() - 1}; // from the magic on: before it, no recording at all
    for (int i = 0; i < 8; ++i) cuts.push_back(8 + random() % (whole.size() - 8));
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        writeFile(game.dir() / "cut.rec", whole.substr(0, cut));
        RunnerRun replayed = runRunner(game.dir(), "cut.rec --no-render");
        if (replayed.status == 2) {
            // Cut inside the header: nothing to replay.
            ASSERT_EQ(replayed.err.size(), 1u);
            EXPECT_EQ(replayed.err[0].rfind("miruteka-replay: cannot replay cut.rec: ", 0), 0u) << replayed.err[0];
            EXPECT_LT(cut, 40u);
            continue;
        }
        ASSERT_EQ(replayed.status, 0);
        const int frames = framesIn(replayed.trace);
        const std::string told = "miruteka-replay: the replay of cut.rec stops after frame " + std::to_string(frames) + ": ";
        EXPECT_TRUE(std::any_of(replayed.err.begin(), replayed.err.end(),
                                [&](const std::string& l) { return l.rfind(told, 0) == 0; }))
            << "stderr does not say: " << told;
        ASSERT_GE(replayed.trace.size(), 2u);
        EXPECT_EQ(replayed.trace[replayed.trace.size() - 2], "processMessages = -1");
        EXPECT_EQ(replayed.trace.back(), "shutdownKit");
        const std::size_t same = replayed.trace.size() - 2;
        ASSERT_LE(same, recorded.trace.size());
        EXPECT_TRUE(std::equal(replayed.trace.begin(), replayed.trace.begin() + same, recorded.trace.begin()))
            << "the replay differs from the recorded run before it stops";
        if (cut > whole.size() / 2) {
            EXPECT_GT(frames, 500);
        }
    }
}

// The recording with its header made anew: what another program (or the same
// with other assets) would have written.
std::string withHeader(const std::string& recording, const kit::RecordingHeader& header, const fs::path& scratch) {
    kit::RecordingReader reader;
    std::string why;
    if (!reader.start(recording, why)) return "";
    kit::RecordingWriter writer;
    if (!writer.open(scratch.string(), header, why)) return "";
    const std::size_t headerEnd = writer.bytesWritten();
    writer.finish();
    // The header record has the same length when the version has.
    return contents(scratch) + recording.substr(headerEnd);
}

TEST(RecordingRunner, ARecordingOfAnotherVersionOrOtherAssetsIsRefused) {
    GameCopy game;
    writeFile(game.dir() / "script.txt", kMaze);
    RunnerRun recorded = runRunner(game.dir(), "script.txt --no-render --record run.rec --seed 5 --frames 300");
    ASSERT_EQ(recorded.status, 0);
    const std::string whole = contents(game.dir() / "run.rec");
    kit::RecordingReader reader;
    std::string why;
    ASSERT_TRUE(reader.start(whole, why));
    kit::RecordingHeader other = reader.header();
    other.programVersion = "0.9";
    ASSERT_EQ(other.programVersion.size(), reader.header().programVersion.size());
    writeFile(game.dir() / "other.rec", withHeader(whole, other, game.dir() / "scratch.rec"));

    RunnerRun refused = runRunner(game.dir(), "other.rec --no-render");
    EXPECT_EQ(refused.status, 2);
    ASSERT_EQ(refused.err.size(), 1u);
    EXPECT_EQ(refused.err[0], "miruteka-replay: cannot replay other.rec: it was recorded by miruteka 0.9, this is "
                              "miruteka " + reader.header().programVersion +
                                  " (--replay-anyway tries all the same)");
    EXPECT_TRUE(refused.trace.empty());

    RunnerRun anyway = runRunner(game.dir(), "other.rec --no-render --replay-anyway");
    EXPECT_EQ(anyway.status, 0);
    EXPECT_TRUE(anyway.trace == recorded.trace);
    ASSERT_FALSE(anyway.err.empty());
    EXPECT_EQ(anyway.err[0].rfind("miruteka-replay: replaying other.rec all the same: it was recorded by miruteka 0.9", 0),
              0u);

    // One byte more at the end of a picture: other assets.
    std::ofstream(game.dir() / "image" / "title" / "han.png", std::ios::app | std::ios::binary) << '\0';
    refused = runRunner(game.dir(), "run.rec --no-render");
    EXPECT_EQ(refused.status, 2);
    ASSERT_EQ(refused.err.size(), 1u);
    EXPECT_EQ(refused.err[0].rfind("miruteka-replay: cannot replay run.rec: it was recorded with other assets (digest ", 0),
              0u)
        << refused.err[0];

    // What only a script takes is refused with a recording.
    RunnerRun wrong = runRunner(game.dir(), "run.rec --no-render --seed 3");
    EXPECT_EQ(wrong.status, 2);
    ASSERT_FALSE(wrong.err.empty());
    EXPECT_EQ(wrong.err[0], "miruteka-replay: --clock, --seed, --shots and --record go with a script, not a recording");
}

// In a folder others may write (no sticky bit), another account can lay a
// link at the name a run is told to write: the recording and the trace
// follow only links of the user's own (or root's), as the save does, and
// refuse the rest with one line, leaving the file the link names alone. A
// link of the user's own is written through, and stays a link.
TEST(RecordingRunner, OutputsFollowNoLinkOfAnotherAccount) {
    GameCopy game;
    writeFile(game.dir() / "script.txt", kMaze);
    const bool isRoot = geteuid() == 0;
    const std::string precious = "notes of another account\n";
    struct Case {
        const char* option;
        bool foreignLink; // the link belongs to another account (only root can lay one here)
    };
    const Case cases[] = {{"--record", true}, {"--trace", true}, {"--record", false}, {"--trace", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + (c.foreignLink ? " through another account's link" : " through a link of its own"));
        if (c.foreignLink && !isRoot) continue;
        const fs::path victim = game.dir() / "victim.txt", link = game.dir() / "out.link";
        writeFile(victim, precious);
        fs::remove(link);
        fs::create_symlink(victim, link);
        if (c.foreignLink) {
            ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
        }
        const std::string command = "cd '" + game.dir().string() + "' && timeout 120 '" MIRUTEKA_REPLAY_BIN
                                    "' script.txt --no-render --seed 5 --frames 100 " + c.option +
                                    " out.link 2>err.txt";
        const int status = std::system(command.c_str());
        const std::vector<std::string> err = linesOf(game.dir() / "err.txt");
        EXPECT_TRUE(fs::is_symlink(link));
        if (c.foreignLink) {
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
            EXPECT_EQ(contents(victim), precious) << "another account's link was followed";
            ASSERT_FALSE(err.empty());
            EXPECT_NE(err[0].find("it is a link that belongs to another user"), std::string::npos) << err[0];
        } else {
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
            const std::string written = contents(victim);
            EXPECT_NE(written, precious);
            if (std::string(c.option) == "--record") {
                EXPECT_TRUE(kit::looksLikeRecording(written));
            } else {
                EXPECT_NE(written.find("\nframe 100\n"), std::string::npos);
            }
        }
    }
}

} // namespace
