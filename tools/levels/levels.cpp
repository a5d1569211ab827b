/*
 * Turns sound into loudness figures: samples decoded from WAV bytes or rendered from a tune are
 * reduced to RMS, loudest-window and peak levels in dBFS. measureGameFolder walks the asset
 * catalogue, picks the renderer or the decoder by the entry's kind and hands the samples to
 * measure; loudestPeak then works on the finished rows. No state is kept between calls.
 */
#include "levels.h"

#include "asset_file.h"
#include "asset_table.h"
#include "disk_files.h"
#include "lookup.h"
#include "music_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

namespace levels {

namespace {

constexpr double kWindowSeconds = 0.4;
constexpr int kMusicRate = 44100;

// Reads a little-endian number of up to 4 bytes, starting at the highest so that each shift makes
// room for the next lower one: 44 AC 00 00 gives 0xAC44, or 44100. Nothing is bounds-checked here;
// the caller must know that at + bytes lies within b.
std::uint32_t le(std::span<const unsigned char> b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

} // namespace

double toDbfs(double amplitude) {
    return amplitude > 0 ? 20 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

double fromDbfs(double db) { return std::pow(10.0, db / 20); }

Level measure(const Audio& audio) {
    Level level;
    // Without a positive rate and channel count the Level comes back as constructed, with its dB
    // fields at 0 rather than -inf.
    if (audio.sampleRate <= 0 || audio.channels <= 0) return level;
    const std::size_t channels = static_cast<std::size_t>(audio.channels);
    const std::size_t frames = audio.samples.size() / channels;
    level.seconds = double(frames) / audio.sampleRate;
    // Sums of squares per frame, then over the whole sound and a sliding window.
    std::vector<double> energy(frames, 0.0);
    double peak = 0, total = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            const double v = audio.samples[f * channels + c];
            energy[f] += v * v;
            peak = std::max(peak, std::abs(v));
        }
        total += energy[f];
    }
    // 17640 frames at 44100 Hz. A shorter sound uses its whole length, and loudestDb then equals
    // rmsDb.
    const std::size_t window = std::min(frames, static_cast<std::size_t>(kWindowSeconds * audio.sampleRate));
    double inWindow = 0, loudest = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        inWindow += energy[f];
        // Subtracting the frame that has just left keeps the sum at the `window` frames ending at
        // f, in a single pass. The next test skips the partial windows at the start.
        if (f >= window) inWindow -= energy[f - window];
        if (f + 1 >= window) loudest = std::max(loudest, inWindow);
    }
    const double count = double(frames * channels);
    // An empty sound would divide 0 by 0; passing 0 instead gives -inf.
    level.rmsDb = toDbfs(frames ? std::sqrt(total / count) : 0);
    level.loudestDb = toDbfs(window ? std::sqrt(std::max(0.0, loudest) / double(window * channels)) : 0);
    level.peakDb = toDbfs(peak);
    return level;
}

std::optional<Audio> decodeWav(std::span<const unsigned char> b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return {};
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::uint32_t size = le(b, at + 4, 4);
        const std::size_t body = at + 8;
        // The loop condition guarantees body <= b.size(), so this subtraction cannot wrap.
        if (size > b.size() - body) return {};
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format = static_cast<int>(le(b, body, 2));
            channels = static_cast<int>(le(b, body + 2, 2));
            rate = le(b, body + 4, 4);
            bits = static_cast<int>(le(b, body + 14, 2));
            if (format == 0xFFFE && size >= 26) format = static_cast<int>(le(b, body + 24, 2)); // extensible
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floats = format == 3 && bits == 32;
            // A data chunk that precedes the fmt chunk finds format still 0 and ends here. The
            // rate limit also keeps the cast to int in range.
            if ((!pcm && !floats) || channels < 1 || rate < 1 || rate > 1000000) return {};
            Audio audio;
            audio.sampleRate = static_cast<int>(rate);
            audio.channels = channels;
            const int bytes = bits / 8;
            const std::size_t count = size / static_cast<std::size_t>(bytes);
            audio.samples.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                // For integers wider than 8 bits the sample is moved to the top of 32 bits, which
                // puts its sign bit in place: 16-bit 0x8000 becomes 0x80000000 and then -1.0.
                const std::uint32_t raw = le(b, body + i * bytes, bytes);
                double v;
                if (floats) {
                    float f;
                    std::memcpy(&f, &raw, 4);
                    v = f;
                } else if (bits == 8) {
                    v = (double(raw) - 128) / 128; // 8-bit WAV is unsigned
                } else {
                    // Sign-extend from the sample's width.
                    v = static_cast<std::int32_t>(raw << (32 - bits)) / 2147483648.0;
                }
                audio.samples.push_back(static_cast<float>(v));
            }
            return audio;
        }
        // Chunks are padded to an even length that size does not count: a 5-byte body advances by
        // 6.
        at = body + size + (size & 1);
    }
    return {};
}

std::vector<Row> measureGameFolder(const std::string& folder, const std::string& soundfont) {
    archive::AssetFileTable assets(
        std::make_unique<archive::DiskFileSystem>(std::filesystem::absolute(folder).string()));
    assets.setArchiveExtension("pack");
    std::vector<Row> rows;
    forEachAssetFile([&](const std::string& path, const AssetEntry& entry) {
        if (entry.kind != AssetKind::Music && entry.kind != AssetKind::Sound) return;
        Row row;
        row.path = path;
        row.music = entry.kind == AssetKind::Music;
        std::vector<unsigned char> bytes;
        row.present = archive::readWholeAssetFile(assets, path.c_str(), bytes);
        if (row.present && row.music) {
            Audio audio{kMusicRate, 2, kit::synth::renderLoop(bytes, kMusicRate, soundfont)};
            row.measured = !audio.samples.empty();
            if (row.measured) row.level = measure(audio);
        } else if (row.present) {
            const std::optional<Audio> audio = decodeWav(bytes);
            row.measured = audio && !audio->samples.empty();
            if (row.measured) row.level = measure(*audio);
        }
        // Missing and undecodable files get a row too; their level stays at its defaults, so check
        // measured before reading it.
        rows.push_back(row);
    });
    return rows;
}

double loudestPeak(const std::vector<Row>& rows, bool music) {
    double peak = 0;
    // A silent row's -inf converts back to amplitude 0 and so never raises the peak.
    for (const Row& row : rows)
        if (row.measured && row.music == music) peak = std::max(peak, fromDbfs(row.level.peakDb));
    return peak;
}

} // namespace levels
