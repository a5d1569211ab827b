// miruteka-music-loops: the game's tunes as loops that play on without a seam,
// for players that have no MIDI synthesizer (the browser build).
//
//   miruteka-music-loops [--tail SECONDS] GAME_FOLDER OUT_FOLDER
//       renders every tune of the asset catalogue out of GAME_FOLDER (its
//       asset folders or their archives) through the game's synthesizer
//       set-up at 48000 Hz: one pass, with what rings on after its end of
//       track (SECONDS of it, 6 when not given) added into its start. Writes
//       OUT_FOLDER/Sound_0N.wav (32-bit float stereo, exactly one loop) and
//       OUT_FOLDER/loops.txt, a line "TUNE.mid TUNE.wav FRAMES" for each.
//       Every tune is scaled by one common gain, 1 unless the loudest peak of
//       all would pass -1 dBFS, so the tunes keep their levels to each other
//       and a lossy encoding's overshoot stays under full scale.
//
//   miruteka-music-loops --levels GAME_FOLDER MUSIC_FOLDER
//       compares each tune as the desktop's synthesizer plays it (one pass
//       at 48000 Hz) with its loop in MUSIC_FOLDER (loops.json and the Ogg
//       Opus files, as scripts/web-media makes them) decoded as the Windows
//       build plays it: RMS and peak of the whole pass and of seconds 2 to
//       12 of each, and the difference in dB.
//
//   miruteka-music-loops --check-seam DECODED.wav FRAMES
//       checks a loop decoded back from its compressed form: it holds at
//       least FRAMES frames, and the step from frame FRAMES-1 round to frame
//       0 is no larger than the steps the music itself takes near there (or
//       than its 99th percentile step), and no sample reaches full scale.
#include "asset_file.h"
#include "asset_table.h"
#include "disk_files.h"
#include "levels.h"
#include "loop_music.h"
#include "lookup.h"
#include "music_render.h"
#include "synth_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kDefaultTailSeconds = 6;
constexpr double kCeilingDb = -1;
constexpr double kSeamWindowSeconds = 0.05; // what counts as "near the seam"

double dbfs(double amplitude) { return amplitude > 0 ? 20 * std::log10(amplitude) : -999; }

// A tune's file name from its catalogue path: "image\\sounds\\Sound_01.mid"
// gives "Sound_01.mid".
std::string tuneName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

float peakOf(const float* samples, std::size_t count) {
    float peak = 0;
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// A 32-bit float stereo WAV of the samples times gain.
bool writeWav(const std::filesystem::path& file, const std::vector<float>& samples, float gain) {
    std::string out;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 4);
    out += "RIFF";
    put(out, 4 + (8 + 18) + (8 + dataBytes), 4);
    out += "WAVEfmt ";
    put(out, 18, 4);
    put(out, 3, 2); // IEEE float
    put(out, 2, 2);
    put(out, kRate, 4);
    put(out, kRate * 2 * 4, 4);
    put(out, 2 * 4, 2);
    put(out, 32, 2);
    put(out, 0, 2);
    out += "data";
    put(out, dataBytes, 4);
    for (const float s : samples) {
        const float v = s * gain;
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put(out, bits, 4);
    }
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(stream.flush());
}

struct Tune {
    std::string name; // "Sound_01.mid"
    std::vector<float> loop;
    float tailEndPeak = 0; // the last 100 ms of what rang on, before it was cut
};

