// Recordings of a run: everything the game took from outside (the random
// seed, the clock, the keys, the mouse, the window's messages), frame by
// frame, in a file that is appended to as the run goes. docs/replay.md
// describes the bytes.
#pragma once

#include "plain_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

inline constexpr int kRecordingFormat = 1;

// The first record of a recording.
struct RecordingHeader {
    int format = kRecordingFormat;
    std::string programVersion;  // the version of the program that recorded it
    std::uint64_t assetDigest = 0; // over the asset files the game loads
    std::uint32_t seed = 0;      // of the random generator
    int startScene = 0;          // the scene the run started in
};

// What the game asked of the platform in one frame, in the order asked, kind
// by kind; a frame ends with the window's messages or with the end of the run.
struct RecordedFrame {
    std::vector<int> clockReadings;                    // the backend's clock values
    std::vector<std::array<unsigned char, 256>> keyReadings; // each 0 or 1
    std::vector<int> keyAnswers;                       // single-key queries, 0 or 1
    std::vector<std::array<int, 2>> mouseReadings;     // x, y
    std::vector<int> buttonReadings;                   // bit set
    enum End { GoOn, Closed, RunEnded } end = GoOn;    // what the messages said, or the run ended without asking
    int inactiveMs = 0;                                // how long the window stood inactive in those messages
};

// Writes a recording: the header at once, then one record per frame, each
// with one write to the file, so that whatever the program has written stays whole if
// it is killed. A write that fails (a full disk) ends the recording, and is
// told once, with the frame it stopped at; the run goes on.
class RecordingWriter {
public:
    RecordingWriter() = default;
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Makes the recording at `path` with its header, in place of the file
    // there only once the header is written (createFileInPlace: a link of
    // another user's, a folder, a FIFO or a device is refused); false with
    // `why` set when it cannot.
    bool open(const std::string& path, const RecordingHeader& header, std::string& why);
    bool isOpen() const { return file_.isOpen(); }

    // The save record as the game read it at start (once, before the first frame).
    void writeSaveRecord(const void* bytes, std::size_t size);

    // The inputs of the frame under way, in the order the game reads them.
    void clockRead(int value);
    void keysRead(const unsigned char keys[256]);
    void keyAnswered(int down);
    void mouseRead(int x, int y);
    void buttonsRead(int buttons);
    // Ends the frame: the messages' result (0 or -1) and the time the window
    // stood inactive in them; the frame's record is written.
    void messagesProcessed(int result, int inactiveMs);
    // Writes what the frame under way read, as the last record (the game
    // ended without asking for messages again), and closes the file.
    void finish();

    std::uint64_t bytesWritten() const { return written_; }

private:
    void writeRecord(char type, const std::string& payload);

    AppendFile file_;
    bool failed_ = false;
    long long framesWritten_ = 0; // frame records written whole
    std::string pending_; // the frame under way
    std::string path_;
    std::uint64_t written_ = 0;
    int lastClock_ = 0;
    int lastMouseX_ = 0, lastMouseY_ = 0;
    std::array<unsigned char, 256> lastKeys_{};
};

// What a recording may hold, checked before anything is made of it: more
// than any run of the game reads, less than would take memory of note. A
// frame of the game reads the keys a few times, the clock and the mouse a
// few times more.
inline constexpr std::size_t kMostRecordBytes = std::size_t{64} << 10; // one record's payload
inline constexpr std::size_t kMostSaveRecordBytes = std::size_t{64} << 10; // the save record, unpacked (the game's: 49700)
inline constexpr std::size_t kMostVersionBytes = 256;                       // the header's program version
inline constexpr std::size_t kMostFrameReadings = 4096; // a frame's readings of every kind together
inline constexpr std::size_t kMostFrameKeyReadings = 64; // a frame's readings of the whole keyboard

// Reads a recording, the header first, then frame by frame, a record at a
// time from the file (never the whole of it); a damaged or cut record, or
// one that declares more than the bounds above, ends it, and says where.
class RecordingReader {
public:

    // Opens the regular file at `path` (no FIFO, device or folder: why is
    // then "a folder" or "not a regular file") and reads its header. False
    // with `why` set when it cannot be read or is no recording, or its
    // header is not whole.
    bool open(const std::string& path, std::string& why);
    // The same from bytes in memory.
    bool start(std::string bytes, std::string& why);

    const RecordingHeader& header() const { return header_; }
    // The save record as the recorded run read it at start, when the
    // recording holds one before the frame that is read next.
    const std::vector<unsigned char>* saveRecord() const { return hasSave_ ? &save_ : nullptr; }

    // The next frame; false at the end of the recording (see stopReason).
    bool nextFrame(RecordedFrame& frame);
    // "" when the recording ended whole, else why it stopped where it did.
    const std::string& stopReason() const { return stopReason_; }
    // The byte at which the record that ended it starts.
    std::uint64_t stopOffset() const { return stopOffset_; }
    long long framesRead() const { return frames_; }

private:
    bool readHeader(std::string& why);
    // At least `n` bytes from the next unread one in the buffer, unless the
    // recording ends first; false then (or when it cannot be read on).
    bool have(std::size_t n);
    std::size_t available() const { return buffer_.size() - at_; }
    // The next whole record; false (stopReason_ set) when there is none.
    bool nextRecord(char& type, std::string_view& payload);
    bool stop(const std::string& why, std::uint64_t at);

    ReadFile file_;             // the file read from; closed for bytes in memory
    bool fileEnded_ = true;     // no more bytes come into the buffer
    std::string readError_;     // why the file could not be read on
    std::string buffer_;        // bytes read and not yet let go
    std::size_t at_ = 0;        // the next unread byte in buffer_
    std::uint64_t offset_ = 0;  // where buffer_[at_] lies in the recording
    RecordingHeader header_;
    std::vector<unsigned char> save_;
    bool hasSave_ = false;
    bool ended_ = false;
    long long frames_ = 0;
    std::string stopReason_;
    std::uint64_t stopOffset_ = 0;
    int lastClock_ = 0;
    int lastMouseX_ = 0, lastMouseY_ = 0;
    std::array<unsigned char, 256> lastKeys_{};
};

// Whether the bytes begin as a recording does.
bool looksLikeRecording(std::string_view bytes);

} // namespace kit
