// Sound levels of the game's music and effects, in dBFS (0 dBFS = a sample at
// full scale; a full-scale sine has an RMS of -3 dBFS). Music is measured
// over one pass of its loop as our synthesizer renders it; an effect over its
// file, and also over its loudest 400 ms, which is how loud a short sound
// that rings out is heard.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace levels {

// Interleaved samples at full scale 1.0.
struct Audio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
};

struct Level {
    double seconds = 0;
    double rmsDb = 0;     // over the whole sound
    double loudestDb = 0; // RMS over its loudest 400 ms (the whole sound when shorter)
    double peakDb = 0;    // the largest sample
};

// 20 log10 of an amplitude; -inf for silence.
double toDbfs(double amplitude);
// The amplitude of a level in dBFS.
double fromDbfs(double db);

Level measure(const Audio& audio);

// A RIFF WAVE file's samples (PCM 8, 16, 24 or 32 bits, or 32-bit float);
// none when the bytes are no such file.
std::optional<Audio> decodeWav(std::span<const unsigned char> bytes);

// One row of the table of a game folder's music and effects.
struct Row {
    std::string path;   // the game's path, "image\sounds\Sound_01.mid"
    bool music = false; // a tune, else an effect
    bool present = false;  // the file is there
    bool measured = false; // and it could be decoded (an effect) or rendered (a tune)
    Level level;
};

// Every tune and effect of the asset catalogue, in loading order, read from
// the game folder `folder` (loose files or its "pack" archives). Tunes are
// rendered through the game's synthesizer on `soundfont` at 44100 Hz; with
// no soundfont they are not measured.
std::vector<Row> measureGameFolder(const std::string& folder, const std::string& soundfont);

// The loudest peak of the measured rows of one kind, as an amplitude (0 when none).
double loudestPeak(const std::vector<Row>& rows, bool music);

} // namespace levels