int renderAll(const std::string& folder, const std::filesystem::path& outFolder, double tailSeconds) {
    const std::string soundfont = kit::synth::findSoundfont();
    if (soundfont.empty()) {
        std::fprintf(stderr, "miruteka-music-loops: no soundfont (install timgm6mb-soundfont or set SDL_SOUNDFONTS)\n");
        return 1;
    }
    archive::AssetFileTable assets(
        std::make_unique<archive::DiskFileSystem>(std::filesystem::absolute(folder).string()));
    assets.setArchiveExtension("pack");
    std::vector<Tune> tunes;
    bool failed = false;
    forEachAssetFile([&](const std::string& path, const AssetEntry& entry) {
        if (entry.kind != AssetKind::Music) return;
        Tune tune;
        tune.name = tuneName(path);
        std::vector<unsigned char> bytes;
        if (!archive::readWholeAssetFile(assets, path.c_str(), bytes)) {
            std::fprintf(stderr, "miruteka-music-loops: %s: not in %s\n", path.c_str(), folder.c_str());
            failed = true;
            return;
        }
        kit::synth::PassAndTail rendered = kit::synth::renderPassAndTail(bytes, kRate, soundfont, tailSeconds);
        if (rendered.pass.empty()) {
            std::fprintf(stderr, "miruteka-music-loops: %s: cannot be rendered\n", path.c_str());
            failed = true;
            return;
        }
        const std::size_t last = std::min(rendered.tail.size(), std::size_t(kRate / 10) * 2);
        tune.tailEndPeak = peakOf(rendered.tail.data() + rendered.tail.size() - last, last);
        tune.loop = kit::synth::foldTail(std::move(rendered.pass), rendered.tail);
        tunes.push_back(std::move(tune));
    });
    if (failed || tunes.empty()) return 1;

    float loudest = 0;
    for (const Tune& tune : tunes) loudest = std::max(loudest, peakOf(tune.loop.data(), tune.loop.size()));
    const float ceiling = static_cast<float>(std::pow(10.0, kCeilingDb / 20));
    const float gain = loudest > ceiling ? ceiling / loudest : 1.0f;

    std::filesystem::create_directories(outFolder);
    std::string list;
    std::printf("through %s, %d Hz, tail %.1f s, gain %.4f (%.2f dB; loudest peak %.2f dBFS)\n", soundfont.c_str(),
                kRate, tailSeconds, gain, dbfs(gain), dbfs(loudest));
    std::printf("%-14s %9s %8s %10s %14s\n", "tune", "frames", "seconds", "peak dBFS", "tail end dBFS");
    for (const Tune& tune : tunes) {
        const std::string wav = tune.name.substr(0, tune.name.rfind('.')) + ".wav";
        if (!writeWav(outFolder / wav, tune.loop, gain)) {
            std::fprintf(stderr, "miruteka-music-loops: cannot write %s\n", (outFolder / wav).c_str());
            return 1;
        }
        const std::size_t frames = tune.loop.size() / 2;
        list += tune.name + " " + wav + " " + std::to_string(frames) + "\n";
        std::printf("%-14s %9zu %8.3f %10.2f %14.1f\n", tune.name.c_str(), frames, double(frames) / kRate,
                    dbfs(gain * peakOf(tune.loop.data(), tune.loop.size())), dbfs(gain * tune.tailEndPeak));
    }
    std::ofstream out(outFolder / "loops.txt", std::ios::trunc);
    out << list;
    return out.flush() ? 0 : 1;
}

int checkSeam(const std::string& file, long long framesArg) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<levels::Audio> audio = levels::decodeWav(bytes);
    if (!audio || audio->channels < 1 || framesArg < 2) {
        std::fprintf(stderr, "miruteka-music-loops: %s: no WAV to check\n", file.c_str());
        return 1;
    }
    const auto channels = static_cast<std::size_t>(audio->channels);
    const std::size_t have = audio->samples.size() / channels, frames = static_cast<std::size_t>(framesArg);
    if (have < frames) {
        std::printf("%s: %zu frames decoded, fewer than the loop's %zu: FAIL\n", file.c_str(), have, frames);
        return 1;
    }
    const auto at = [&](std::size_t frame, std::size_t c) { return audio->samples[frame * channels + c]; };
    const auto step = [&](std::size_t from, std::size_t to) {
        float s = 0;
        for (std::size_t c = 0; c < channels; ++c) s = std::max(s, std::abs(at(to, c) - at(from, c)));
        return s;
    };
    const float seam = step(frames - 1, 0);
    // The music's own steps: near the seam (the loop's last and first
    // 50 ms), and over the whole loop (its 99th percentile).
    const std::size_t window = std::min(frames / 2, static_cast<std::size_t>(kSeamWindowSeconds * audio->sampleRate));
    float nearby = 0;
    for (std::size_t i = 0; i + 1 < window; ++i)
        nearby = std::max({nearby, step(i, i + 1), step(frames - 2 - i, frames - 1 - i)});
    std::vector<float> steps;
    steps.reserve(frames - 1);
    for (std::size_t i = 0; i + 1 < frames; ++i) steps.push_back(step(i, i + 1));
    const std::size_t p99 = steps.size() * 99 / 100;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(p99), steps.end());
    const float typical = steps[p99];
    // And no sample at or over full scale: the loop does not clip.
    const float peak = peakOf(audio->samples.data(), audio->samples.size());
    const bool ok = seam <= std::max(nearby, typical) && peak < 1.0f;
    std::printf("%s: %zu frames decoded (loop %zu); seam step %.5f, largest step within 50 ms of the seam %.5f, "
                "99th percentile step %.5f; peak %.2f dBFS: %s\n",
                file.c_str(), have, frames, seam, nearby, typical, dbfs(peak), ok ? "ok" : "FAIL");
    return ok ? 0 : 1;
}

struct Level {
    double rms = 0, peak = 0;
};

Level levelOf(const float* samples, std::size_t count) {
    Level level;
    for (std::size_t i = 0; i < count; ++i) level.rms += double(samples[i]) * samples[i];
    level.rms = count ? std::sqrt(level.rms / double(count)) : 0;
    level.peak = peakOf(samples, count);
    return level;
}

