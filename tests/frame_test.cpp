// The program entry and the frame loop on the headless kit: start-up order,
// key hold counters, Esc, the order of a frame, return values.
#include "program.h"

#include "disk_files.h"
#include "game_state.h"
#include "headless_backend.h"
#include "kit.h"
#include "kit_control.h"
#include "lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A headless kit that runs a script of its own: per frame, what to do to the
// input before the frame's keys are read (at the frame loop's hook where a
// frame begins); the window closes after `lastFrame`.
class ScriptedKit : public kit::HeadlessBackend {
public:
    int processMessages() override {
        if (lastFrame >= 0 && frame >= lastFrame) return -1;
        return HeadlessBackend::processMessages();
    }
    int clear() override { return clearResult; }

    void beginFrame() {
        ++frame;
        kit::traceNote("frame " + std::to_string(frame));
        if (auto step = steps.find(frame); step != steps.end()) step->second(*this);
    }

    int frame = 0;
    int lastFrame = -1;
    int clearResult = 0;
    std::map<int, std::function<void(ScriptedKit&)>> steps;
};

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::resetKit();
        kit::EntryOptions options; // no lock
        options.assets = &assets;
        kit::installBackend(&backend, options);
        kit::setTraceSink([this](std::string_view line) { trace.emplace_back(line); });
        // No asset files here: every load fails and the game runs on.
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    void TearDown() override {
        std::filesystem::current_path(oldDir);
        kit::setTraceSink({});
        kit::installBackend(nullptr);
        kit::resetKit();
    }

    // The trace lines from "frame n" up to the next frame's marker.
    std::vector<std::string> frameLines(int n) const {
        std::vector<std::string> out;
        bool inside = false;
        for (const std::string& line : trace) {
            if (line.rfind("frame ", 0) == 0) inside = line == "frame " + std::to_string(n);
            else if (inside) out.push_back(line);
        }
        return out;
    }

    int run() { return runProgram(*game, {[this] { backend.beginFrame(); }, {}}); }

    ScriptedKit backend;
    archive::AssetFileTable assets{std::make_unique<archive::DiskFileSystem>()}; // the working directory
    std::unique_ptr<GameState> game = std::make_unique<GameState>();
    std::vector<std::string> trace;
    std::filesystem::path oldDir;
};

TEST_F(FrameLoopTest, StartUpOrderThenFramesInTheirOrder) {
    backend.lastFrame = 2;
    EXPECT_EQ(run(), 0);

    std::vector<std::string> startUp(trace.begin(), trace.begin() + 7);
    EXPECT_EQ(startUp, (std::vector<std::string>{
                           "chooseWindowMode 1", "setWindowCaption \"ミルテカ　バージョン：１．４\"", "setLogFile 0",
                           "setWindowIcon 101", "startKit = 0", "useBackBufferAsDrawTarget = 0",
                           "setArchiveExtension \"pack\" = 0"}));
    EXPECT_EQ(trace[7], "loadImage \"image\\title\\han.png\" = -1");

    std::vector<std::string> second = frameLines(2);
    ASSERT_GE(second.size(), 9u);
    EXPECT_EQ(second[0], "clearScreen = 0");
    EXPECT_EQ(second[1], "readAllKeys");
    EXPECT_EQ(second[2], "readClockMs = 3600030");
    EXPECT_EQ(second[3], "readMousePosition = 0 0");
    std::vector<std::string> tail(second.end() - 4, second.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"presentScreen = 0", "waitFrameEnd 3600030 30",
                                              "processMessages = -1", "shutdownKit"}));
}

TEST_F(FrameLoopTest, KeyHoldCountsConsecutiveFramesAndZeroAfterRelease) {
    std::vector<int> seen;
    backend.steps[1] = [](ScriptedKit& k) { k.setKey(KEY_Z, true); };
    backend.steps[4] = [](ScriptedKit& k) { k.setKey(KEY_Z, false); };
    for (int f = 2; f <= 5; ++f)
        backend.steps[f] = [this, &seen, old = backend.steps[f]](ScriptedKit& k) {
            seen.push_back(game->shared.keyHold[KEY_Z]); // the counter after frame f - 1
            if (old) old(k);
        };
    backend.lastFrame = 5;
    run();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(FrameLoopTest, EscEndsInItsFrameBeforeTheScene) {
    backend.steps[1] = [](ScriptedKit& k) { k.setKey(KEY_ESC, true); };
    EXPECT_EQ(run(), 0);
    std::vector<std::string> first = frameLines(1);
    EXPECT_EQ(first, (std::vector<std::string>{"clearScreen = 0", "readAllKeys 1", "shutdownKit"}));
}

TEST_F(FrameLoopTest, ClearFailureEndsTheLoopNormally) {
    backend.clearResult = -1;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(trace.back(), "shutdownKit");
    EXPECT_EQ(backend.frame, 1);
}

TEST_F(FrameLoopTest, StartFailureReturnsMinusOneWithoutAnotherKitCall) {
    backend.failStart(true);
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(trace.back(), "startKit = -1");
}

TEST_F(FrameLoopTest, ClosingTheWindowBeforeTheFirstFrameRunsNone) {
    backend.closeWindow();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(backend.frame, 0);
}

TEST_F(FrameLoopTest, ASceneIdOutOfRangeDrawsNothing) {
    // Frame 1 has a scene id that names no scene; frame 2 the title.
    backend.steps[1] = [this](ScriptedKit&) { game->shared.SceneId = 6; };
    backend.steps[2] = [this](ScriptedKit&) { game->shared.SceneId = SCENE_TITLE; };
    backend.lastFrame = 2;
    run();
    auto first = frameLines(1), second = frameLines(2);
    auto drewSomething = [](const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            if (l.rfind("draw", 0) == 0) return true;
        return false;
    };
    EXPECT_FALSE(drewSomething(first));
    EXPECT_TRUE(drewSomething(second));
}

TEST_F(FrameLoopTest, FrameWaitEndsAcrossTheClockWrap) {
    kit::HeadlessBackend& k = backend;
    k.setClock(0x7FFFFFFFLL - 10);
    int start = kit::readClockMs();
    kit::waitFrameEnd(start, 30);
    EXPECT_EQ(kit::readClockMs(), 19);
}

} // namespace
