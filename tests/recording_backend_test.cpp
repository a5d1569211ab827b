// The recorder and the player at the kit's front, on the headless backend:
// the game gets the same answers from the player as it got while recorded,
// whatever the backend under the player holds; the window's inactive time is
// kept; a viewer's Esc ends and Tab switches fast playback, and none of the
// viewer's keys reach the game; a game that asks for more than was recorded
// is noticed.
#include "headless_backend.h"
#include "kit.h"
#include "kit_control.h"
#include "recording_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A headless backend whose window stood inactive in its latest messages.
class InactiveOnce : public kit::HeadlessBackend {
public:
    int processMessages() override {
        inactive_ = pending_;
        pending_ = 0;
        return HeadlessBackend::processMessages();
    }
    int lastInactiveMs() override { return inactive_; }
    void standInactive(int ms) { pending_ = ms; }

private:
    int pending_ = 0, inactive_ = 0;
};

// What a frame of a game reads, as the trace of the kit calls.
std::vector<std::string> frameReads(int frames) {
    std::vector<std::string> trace;
    kit::setTraceSink([&](std::string_view line) { trace.emplace_back(line); });
    for (int f = 0; f < frames; ++f) {
        unsigned char keys[256];
        kit::readAllKeys(keys);
        kit::readClockMs();
        int x, y;
        kit::readMousePosition(&x, &y);
        kit::isKeyDown(200);
        kit::readMouseButtons();
        kit::readClockMs();
        if (kit::processMessages() != 0) break;
    }
    kit::setTraceSink({});
    return trace;
}

class RecordingBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "miruteka-recbackend-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        path_ = (fs::path(dir_) / "run.rec").string();
    }
    void TearDown() override {
        kit::installBackend(nullptr);
        kit::resetKit();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Records three frames of changing input; the window stands inactive for 5 s after the second.
    std::vector<std::string> record() {
        InactiveOnce live;
        kit::RecordingWriter writer;
        std::string why;
        EXPECT_TRUE(writer.open(path_, kit::RecordingHeader{}, why)) << why;
        kit::RecordingBackend recorder(live, writer);
        kit::installBackend(&recorder);
        std::vector<std::string> trace;
        for (int f = 0; f < 3; ++f) {
            live.setKey(28 + f, true);
            live.setKey(200, f == 1);
            live.setMouse(10 * f, 480 - f);
            live.setMouseButtons(f);
            live.advanceClock(31 + f);
            if (f == 1) live.standInactive(5000);
            if (f == 2) live.closeWindow();
            for (std::string& line : frameReads(1)) trace.push_back(std::move(line));
        }
        recorder.shutdown();
        kit::installBackend(nullptr);
        return trace;
    }

    kit::RecordingReader reader() {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        kit::RecordingReader r;
        std::string why;
        EXPECT_TRUE(r.start(s.str(), why)) << why;
        return r;
    }

    std::string dir_, path_;
};

TEST_F(RecordingBackendTest, ThePlayerAnswersAsTheRunWasAnswered) {
    const std::vector<std::string> recorded = record();
    ASSERT_EQ(recorded.back(), "processMessages = -1");

    kit::RecordingReader r = reader();
    kit::HeadlessBackend other; // other keys, another clock: not asked
    other.setKey(1, true);
    other.setClock(99);
    kit::PlaybackBackend player(other, r, false);
    kit::installBackend(&player);
    EXPECT_EQ(frameReads(10), recorded);
    EXPECT_EQ(player.divergedAt(), 0);
    EXPECT_FALSE(player.endedEarly());

    kit::RecordingReader again = reader();
    kit::RecordedFrame frame;
    std::vector<int> inactive;
    while (again.nextFrame(frame)) inactive.push_back(frame.inactiveMs);
    EXPECT_EQ(inactive, (std::vector<int>{0, 5000, 0}));
}

TEST_F(RecordingBackendTest, AGameThatAsksForMoreIsNoticed) {
    record();
    kit::RecordingReader r = reader();
    kit::HeadlessBackend other;
    kit::PlaybackBackend player(other, r, false);
    kit::installBackend(&player);
    frameReads(1);
    kit::readClockMs(); // one reading more than the second frame holds
    EXPECT_EQ(player.divergedAt(), 0) << "the frame is not over yet";
    frameReads(1);
    EXPECT_EQ(player.divergedAt(), 1);
}

TEST_F(RecordingBackendTest, TheViewersEscEndsAndTabSwitchesFastPlayback) {
    const std::vector<std::string> recorded = record();
    kit::RecordingReader r = reader();
    kit::HeadlessBackend viewer;
    kit::PlaybackBackend player(viewer, r, true);
    kit::installBackend(&player);

    viewer.setKey(15, true); // Tab, and Enter: the game never sees them
    viewer.setKey(28, true);
    viewer.setKey(29, true);
    std::vector<std::string> trace = frameReads(1);
    EXPECT_TRUE(player.fast());
    trace = frameReads(1);
    EXPECT_TRUE(player.fast()) << "Tab held switches once";
    EXPECT_EQ(trace[0], recorded[7]) << "the game reads the recorded keys";
    viewer.setKey(15, false);
    frameReads(1);
    viewer.setKey(15, true);
    frameReads(1);
    EXPECT_FALSE(player.fast());

    kit::RecordingReader r2 = reader();
    kit::HeadlessBackend viewer2;
    kit::PlaybackBackend player2(viewer2, r2, true);
    kit::installBackend(&player2);
    viewer2.setKey(1, true); // Esc
    trace = frameReads(3);
    EXPECT_EQ(trace.back(), "processMessages = -1");
    EXPECT_EQ(trace.size(), 7u) << "the first frame's messages end it";
}

} // namespace