int compareLevels(const std::string& folder, const std::string& musicFolder) {
    const std::string soundfont = kit::synth::findSoundfont();
    std::ifstream listFile(musicFolder + "/loops.json", std::ios::binary);
    const std::string listText{std::istreambuf_iterator<char>(listFile), std::istreambuf_iterator<char>()};
    const auto loops = kit::sdl::readLoopList(listText);
    if (soundfont.empty() || !loops) {
        std::fprintf(stderr, "miruteka-music-loops: no soundfont, or no loop list in %s\n", musicFolder.c_str());
        return 1;
    }
    archive::AssetFileTable assets(
        std::make_unique<archive::DiskFileSystem>(std::filesystem::absolute(folder).string()));
    assets.setArchiveExtension("pack");
    std::printf("%-14s %-11s %10s %10s %14s %14s\n", "tune", "from", "RMS dBFS", "peak dBFS", "RMS 2-12 s", "peak 2-12 s");
    bool failed = false;
    forEachAssetFile([&](const std::string& path, const AssetEntry& entry) {
        if (entry.kind != AssetKind::Music) return;
        const std::string name = tuneName(path);
        std::vector<unsigned char> bytes;
        const auto loop = loops->find(name);
        if (loop == loops->end() || !archive::readWholeAssetFile(assets, path.c_str(), bytes)) {
            std::fprintf(stderr, "miruteka-music-loops: %s: not in both\n", name.c_str());
            failed = true;
            return;
        }
        const std::vector<float> synth = kit::synth::renderLoop(bytes, kRate, soundfont);
        std::ifstream oggFile(musicFolder + "/" + loop->second.file, std::ios::binary);
        std::vector<unsigned char> ogg{std::istreambuf_iterator<char>(oggFile), std::istreambuf_iterator<char>()};
        std::string why;
        auto opus = kit::sdl::OpusLoop::open(std::move(ogg), loop->second.frames, why);
        std::vector<float> decoded(std::size_t(2 * loop->second.frames));
        if (!opus || !opus->read(decoded.data(), int(loop->second.frames), why)) {
            std::fprintf(stderr, "miruteka-music-loops: %s: %s\n", loop->second.file.c_str(), why.c_str());
            failed = true;
            return;
        }
        Level whole[2], window[2];
        const std::vector<float>* both[2] = {&synth, &decoded};
        for (int i = 0; i < 2; ++i) {
            const std::vector<float>& v = *both[i];
            whole[i] = levelOf(v.data(), v.size());
            const std::size_t from = std::min(v.size(), std::size_t(2 * kRate * 2));
            const std::size_t to = std::min(v.size(), std::size_t(2 * kRate * 12));
            window[i] = levelOf(v.data() + from, to - from);
        }
        const char* from[2] = {"synthesizer", "loop"};
        for (int i = 0; i < 2; ++i)
            std::printf("%-14s %-11s %10.2f %10.2f %14.2f %14.2f\n", name.c_str(), from[i], dbfs(whole[i].rms),
                        dbfs(whole[i].peak), dbfs(window[i].rms), dbfs(window[i].peak));
        std::printf("%-14s %-11s %10.2f %10.2f %14.2f %14.2f\n", name.c_str(), "difference",
                    dbfs(whole[1].rms) - dbfs(whole[0].rms), dbfs(whole[1].peak) - dbfs(whole[0].peak),
                    dbfs(window[1].rms) - dbfs(window[0].rms), dbfs(window[1].peak) - dbfs(window[0].peak));
    });
    return failed ? 1 : 0;
}

int usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--tail SECONDS] GAME_FOLDER OUT_FOLDER\n"
                 "       %s --levels GAME_FOLDER MUSIC_FOLDER\n"
                 "       %s --check-seam DECODED.wav FRAMES\n",
                 self, self, self);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* self = argc > 0 ? argv[0] : "miruteka-music-loops";
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.size() == 3 && args[0] == "--check-seam") {
        char* end = nullptr;
        const long long frames = std::strtoll(args[2].c_str(), &end, 10);
        if (args[2].empty() || *end != '\0') return usage(self);
        return checkSeam(args[1], frames);
    }
    if (args.size() == 3 && args[0] == "--levels") return compareLevels(args[1], args[2]);
    double tail = kDefaultTailSeconds;
    if (args.size() == 4 && args[0] == "--tail") {
        char* end = nullptr;
        tail = std::strtod(args[1].c_str(), &end);
        if (args[1].empty() || *end != '\0' || !(tail >= 0 && tail <= 60)) return usage(self);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() || args[1][0] == '-')
        return usage(self);
    return renderAll(args[0], args[1], tail);
}
