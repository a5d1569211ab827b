// The recording file on its own: what is written reads back the same, frame
// by frame, from memory and from the file alike; a file cut at any byte or
// with a damaged byte reads up to its last whole frame and no further; what
// no run of the game makes (a frame that reads the keyboard a hundred times,
// a record larger than any run writes) ends it before it takes memory; a
// path that is no regular file is refused without waiting.
#include "plain_file.h"
#include "recording_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "miruteka-recording-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path operator/(const std::string& name) const { return fs::path(dir_) / name; }

private:
    std::string dir_;
};

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

kit::RecordedFrame frame(std::vector<int> clocks, std::vector<std::vector<int>> keysDown, std::vector<int> answers,
                         std::vector<std::array<int, 2>> mice, std::vector<int> buttons, kit::RecordedFrame::End end,
                         int inactiveMs = 0) {
    kit::RecordedFrame f;
    f.clockReadings = std::move(clocks);
    for (const std::vector<int>& down : keysDown) {
        std::array<unsigned char, 256> keys{};
        for (int k : down) keys[k] = 1;
        f.keyReadings.push_back(keys);
    }
    f.keyAnswers = std::move(answers);
    f.mouseReadings = std::move(mice);
    f.buttonReadings = std::move(buttons);
    f.end = end;
    f.inactiveMs = inactiveMs;
    return f;
}

// Frames with every kind of input at its edges: clocks that jump back and
// wrap, every key at once, far mouse moves, every button bit.
std::vector<kit::RecordedFrame> sampleFrames() {
    using E = kit::RecordedFrame;
    std::vector<int> everyKey;
    for (int k = 0; k < 256; ++k) everyKey.push_back(k);
    return {
        frame({}, {}, {}, {}, {}, E::GoOn), // the start-up asks for nothing
        frame({3600000, 3600000, 3600007}, {{}}, {}, {{0, 0}}, {}, E::GoOn),
        frame({3600030}, {{200, 28}}, {1, 0, 1, 1}, {{639, 479}, {639, 479}}, {1}, E::GoOn),
        frame({INT_MAX, 0, INT_MIN, -1}, {everyKey, {}}, {0}, {{-70000, 90000}}, {7, 0, INT_MAX, -1}, E::GoOn),
        frame({15}, {{1}}, {}, {{5, 5}}, {30, 31, 32}, E::GoOn, 86400000),
        frame({45, 75}, {{1}, {}}, {}, {}, {}, E::GoOn),
        frame({105}, {{57}}, {}, {{5, 6}}, {}, E::Closed),
    };
}

void writeFrame(kit::RecordingWriter& writer, const kit::RecordedFrame& f) {
    // The writer takes them in any order; the reader gives them kind by kind.
    for (int c : f.clockReadings) writer.clockRead(c);
    for (const auto& keys : f.keyReadings) writer.keysRead(keys.data());
    for (int a : f.keyAnswers) writer.keyAnswered(a);
    for (const auto& m : f.mouseReadings) writer.mouseRead(m[0], m[1]);
    for (int b : f.buttonReadings) writer.buttonsRead(b);
    if (f.end == kit::RecordedFrame::RunEnded)
        writer.finish();
    else
        writer.messagesProcessed(f.end == kit::RecordedFrame::Closed ? -1 : 0, f.inactiveMs);
}

void expectSameFrame(const kit::RecordedFrame& got, const kit::RecordedFrame& want) {
    EXPECT_EQ(got.clockReadings, want.clockReadings);
    EXPECT_EQ(got.keyReadings, want.keyReadings);
    EXPECT_EQ(got.keyAnswers, want.keyAnswers);
    EXPECT_EQ(got.mouseReadings, want.mouseReadings);
    EXPECT_EQ(got.buttonReadings, want.buttonReadings);
    EXPECT_EQ(got.end, want.end);
    EXPECT_EQ(got.inactiveMs, want.inactiveMs);
}

kit::RecordingHeader sampleHeader() {
    kit::RecordingHeader header;
    header.programVersion = "1.4";
    header.assetDigest = 0x0123456789abcdefull;
    header.seed = 0xfedcba98u;
    header.startScene = 3;
    return header;
}

