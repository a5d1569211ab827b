// Recorded runs as the program and the replay runner use them: the header of
// this program's recordings, the check of a recording against this program
// and its assets, and what happens at the start of each frame besides the
// game (the save record written or put back, the trace's frame marks).
#pragma once

#include "frame_body.h"
#include "recording_backend.h"
#include "recording_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct CommandLine;
struct GameState;
namespace archive {
class AssetFileTable;
}
namespace kit {
struct EntryOptions;
}

// FNV-1a (64 bits) over every file of the asset catalogue in loading order,
// read whole through the asset file layer (archives "<folder>.pack" first):
// its path, a 0 byte, its size as 8 little-endian bytes (all ones when it
// cannot be read) and its bytes.
std::uint64_t assetCatalogueDigest(archive::AssetFileTable& assets);

// The header of a recording of this program, with these assets, starting now.
kit::RecordingHeader recordingHeader(archive::AssetFileTable& assets, std::uint32_t seed, int startScene);

// "" when the recording was made by this program version with these assets;
// else one line that names the difference.
std::string recordingMismatch(archive::AssetFileTable& assets, const kit::RecordingHeader& header);

// The trace's marks of frame `frame` (from 1): before the first, the handles
// take their catalogue names; each frame's calls follow a line "frame N".
void markTraceFrame(const GameState& game, long long frame);

// What the program does at the start of each frame besides the game.
struct RunExtras {
    bool traceMarks = false;                  // write the trace's frame marks
    kit::RecordingWriter* writer = nullptr;   // recording: the save record as read goes to it
    kit::RecordingReader* reader = nullptr;   // replaying: the recorded save record is put back

    FrameHooks hooks(GameState& game);
    long long frames = 0; // frames begun
};

// The program's --record, --replay, --trace and --final-picture.
class RecordedRun {
public:
    RecordedRun() = default;
    RecordedRun(const RecordedRun&) = delete;
    RecordedRun& operator=(const RecordedRun&) = delete;
    ~RecordedRun();

    // Checks what the command line names and puts the recorder or the player
    // in front of `backend`; false, with one line on stderr, when a file
    // cannot be used (a recording that does not fit this program among them).
    // The files written (the recording, the trace, the last picture) are
    // made only once the backend has started, with the one-copy lock held.
    // A replay takes the save file, the lock and the shader cache away from
    // `game` and `options`: it writes nothing outside its own files.
    bool setUp(const CommandLine& line, GameState& game, kit::Backend& backend, kit::EntryOptions& options);
    // The frame hooks the run needs; none for a plain game.
    FrameHooks hooks(GameState& game);
    // Says on stderr where a replay stopped short of its end, or went its own way.
    void tellHowItEnded();

    std::unique_ptr<kit::ForwardingBackend> front; // in front of the backend; null for a plain game

private:
    // Makes the recording and the trace; false, with one line on stderr, when one cannot be made.
    bool openOutputs();

    RunExtras extras_;
    kit::RecordingWriter writer_;
    kit::RecordingReader reader_;
    kit::PlaybackBackend* player_ = nullptr;
    std::string replayPath_;
    std::string recordPath_;
    kit::RecordingHeader recordHeader_;
    std::string tracePath_;
    std::string traceHeld_; // the trace's lines from before the start
    std::FILE* trace_ = nullptr;
};

// The line that tells where a replay of `path` stopped, when the recording
// was damaged or cut short; "" when it played whole.
std::string replayStopLine(const std::string& path, const kit::RecordingReader& reader,
                           const kit::PlaybackBackend& player);
// The line that tells that the game asked for other input than was recorded; "" when it did not.
std::string replayDivergenceLine(const std::string& path, const kit::PlaybackBackend& player);
