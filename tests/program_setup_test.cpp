// What the program settles before the game starts: its command line, where
// it finds its assets and keeps its save, the user's data folder.
#include "backend.h"
#include "command_line.h"
#include "disk_files.h"
#include "game_list.h"
#include "game_places.h"
#include "headless_backend.h"
#include "kit.h"
#include "kit_control.h"
#include "lookup.h"
#include "user_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    for (const char* option : {"--fullscreen", "--windowed", "--scale N", "--help", "--version", ".local/share/miruteka"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    for (const GameEntry& game : kGames) EXPECT_NE(usage.find(game.name), std::string::npos) << game.name;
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
        options.lockFolder = "/run/user/1000/miruteka";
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
        EXPECT_EQ(backend.seen.lockFolder, "/run/user/1000/miruteka");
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