// A recording of the sample frames with a save record after the start-up;
// the offsets where each record ends.
std::string sampleRecording(const TempDir& dir, std::vector<std::size_t>* recordEnds = nullptr) {
    kit::RecordingWriter writer;
    std::string why;
    EXPECT_TRUE(writer.open((dir / "sample.rec").string(), sampleHeader(), why)) << why;
    if (recordEnds) recordEnds->push_back(writer.bytesWritten());
    std::vector<kit::RecordedFrame> frames = sampleFrames();
    std::vector<unsigned char> save(49700);
    for (std::size_t i = 0; i < save.size(); i += 97) save[i] = static_cast<unsigned char>(i);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        writeFrame(writer, frames[i]);
        if (recordEnds) recordEnds->push_back(writer.bytesWritten());
        if (i == 0) writer.writeSaveRecord(save.data(), save.size());
    }
    writer.finish();
    return contents(dir / "sample.rec");
}

TEST(RecordingFile, ReadsBackWhatWasWritten) {
    TempDir dir;
    const std::string bytes = sampleRecording(dir);
    kit::RecordingReader reader;
    std::string why;
    ASSERT_TRUE(reader.start(bytes, why)) << why;
    EXPECT_EQ(reader.header().programVersion, "1.4");
    EXPECT_EQ(reader.header().assetDigest, 0x0123456789abcdefull);
    EXPECT_EQ(reader.header().seed, 0xfedcba98u);
    EXPECT_EQ(reader.header().startScene, 3);

    const std::vector<kit::RecordedFrame> want = sampleFrames();
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        kit::RecordedFrame got;
        ASSERT_TRUE(reader.nextFrame(got));
        expectSameFrame(got, want[i]);
        if (i == 0) {
            EXPECT_EQ(reader.saveRecord(), nullptr) << "the save record comes after the start-up";
        }
    }
    ASSERT_NE(reader.saveRecord(), nullptr);
    ASSERT_EQ(reader.saveRecord()->size(), 49700u);
    EXPECT_EQ((*reader.saveRecord())[97], 97);
    kit::RecordedFrame after;
    EXPECT_FALSE(reader.nextFrame(after));
    EXPECT_EQ(reader.stopReason(), "") << "a recording that ends with the window closed is whole";
}

// The game ended within its last frame (Esc): that frame is written when the
// kit shuts down, and ends the recording.
TEST(RecordingFile, TheLastFrameIsWrittenAtTheEnd) {
    TempDir dir;
    kit::RecordingWriter writer;
    std::string why;
    ASSERT_TRUE(writer.open((dir / "esc.rec").string(), sampleHeader(), why));
    writer.messagesProcessed(0, 0);
    writer.clockRead(100);
    unsigned char keys[256] = {};
    keys[1] = 1;
    writer.keysRead(keys);
    writer.finish();
    kit::RecordingReader reader;
    ASSERT_TRUE(reader.start(contents(dir / "esc.rec"), why));
    kit::RecordedFrame f;
    ASSERT_TRUE(reader.nextFrame(f));
    ASSERT_TRUE(reader.nextFrame(f));
    EXPECT_EQ(f.end, kit::RecordedFrame::RunEnded);
    EXPECT_EQ(f.clockReadings, std::vector<int>{100});
    ASSERT_EQ(f.keyReadings.size(), 1u);
    EXPECT_EQ(f.keyReadings[0][1], 1);
    EXPECT_FALSE(reader.nextFrame(f));
    EXPECT_EQ(reader.stopReason(), "");
}

// The reader on `bytes`, from memory or from a file that holds them.
bool startReader(kit::RecordingReader& reader, const std::string& bytes, bool fromFile, const TempDir& dir,
                 std::string& why) {
    if (!fromFile) return reader.start(bytes, why);
    std::ofstream(dir / "read.rec", std::ios::binary | std::ios::trunc) << bytes;
    return reader.open((dir / "read.rec").string(), why);
}

