/*
 * Sets up a run that is recorded, replayed or traced, by wrapping the kit backend and hooking into
 * the frame loop. setUp() checks the files and chooses the wrapper, openOutputs() makes the trace
 * and the recording once the backend has started, and the hooks store or put back the save on the
 * first frame. tellHowItEnded() then reports on a replay. The trace sink and the started callback
 * hold a pointer to the RecordedRun, so it must stay in place while they are in use.
 */
#include "run_recording.h"

#include "asset_file.h"
#include "asset_table.h"
#include "command_line.h"
#include "file_replace.h"
#include "game_state.h"
#include "kit_control.h"
#include "lookup.h"
#include "plain_file.h"
#include "report.h"
#include "save_data.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// 64-bit FNV-1a: each byte is xored in before the multiplication, which wraps at 64 bits. The
// order of the bytes therefore counts, while how they are split between calls to add() does not.
struct Fnv64 {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void add(const void* bytes, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
    // Feeds the low byte first whatever the machine's byte order, so digests agree between
    // machines: 258 goes in as 2, 1 and six zeros.
    void addLittle(std::uint64_t v) {
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
        add(bytes, 8);
    }
};

std::string hex(std::uint64_t value) {
    // Sixteen digits and the terminating null. Leading zeros are kept, so 255 gives
    // 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

// Takes in each file's path, length and contents in the order forEachAssetFile() visits them. It
// reads every file in full, so it costs about as much as reading all the assets once.
std::uint64_t assetCatalogueDigest(archive::AssetFileTable& assets) {
    assets.setArchiveExtension("pack"); // as the program sets it before loading
    Fnv64 digest;
    std::vector<unsigned char> bytes;
    forEachAssetFile([&](const std::string& path, const AssetEntry&) {
        digest.add(path.data(), path.size());
        digest.add("", 1);
        bytes.clear();
        if (archive::readWholeAssetFile(assets, path.c_str(), bytes)) {
            // The length goes in before the contents, so bytes moved from the end of one file to
            // the next do not pass as the same input.
            digest.addLittle(bytes.size());
            digest.add(bytes.data(), bytes.size());
        } else {
            // A file that cannot be read puts in all ones where the length would be, which sets it
            // apart from an empty file with its length of 0.
            digest.addLittle(~std::uint64_t{0});
        }
    });
    return digest.value;
}

kit::RecordingHeader recordingHeader(archive::AssetFileTable& assets, std::uint32_t seed, int startScene) {
    kit::RecordingHeader header;
    header.programVersion = MIRUTEKA_VERSION;
    header.assetDigest = assetCatalogueDigest(assets);
    header.seed = seed;
    header.startScene = startScene;
    return header;
}

std::string recordingMismatch(archive::AssetFileTable& assets, const kit::RecordingHeader& header) {
    // The version is compared first, so when it differs the assets need not be read for their
    // digest.
    if (header.programVersion != MIRUTEKA_VERSION)
        return "it was recorded by miruteka " + kit::escapedForLine(header.programVersion) +
               ", this is miruteka " MIRUTEKA_VERSION;
    const std::uint64_t digest = assetCatalogueDigest(assets);
    if (header.assetDigest != digest)
        return "it was recorded with other assets (digest " + hex(header.assetDigest) + ", these are " + hex(digest) +
               ")";
    return "";
}

// The handles are named once, on frame 1, because ProgramLoop::start() has loaded the assets by
// then. The names are given before the first frame line is noted.
void markTraceFrame(const GameState& game, long long frame) {
    if (frame == 1)
        visitAssetHandles(game.shared.assets, [](int handle, const std::string& name) { kit::nameHandle(handle, name); });
    kit::traceNote("frame " + std::to_string(frame));
}

FrameHooks RunExtras::hooks(GameState& game) {
    FrameHooks hooks;
    // Holds this object and the game by reference, so both must outlive the hooks. The count goes
    // up before it is used, which makes the first frame 1.
    hooks.frameBegins = [this, &game] {
        ++frames;
        if (frames == 1) {
            // By frame 1 ProgramLoop::start() has read the save. A recording stores that state as
            // the one the run began with, and a replay puts its recorded state over it.
            SaveData& save = game.shared.saveData;
            if (writer) writer->writeSaveRecord(&save, sizeof save);
            // Taken as a save file is: what no play leaves behind is cleared.
            if (reader && reader->saveRecord())
                takeSaveRecord(reader->saveRecord()->data(), reader->saveRecord()->size(), save);
        }
        if (traceMarks) markTraceFrame(game, frames);
    };
    return hooks;
}

// ---- The program's run ----------------------------------------------------------

RecordedRun::~RecordedRun() {
    // The sink writes to trace_, so it is taken away before the file is closed.
    kit::setTraceSink({});
    if (trace_) std::fclose(trace_);
}

namespace {

// One line on stderr; whatever came from a file is shown escaped.
bool tell(const std::string& line) {
    const std::string shown = "miruteka: " + kit::escapedForLine(line) + "\n";
    std::fputs(shown.c_str(), stderr);
    // Lets a failing caller report and return false in one statement; callers that only want to
    // say something ignore it.
    return false;
}

} // namespace

// What the command line names is checked at once, but written only once
// the backend has started with the one-copy lock held (openOutputs): a copy
// that does not start leaves every file as it was.
bool RecordedRun::setUp(const CommandLine& line, GameState& game, kit::Backend& backend, kit::EntryOptions& options) {
    struct Output {
        const std::string& path;
        const char* saying;
    };
    // This comes before the random seed, the game or the options are touched, so a bad path leaves
    // them all unchanged.
    for (const Output& output : {Output{line.trace, "cannot write the trace to "},
                                 Output{line.record, "cannot record to "},
                                 Output{line.finalPicture, "cannot write the last picture shown to "}}) {
        if (output.path.empty()) continue;
        const std::string problem = kit::fileInPlaceProblem(output.path.c_str());
        if (!problem.empty()) return tell(output.saying + output.path + ": " + problem);
    }
    if (!line.trace.empty()) {
        tracePath_ = line.trace;
        // Held in memory until the file is made.
        kit::setTraceSink([this](std::string_view text) {
            // trace_ is null until openOutputs() makes the file. Setting the sink this early also
            // catches the kit calls made while the program starts.
            if (trace_) {
                std::fwrite(text.data(), 1, text.size(), trace_);
                std::fputc('\n', trace_);
            } else {
                traceHeld_.append(text);
                traceHeld_ += '\n';
            }
        });
        extras_.traceMarks = true;
    }
    if (!line.replay.empty()) {
        std::string why;
        if (!reader_.open(line.replay, why)) return tell("cannot replay " + line.replay + ": " + why);
        // The assets are needed for the digest that is compared with the recording's header.
        if (!options.assets) return tell("cannot replay " + line.replay + ": no assets");
        const std::string mismatch = recordingMismatch(*options.assets, reader_.header());
        if (!mismatch.empty() && !line.replayAnyway)
            return tell("cannot replay " + line.replay + ": " + mismatch + " (--replay-anyway tries all the same)");
        if (!mismatch.empty()) tell("replaying " + line.replay + " all the same: " + mismatch);
        // The seed and the first scene come from the recording, so the game starts from the same
        // random numbers and in the same place.
        kit::seedRandom(reader_.header().seed);
        game.shared.SceneId = reader_.header().startScene;
        // Nothing is saved and nothing kept: the replay may run beside the game.
        game.shared.saveFile = {};
        options.lockFolders.clear();
        options.programCacheFolder.clear();
        auto player = std::make_unique<kit::PlaybackBackend>(backend, reader_, true);
        // front owns the player and player_ only looks at it. The pointer must be taken before the
        // move, which leaves the local one null.
        player_ = player.get();
        front = std::move(player);
        extras_.reader = &reader_;
        replayPath_ = line.replay;
    } else if (!line.record.empty()) {
        // A new seed for each recording; it goes into the header, from which a replay seeds the
        // game again.
        const std::uint32_t seed = std::random_device{}();
        kit::seedRandom(seed);
        if (!options.assets) return tell("cannot record to " + line.record + ": no assets");
        recordPath_ = line.record;
        // Built here, while SceneId is still the scene the run starts in, and written when
        // openOutputs() opens the file.
        recordHeader_ = recordingHeader(*options.assets, seed, game.shared.SceneId);
        front = std::make_unique<kit::RecordingBackend>(backend, writer_);
        extras_.writer = &writer_;
    } else if (!line.finalPicture.empty() || !line.trace.empty()) {
        // Nothing is recorded or replayed here, but the wrapper is needed to carry the final
        // picture's path and the started callback. With none of these options front stays null and
        // main() installs the plain backend.
        front = std::make_unique<kit::ForwardingBackend>(backend);
    }
    if (front) {
        front->finalPicture = line.finalPicture;
        front->started = [this] { return openOutputs(); };
    }
    return true;
}

bool RecordedRun::openOutputs() {
    std::string why;
    if (!tracePath_.empty()) {
        // Hands over the lines gathered so far. From here on the sink writes straight to the file,
        // so the held text can be let go.
        trace_ = kit::createStreamInPlace(tracePath_.c_str(), traceHeld_, why);
        if (!trace_) return tell("cannot write the trace to " + tracePath_ + ": " + why);
        traceHeld_.clear();
        traceHeld_.shrink_to_fit();
    }
    // The recording backend and the hooks already refer to writer_, but it has no file until this
    // call.
    if (!recordPath_.empty() && !writer_.open(recordPath_, recordHeader_, why))
        return tell("cannot record to " + recordPath_ + ": " + why);
    return true;
}

FrameHooks RecordedRun::hooks(GameState& game) {
    // A run with only --final-picture, for example, needs no work at the start of a frame and gets
    // empty hooks.
    if (!extras_.traceMarks && !extras_.writer && !extras_.reader) return {};
    return extras_.hooks(game);
}

void RecordedRun::tellHowItEnded() {
    // Set only for a replay. It points into front, so this must be called while front still holds
    // the player.
    if (!player_) return;
    // The two reports are independent: a replay may give both, one or neither, with the stop told
    // first.
    for (const std::string& line : {replayStopLine(replayPath_, reader_, *player_),
                                    replayDivergenceLine(replayPath_, *player_)})
        if (!line.empty()) tell(line);
}

std::string replayStopLine(const std::string& path, const kit::RecordingReader& reader,
                           const kit::PlaybackBackend& player) {
    // Silent unless the replay ended early and the reader can say why it stopped.
    if (!player.endedEarly() || reader.stopReason().empty()) return "";
    return "the replay of " + path + " stops after frame " + std::to_string(player.framesPlayed()) + ": " +
           reader.stopReason() + " (at byte " + std::to_string(reader.stopOffset()) + ")";
}

std::string replayDivergenceLine(const std::string& path, const kit::PlaybackBackend& player) {
    // 0 means that the game never asked for other input than was recorded.
    if (player.divergedAt() == 0) return "";
    return "from frame " + std::to_string(player.divergedAt()) + " on the game asked for other input than " + path +
           " holds: it does not replay as it was recorded";
}
