// The tunes as loops rendered beforehand (the browser's Ogg Opus files and
// their list, music/loops.json, made by scripts/web-media), for a desktop
// that has no MIDI synthesizer: a tune's loop decoded while it plays,
// started over at its loop length without a seam, and brought to the
// device's rate. It plays through the same music pipe (music_pipe.h) and the
// same limiter as the synthesizer's music. No SDL here.
#pragma once

#include "music_pipe.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct OggOpusFile OggOpusFile;

namespace kit::sdl {

// The loops' rate: Opus always decodes at 48000 Hz.
inline constexpr int kLoopRate = 48000;

struct LoopEntry {
    std::string file;     // the Ogg Opus file, in the list's folder
    long long frames = 0; // one loop: the stream from frame 0 up to here
};

// The list {"rate":48000,"tunes":{"Sound_01.mid":{"file":"Sound_01.ogg",
// "frames":N},...}} by the tunes' MIDI file names; nothing when the text is
// no such list (another rate, a file name with a folder in it, a loop of no
// frames).
std::optional<std::map<std::string, LoopEntry>> readLoopList(std::string_view json);

// One loop, decoded from its Ogg Opus bytes as it plays: 48000 Hz stereo.
class OpusLoop {
public:
    // Null, with `why` set, when the bytes are no Ogg Opus stream the loop
    // fits in (a damaged or cut file).
    static std::unique_ptr<OpusLoop> open(std::vector<unsigned char> bytes, long long frames, std::string& why);
    OpusLoop(const OpusLoop&) = delete;
    OpusLoop& operator=(const OpusLoop&) = delete;
    ~OpusLoop();

    // The next `count` frames, interleaved stereo: after the loop's last
    // frame comes its first. False, with `why` set, when the stream cannot
    // be decoded on; the frames from there on are silence.
    bool read(float* out, int count, std::string& why);

private:
    OpusLoop(std::vector<unsigned char> bytes, long long frames) : bytes_(std::move(bytes)), frames_(frames) {}

    std::vector<unsigned char> bytes_; // what the decoder reads from
    OggOpusFile* file_ = nullptr;
    long long frames_;
    long long at_ = 0; // the next frame's place in the loop
};

// Stereo from one rate to another by linear interpolation, over a source that
// plays on without a break (the loop's wrap included).
class RateConverter {
public:
    RateConverter(int from, int to) : step_(static_cast<double>(from) / to) {}
    // `frames` frames at the target rate into `out`, the source's frames
    // taken from `pull(float* out, int count)`, which gives false when it has
    // none (the rest is then silence). False when pull did.
    template <class Pull> bool render(float* out, int frames, Pull&& pull);

private:
    static constexpr int kChunk = 256;
    double step_;
    double position_ = 0; // of the next frame, between before_ (0) and after_ (1)
    float before_[2] = {0, 0}, after_[2] = {0, 0};
    bool started_ = false;
    float chunk_[2 * kChunk];
    int chunkAt_ = kChunk; // the next unread frame of chunk_
};

// The player the music pipe plays through: the tunes of the list in
// `folder`/loops.json, each played from its file there when asked for.
// A tune the list does not name, whose file is missing or damaged, or whose
// stream breaks while it plays, is silence (told once in one line); the
// game plays on.
class LoopMusic final : public MusicSynth {
public:
    // Null when `folder` holds no list that can be read (told in one line).
    static std::unique_ptr<LoopMusic> make(int rate, const std::string& folder);

    void play(const Tune* tune) override;
    void render(float* out, int frames) override;

private:
    LoopMusic(int rate, std::string folder, std::map<std::string, LoopEntry> loops)
        : rate_(rate), folder_(std::move(folder)), loops_(std::move(loops)) {}

    int rate_;
    std::string folder_;
    std::map<std::string, LoopEntry> loops_;
    std::unique_ptr<OpusLoop> loop_; // null while nothing plays
    std::optional<RateConverter> converter_;
};

template <class Pull> bool RateConverter::render(float* out, int frames, Pull&& pull) {
    const auto next = [&](float* frame) {
        if (chunkAt_ == kChunk) {
            if (!pull(chunk_, kChunk)) return false;
            chunkAt_ = 0;
        }
        frame[0] = chunk_[2 * chunkAt_];
        frame[1] = chunk_[2 * chunkAt_ + 1];
        ++chunkAt_;
        return true;
    };
    if (!started_) {
        if (!next(before_) || !next(after_)) {
            std::fill(out, out + 2 * frames, 0.0f);
            return false;
        }
        started_ = true;
    }
    for (int i = 0; i < frames; ++i) {
        while (position_ >= 1) {
            before_[0] = after_[0];
            before_[1] = after_[1];
            if (!next(after_)) {
                std::fill(out + 2 * i, out + 2 * frames, 0.0f);
                return false;
            }
            position_ -= 1;
        }
        const auto t = static_cast<float>(position_);
        out[2 * i] = before_[0] + (after_[0] - before_[0]) * t;
        out[2 * i + 1] = before_[1] + (after_[1] - before_[1]) * t;
        position_ += step_;
    }
    return true;
}

} // namespace kit::sdl