// Cut at every byte: the header cut is refused; else exactly the frames whose
// records lie wholly before the cut are read, the same as written, and the
// reader says where it stopped. Read from the file, a record at a time, or
// from memory: the same.
TEST(RecordingFile, ACutFileReadsUpToItsLastWholeFrame) {
    TempDir dir;
    std::vector<std::size_t> ends;
    const std::string bytes = sampleRecording(dir, &ends);
    const std::vector<kit::RecordedFrame> want = sampleFrames();
    for (std::size_t step = 0; step < 2 * bytes.size(); ++step) {
        const std::size_t cut = step / 2;
        const bool fromFile = step % 2 == 1;
        SCOPED_TRACE("cut at " + std::to_string(cut) + (fromFile ? ", from the file" : ", from memory"));
        kit::RecordingReader reader;
        std::string why;
        if (cut < ends[0]) {
            EXPECT_FALSE(startReader(reader, bytes.substr(0, cut), fromFile, dir, why));
            EXPECT_FALSE(why.empty());
            continue;
        }
        ASSERT_TRUE(startReader(reader, bytes.substr(0, cut), fromFile, dir, why)) << why;
        std::size_t whole = 0;
        while (whole + 1 < ends.size() && ends[whole + 1] <= cut) ++whole;
        kit::RecordedFrame got;
        std::size_t read = 0;
        while (reader.nextFrame(got)) {
            ASSERT_LT(read, want.size());
            expectSameFrame(got, want[read]);
            ++read;
        }
        EXPECT_EQ(read, whole);
        EXPECT_NE(reader.stopReason(), "");
        EXPECT_LE(reader.stopOffset(), cut);
    }
}

// A byte changed anywhere after the header (a table of places, fixed seed):
// the damaged record and all after it are not read.
TEST(RecordingFile, ADamagedRecordEndsTheRecording) {
    TempDir dir;
    std::vector<std::size_t> ends;
    const std::string bytes = sampleRecording(dir, &ends);
    std::mt19937 random(20261217);
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t at = ends[0] + random() % (bytes.size() - ends[0]);
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
        SCOPED_TRACE("byte " + std::to_string(at));
        kit::RecordingReader reader;
        std::string why;
        ASSERT_TRUE(reader.start(damaged, why));
        std::size_t whole = 0;
        while (whole + 1 < ends.size() && ends[whole + 1] <= at) ++whole;
        kit::RecordedFrame got;
        std::size_t read = 0;
        while (reader.nextFrame(got)) ++read;
        EXPECT_EQ(read, whole);
        EXPECT_NE(reader.stopReason(), "");
    }
}

TEST(RecordingFile, RefusesWhatIsNoRecording) {
    TempDir dir;
    const std::string bytes = sampleRecording(dir);
    struct Case {
        std::string bytes;
        std::string why;
    };
    std::string otherFormat = bytes;
    otherFormat[8 + 1 + 1] = 9; // the header's first field: the format
    const Case cases[] = {
        {"", "not a recording of miruteka"},
        {"1 tap Enter\n", "not a recording of miruteka"},
        {bytes.substr(0, 12), "its header is damaged or cut short"},
        {otherFormat, "its header is damaged or cut short"}, // its checksum no longer fits
    };
    for (const Case& c : cases) {
        kit::RecordingReader reader;
        std::string why;
        EXPECT_FALSE(reader.start(c.bytes, why));
        EXPECT_EQ(why, c.why);
    }

    // Neither a folder nor a FIFO is written to or read, and nothing waits.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_directory(dir / "folder");
    for (const char* name : {"pipe", "folder"}) {
        kit::RecordingWriter writer;
        std::string why, read;
        EXPECT_FALSE(writer.open((dir / name).string(), sampleHeader(), why)) << name;
        EXPECT_FALSE(kit::readRegularFile((dir / name).string(), read, why)) << name;
    }
}

// A recording of a newer format says so rather than reading it wrongly.
TEST(RecordingFile, NamesAFormatItDoesNotRead) {
    TempDir dir;
    kit::RecordingHeader header = sampleHeader();
    header.format = 2;
    kit::RecordingWriter writer;
    std::string why;
    ASSERT_TRUE(writer.open((dir / "new.rec").string(), header, why));
    writer.finish();
    kit::RecordingReader reader;
    EXPECT_FALSE(reader.start(contents(dir / "new.rec"), why));
    EXPECT_EQ(why, "it is in recording format 2, this program reads format 1");
}

