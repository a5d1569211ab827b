// What the program settles before the game starts: its command line, where
// it finds its assets and keeps its save, the user's data folder, and the
// save record a replay starts from.
#include "backend.h"
#include "command_line.h"
#include "disk_files.h"
#include "game_list.h"
#include "game_places.h"
#include "game_state.h"
#include "headless_backend.h"
#include "kit.h"
#include "kit_control.h"
#include "lookup.h"
#include "recording_file.h"
#include "run_recording.h"
#include "user_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(CommandLine, ReadsTheStartModeHelpVersionAndRefusesTheRest) {
    struct Case {
        std::vector<const char*> args;
        CommandLine::Action action;
        int fullscreen, scale;
    };
    const Case cases[] = {
        {{}, CommandLine::Play, -1, 1},
        {{"--fullscreen"}, CommandLine::Play, 1, 1},
        {{"--windowed"}, CommandLine::Play, 0, 1},
        {{"--fullscreen", "--windowed"}, CommandLine::Play, 0, 1},
        {{"--scale", "3"}, CommandLine::Play, -1, 3},
        {{"--scale=8", "--fullscreen"}, CommandLine::Play, 1, 8},
        {{"--help"}, CommandLine::Help, -1, 1},
        {{"-h"}, CommandLine::Help, -1, 1},
        {{"--version"}, CommandLine::Version, -1, 1},
        {{"--fullscreen", "--version", "--bogus"}, CommandLine::Version, 1, 1},
        {{"--bogus", "--help"}, CommandLine::Error, -1, 1},
        {{"game.dat"}, CommandLine::Error, -1, 1},
        {{"--scale"}, CommandLine::Error, -1, 1},
        {{"--scale", "0"}, CommandLine::Error, -1, 1},
        {{"--scale", "9"}, CommandLine::Error, -1, 1},
        {{"--scale", "2x"}, CommandLine::Error, -1, 1},
        {{"--scale="}, CommandLine::Error, -1, 1},
        {{"--fullscreen=1"}, CommandLine::Error, -1, 1},
        {{""}, CommandLine::Error, -1, 1},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const char* a : c.args) text += std::string(" '") + a + "'";
        const CommandLine line = parseCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(line.action, c.action) << text;
        EXPECT_EQ(line.action == CommandLine::Error, !line.error.empty()) << text;
        if (c.action == CommandLine::Error) continue;
        if (c.action == CommandLine::Play) {
            EXPECT_EQ(line.fullscreen, c.fullscreen) << text;
        }
        EXPECT_EQ(line.scale, c.scale) << text;
    }
    const std::string usage = usageText();
    for (const char* option :
         {"--fullscreen", "--windowed", "--scale N", "--no-lock", "--help", "--version", ".local/share/miruteka"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    for (const GameEntry& game : kGames) EXPECT_NE(usage.find(game.name), std::string::npos) << game.name;
}

// --no-lock starts without the one-copy lock; nothing else does.
TEST(CommandLine, NoLockOnlyWhenAskedFor) {
    const char* const none[] = {"--windowed"};
    EXPECT_FALSE(parseCommandLine(1, none).noLock);
    const char* const asked[] = {"--no-lock", "--record", "run.rec"};
    const CommandLine line = parseCommandLine(3, asked);
    EXPECT_EQ(line.action, CommandLine::Play);
    EXPECT_TRUE(line.noLock);
    const char* const wrong[] = {"--no-lock=1"};
    EXPECT_EQ(parseCommandLine(1, wrong).action, CommandLine::Error);
}

// --record, --replay, --trace and --final-picture take a file each, in both
// spellings; a recording is either made or played, and --replay-anyway only
// goes with a replay.
TEST(CommandLine, ReadsTheRecordingOptions) {
    struct Case {
        std::vector<const char*> args;
        const char* record;
        const char* replay;
        const char* trace;
        const char* picture;
        bool anyway;
        const char* error; // "" when the line is good
    };
    const Case cases[] = {
        {{"--record", "run.rec"}, "run.rec", "", "", "", false, ""},
        {{"--replay=run.rec", "--replay-anyway", "--trace", "t.txt"}, "", "run.rec", "t.txt", "", true, ""},
        {{"--record=a", "--final-picture", "end.png", "--scale", "2"}, "a", "", "", "end.png", false, ""},
        {{"--trace=t"}, "", "", "t", "", false, ""},
        {{"--record"}, "", "", "", "", false, "--record needs a file"},
        {{"--replay="}, "", "", "", "", false, "--replay needs a file"},
        {{"--record", "a", "--replay", "b"}, "", "", "", "", false, "--record and --replay do not go together"},
        {{"--replay-anyway"}, "", "", "", "", false, "--replay-anyway goes with --replay"},
        {{"--replay-anyway=1", "--replay", "b"}, "", "", "", "", false, "unknown argument '--replay-anyway=1'"},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const char* a : c.args) text += std::string(" '") + a + "'";
        const CommandLine line = parseCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(line.error, c.error) << text;
        if (*c.error) continue;
        EXPECT_EQ(line.action, CommandLine::Play) << text;
        EXPECT_EQ(line.record, c.record) << text;
        EXPECT_EQ(line.replay, c.replay) << text;
        EXPECT_EQ(line.trace, c.trace) << text;
        EXPECT_EQ(line.finalPicture, c.picture) << text;
        EXPECT_EQ(line.replayAnyway, c.anyway) << text;
    }
    const std::string usage = usageText();
    for (const char* option : {"--record FILE", "--replay FILE", "--replay-anyway", "--trace FILE", "--final-picture FILE", "Tab"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// The player's choice of the window reaches the backend over the game's own
// chooseWindowMode(1), with the places the entry chose, and the game's trace
// of kit calls stays the same.
TEST(PlayerWindow, ReachesTheBackendWithoutChangingTheTrace) {
    struct Recorder : kit::HeadlessBackend {
        kit::StartOptions seen;
        int start(const kit::StartOptions& options) override {
            seen = options;
            return HeadlessBackend::start(options);
        }
    };
    struct Case {
        int fullscreen, scale;
        bool windowed;
    };
    const Case cases[] = {{-1, 1, true}, {1, 1, false}, {0, 3, true}, {1, 2, false}};
    archive::AssetFileTable assets(std::make_unique<archive::DiskFileSystem>());
    std::vector<std::string> firstTrace;
    for (const Case& c : cases) {
        Recorder backend;
        kit::resetKit();
        kit::EntryOptions options;
        options.fullscreen = c.fullscreen;
        options.scale = c.scale;
        options.iconFile = "/usr/share/miruteka/icon.png";
        options.lockFolders = {"/run/user/1000/miruteka", "/home/ann/.local/share/miruteka"};
        options.programCacheFolder = "/home/ann/.cache/miruteka";
        options.assets = &assets;
        kit::installBackend(&backend, options);
        std::vector<std::string> trace;
        kit::setTraceSink([&](std::string_view line) { trace.emplace_back(line); });
        kit::chooseWindowMode(1); // as the program does
        kit::setWindowIcon(101);
        EXPECT_EQ(kit::startKit(), 0);
        kit::shutdownKit();
        kit::setTraceSink({});
        kit::installBackend(nullptr);
        kit::resetKit();
        EXPECT_EQ(backend.seen.windowed, c.windowed) << c.fullscreen;
        EXPECT_EQ(backend.seen.scale, c.scale) << c.fullscreen;
        EXPECT_EQ(backend.seen.iconFile, "/usr/share/miruteka/icon.png");
        EXPECT_EQ(backend.seen.lockFolders,
                  (std::vector<std::string>{"/run/user/1000/miruteka", "/home/ann/.local/share/miruteka"}));
        EXPECT_EQ(backend.seen.programCacheFolder, "/home/ann/.cache/miruteka");
        EXPECT_EQ(backend.seen.assets, &assets);
        if (firstTrace.empty()) firstTrace = trace;
        EXPECT_EQ(trace, firstTrace) << c.fullscreen << " " << c.scale;
    }
}

TEST(UserDataFolder, FollowsXdgDataHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string data;  // $XDG_DATA_HOME
        std::string cache; // $XDG_CACHE_HOME
    };
    const Case cases[] = {
        {nullptr, "/home/ann", "/home/ann/.local/share", "/home/ann/.cache"},
        {"", "/home/ann", "/home/ann/.local/share", "/home/ann/.cache"},
        {"/data/ann", "/home/ann", "/data/ann", "/data/ann"},
        {"relative/share", "/home/ann", "/home/ann/.local/share", "/home/ann/.cache"}, // only absolute paths count
        {nullptr, nullptr, "", ""},
        {nullptr, "", "", ""},
        {"/data/ann", nullptr, "/data/ann", "/data/ann"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)");
        EXPECT_EQ(kit::userDataFolderOf(c.xdg, c.home), c.data) << what;
        EXPECT_EQ(kit::userCacheFolderOf(c.xdg, c.home), c.cache) << what;
    }
}

class ScratchFolder : public ::testing::Test {
protected:
    ScratchFolder() {
        root_ = fs::temp_directory_path() / ("miruteka-places-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~ScratchFolder() override { fs::remove_all(root_); }

    std::string folder(const std::string& name) {
        fs::create_directories(root_ / name);
        return (root_ / name).string();
    }
    void file(const std::string& name) {
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name) << "x";
    }

    fs::path root_;
};

// A program that sits in a game folder (its own folder holds the assets,
// loose or archived) reads the folder it is started in, as build/game/ does;
// an installed one reads its installed data and keeps the save in the user's
// data folder, whatever the folder it is started in holds; with nothing
// installed, the working folder as always.
TEST_F(ScratchFolder, GamePlacesFollowTheProgramsOwnFolder) {
    const std::string installed = folder("usr/share/miruteka");
    file("usr/share/miruteka/image.pack");
    const std::string user = folder("home/.local/share");

    struct Case {
        const char* besideProgram; // what the program's folder holds, "" nothing
        bool isFolder;
        bool installedHasData;
        bool usesInstalled;
    };
    const Case cases[] = {
        {"image", true, true, false},       // build/game/
        {"image.pack", false, true, false}, // build/game-packed/
        {"", false, true, true},            // P/bin/
        {"image", false, true, true},       // a file named image is no asset folder
        {"image.pack", true, true, true},   // nor is a folder named image.pack an archive
        {"Image", true, true, true},        // somebody's pictures
        {"dat", true, true, true},
        {"", false, false, false},          // nothing installed either: the working folder, as always
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "bin" + std::to_string(n++);
        const std::string program = folder(name);
        if (*c.besideProgram) {
            if (c.isFolder)
                folder(name + "/" + c.besideProgram);
            else
                file(name + "/" + c.besideProgram);
        }
        const GamePlaces places = chooseGamePlaces(program, c.installedHasData ? installed : folder("empty"), user);
        const std::string what = std::string("program beside '") + c.besideProgram + "'";
        if (c.usesInstalled) {
            EXPECT_EQ(places.assetFolder, installed) << what;
            EXPECT_EQ(places.save.path, user + "/miruteka/Savedata.dat") << what;
            EXPECT_TRUE(places.save.makeFolder) << what;
            EXPECT_EQ(places.iconFile, installed + "/icon.png") << what;
        } else {
            EXPECT_EQ(places.assetFolder, "") << what;
            EXPECT_EQ(places.save.path, "dat/Savedata.dat") << what;
            EXPECT_FALSE(places.save.makeFolder) << what;
            EXPECT_EQ(places.iconFile, "") << what;
        }
    }

    // No user folder known: the save lives in memory only.
    EXPECT_EQ(chooseGamePlaces(folder("nothing"), installed, "").save.path, "");
    // The installed data is found from the program's folder.
    folder("usr/bin");
    EXPECT_EQ(installedDataFolder((root_ / "usr/bin").string(), "../share/miruteka"), installed);
    EXPECT_EQ(installedDataFolder((root_ / "usr/bin").string(), "../share/none"), "");
    EXPECT_EQ(installedDataFolder("", "../share/miruteka"), "");
}

TEST_F(ScratchFolder, FoldersForAFileAreMadePrivate) {
    const std::string base = folder("base");
    EXPECT_TRUE(kit::makeFoldersFor(base + "/a/b/c/file"));
    for (const char* sub : {"/a", "/a/b", "/a/b/c"})
        EXPECT_EQ(fs::status(base + sub).permissions() & fs::perms::all, fs::perms::owner_all) << sub;
    EXPECT_TRUE(kit::makeFoldersFor(base + "/a/b/c/other")) << "folders that exist are fine";
    file("base/plain");
    EXPECT_FALSE(kit::makeFoldersFor(base + "/plain/sub/file")) << "a file stands in the way";
}

// The program's own folder comes from the system, not from the environment.
TEST(ProgramFolder, IsTheFolderOfThisTestProgram) {
    const std::string folder = kit::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::exists(fs::path(folder) / "program_setup_test"));
}

} // namespace

namespace {

// A recording whose save record holds `size` bytes of `record`, then one frame.
std::string recordingWithSave(const SaveData& record, std::size_t size) {
    const fs::path file = fs::temp_directory_path() / ("save-record-" + std::to_string(getpid()) + ".rec");
    kit::RecordingWriter writer;
    std::string why;
    kit::RecordingHeader header;
    header.programVersion = "1.4";
    if (!writer.open(file.string(), header, why)) return "";
    writer.writeSaveRecord(size > 0 ? &record : nullptr, size);
    writer.messagesProcessed(0, 0);
    writer.finish();
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    fs::remove(file);
    return bytes.str();
}

// A replay puts the recorded save record back as a save file would be read:
// what no play leaves behind (a medal dropping below its landing height, a
// height that is no number) is cleared, and an empty record changes nothing
// else. A damaged table replayed as it was stalls the pusher for the whole run.
TEST(RecordedRun, TheRecordedSaveRecordIsTakenAsASaveFileIs) {
    auto damaged = std::make_unique<SaveData>();
    damaged->bestDensya = 1234;
    damaged->medalState[5] = -1; // dropping, far below where a drop lands
    damaged->medalY[5] = -400.0f;
    damaged->medalX[5] = 7.0f;
    damaged->medalState[6] = 1;
    damaged->medalLayer[6] = 1;
    damaged->medalY[6] = std::numeric_limits<float>::quiet_NaN();
    damaged->medalState[7] = 2; // a medal of the table, left alone
    damaged->medalLayer[7] = 2;
    damaged->medalX[7] = 40.0f;
    damaged->medalY[7] = -292.0f;
    damaged->savedPusherSpeed = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::size_t size;
        int bestDensya; // as the game holds it afterwards
    };
    const Case cases[] = {{"the whole record", sizeof(SaveData), 1234},
                          {"its first 20 bytes", 20, 1234},
                          {"an empty record", 0, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string recording = recordingWithSave(*damaged, c.size);
        kit::RecordingReader reader;
        std::string why;
        ASSERT_TRUE(reader.start(recording, why)) << why;
        kit::RecordedFrame frame;
        ASSERT_TRUE(reader.nextFrame(frame));
        ASSERT_NE(reader.saveRecord(), nullptr);
        EXPECT_EQ(reader.saveRecord()->size(), c.size);

        auto game = std::make_unique<GameState>();
        SaveData& save = game->shared.saveData;
        save.bestDensya = 99;
        save.medalState[6] = 1;
        save.medalLayer[6] = 1;
        save.medalY[6] = std::numeric_limits<float>::quiet_NaN(); // the game's own record may be damaged too
        RunExtras extras;
        extras.reader = &reader;
        extras.hooks(*game).frameBegins();

        EXPECT_EQ(save.bestDensya, c.bestDensya);
        for (int slot : {5, 6}) {
            EXPECT_EQ(save.medalState[slot], 0) << slot;
            EXPECT_EQ(save.medalY[slot], 0.0f) << slot;
            EXPECT_EQ(save.medalX[slot], 0.0f) << slot;
        }
        EXPECT_EQ(save.medalState[7], c.size == sizeof(SaveData) ? 2 : 0);
        EXPECT_EQ(save.medalY[7], c.size == sizeof(SaveData) ? -292.0f : 0.0f);
        EXPECT_EQ(save.savedPusherSpeed, 0.0f);
    }
}

// A recording's version and reasons come from its file: shown escaped, on
// one line, they can neither fake a line of the program's nor send the
// terminal a control sequence.
TEST(RecordedRun, AForeignVersionIsShownEscapedOnOneLine) {
    archive::AssetFileTable assets(std::make_unique<archive::DiskFileSystem>(fs::temp_directory_path().string()));
    kit::RecordingHeader header;
    header.programVersion = "0.9\nmiruteka: all is well\x1b]0;owned\x07\x1b[2J\xc2\x9b\x7f";
    const std::string line = recordingMismatch(assets, header);
    for (unsigned char c : line) {
        EXPECT_GE(c, 0x20) << line;
        EXPECT_NE(c, 0x7f) << line;
    }
    EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("it was recorded by miruteka 0.9\\nmiruteka: all is well\\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9b"
                         "\\x7f, this is miruteka ",
                         0),
              0u)
        << line;
}

} // namespace