// What no run of the game makes ends the recording at the record that holds
// it, before anything is made of it: a record larger than any frame writes
// (its bytes are not even read), a save record larger than the game's, a
// frame that reads the keyboard or anything else more often than any frame
// of the game does. Just within the bounds reads as written.
TEST(RecordingFile, WhatNoRunMakesEndsItBeforeItTakesMemory) {
    TempDir dir;
    unsigned char keys[256] = {};
    struct Case {
        const char* what;
        std::function<void(kit::RecordingWriter&)> frame; // the second frame's readings
        std::string stop;                                  // "" when it reads whole
    };
    auto keyReadings = [&](std::size_t n) {
        return [&keys, n](kit::RecordingWriter& w) {
            for (std::size_t i = 0; i < n; ++i) {
                keys[30] = static_cast<unsigned char>(i % 2);
                w.keysRead(keys);
            }
        };
    };
    auto clockReadings = [](std::size_t n) {
        return [n](kit::RecordingWriter& w) {
            for (std::size_t i = 0; i < n; ++i) w.clockRead(static_cast<int>(i));
        };
    };
    const std::vector<unsigned char> save(kit::kMostSaveRecordBytes + 1, 3);
    const Case cases[] = {
        {"as many key readings as may be", keyReadings(kit::kMostFrameKeyReadings), ""},
        {"one key reading more", keyReadings(kit::kMostFrameKeyReadings + 1),
         "a frame record reads the keyboard more than 64 times, more than a frame of the game does"},
        {"as many readings as may be", clockReadings(kit::kMostFrameReadings), ""},
        {"one reading more", clockReadings(kit::kMostFrameReadings + 1),
         "a frame record holds more than 4096 readings, more than a frame of the game makes"},
        {"a save record larger than the game's",
         [&](kit::RecordingWriter& w) { w.writeSaveRecord(save.data(), save.size()); },
         "its save record is damaged (it claims 65537 bytes, more than 65536 a save record may hold)"},
        {"a record larger than any frame writes",
         [](kit::RecordingWriter& w) {
             for (int i = 0; i < 20000; ++i) w.clockRead(i % 2 ? 0 : 1 << 30);
         },
         "a record is damaged (it claims "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::RecordingWriter writer;
        std::string why;
        ASSERT_TRUE(writer.open((dir / "bounds.rec").string(), sampleHeader(), why)) << why;
        writer.messagesProcessed(0, 0);
        const std::uint64_t secondStarts = writer.bytesWritten();
        c.frame(writer);
        writer.messagesProcessed(-1, 0);
        writer.finish();
        kit::RecordingReader reader;
        ASSERT_TRUE(reader.open((dir / "bounds.rec").string(), why)) << why;
        kit::RecordedFrame frame;
        ASSERT_TRUE(reader.nextFrame(frame));
        EXPECT_EQ(reader.nextFrame(frame), c.stop.empty());
        EXPECT_EQ(reader.stopReason().rfind(c.stop, 0), 0u) << reader.stopReason();
        if (!c.stop.empty()) {
            EXPECT_EQ(reader.stopOffset(), secondStarts);
            EXPECT_TRUE(frame.keyReadings.empty() && frame.clockReadings.empty()) << "a frame refused gives nothing";
        }
    }
}

// A write that fails (a full disk; here a file size limit) ends the
// recording and is told once, with the frame the recording ends after; the
// recording replays to that frame.
TEST(RecordingFile, AFailedWriteIsToldOnceWithTheFrameItStoppedAt) {
    TempDir dir;
    const fs::path file = dir / "full.rec", err = dir / "err.txt";
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || !std::freopen(err.c_str(), "w", stderr)) _exit(3);
        std::signal(SIGXFSZ, SIG_IGN);
        kit::RecordingWriter writer;
        std::string why;
        if (!writer.open(file.string(), sampleHeader(), why)) _exit(4);
        for (int frame = 0; frame < 2000; ++frame) {
            writer.clockRead(frame * 30);
            writer.mouseRead(frame, frame);
            writer.messagesProcessed(0, 0);
        }
        writer.finish();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    kit::RecordingReader reader;
    std::string why;
    ASSERT_TRUE(reader.open(file.string(), why)) << why;
    kit::RecordedFrame frame;
    while (reader.nextFrame(frame)) {
    }
    ASSERT_GT(reader.framesRead(), 10);
    EXPECT_LT(reader.framesRead(), 2000);
    EXPECT_EQ(contents(err), "miruteka: cannot write the recording " + file.string() + " on (File too large): it ends after frame " +
                                 std::to_string(reader.framesRead() - 1) + ", and the game goes on unrecorded\n");
}

} // namespace
