// The game's sound mix as a player hears it: every tune of the asset catalogue
// rendered once through the game's synthesizer set-up, every effect read from
// its file, out of the generated game folder (files not generated yet are
// left out until they come). Tunes sit near -16 dBFS RMS without clipping,
// no effect is more than 6 dB louder than the music, and an effect over the
// music's loudest peak does not clip the mix. Below them, the measuring itself.
#include "levels.h"
#include "mix_limiter.h"
#include "music_render.h"
#include "sdl_audio.h"
#include "synth_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kMusicRmsDb = -16;
constexpr double kToleranceDb = 3;
constexpr double kMusicPeakDb = -1;
constexpr double kEffectOverMusicDb = 6;

// The levels of every tune and effect in the generated game folder, through
// the soundfont the game picks by itself.
std::vector<levels::Row> measureTheGame(std::string& soundfont) {
    unsetenv("SDL_SOUNDFONTS");
    soundfont = kit::synth::findSoundfont();
    return soundfont.empty() ? std::vector<levels::Row>() : levels::measureGameFolder(MIRUTEKA_GAME_DIR, soundfont);
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A row's file in the generated game folder.
std::string gameFile(const levels::Row& row) {
    std::string path = row.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    return std::string(MIRUTEKA_GAME_DIR) + "/" + path;
}

struct MixPeak {
    bool played = false;
    std::string why; // when it was not
    float peak = 0;  // the largest sample of the mix
    int fullScale = 0;
};

// Plays the tune through the game's audio (SDL_mixer into SDL's disk audio
// driver, in real time) and, from 300 ms before its loudest moment to 100 ms
// after, the effect on every one of its voices every 20 ms; the peak of the
// mix the device got.
MixPeak playOverTheLoudestMoment(const levels::Row& tune, const levels::Row& effect, const std::string& soundfont) {
    MixPeak result;
    const std::vector<unsigned char> midi = fileBytes(gameFile(tune)), wav = fileBytes(gameFile(effect));
    const std::vector<float> loop = kit::synth::renderLoop(midi, 44100, soundfont);
    if (loop.empty()) return result.why = "the tune does not render", result;
    const std::size_t loudest = static_cast<std::size_t>(
        std::max_element(loop.begin(), loop.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
        loop.begin());
    const long long peakFrame = static_cast<long long>(loudest / 2);

    char pattern[] = "/tmp/miruteka-mix-XXXXXX";
    if (!mkdtemp(pattern)) return result.why = "no scratch folder", result;
    const std::string raw = std::string(pattern) + "/audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_SOUNDFONTS", soundfont.c_str(), 1);
    {
        kit::sdl::Audio audio;
        audio.open();
        if (!audio.deviceOpen()) return result.why = "no disk audio device", result;
        const int music = audio.loadMusic("Sound_01.mid", midi), sound = audio.loadSound(wav, 8);
        if (music < 0 || sound < 0 || !audio.synthReady()) return result.why = "the tune or the effect does not load", result;
        audio.makeSoundsInBackground();
        // The frames the device has taken (stereo float) and the first one
        // with music in it.
        auto framesTaken = [&] {
            std::error_code error;
            return static_cast<long long>(std::filesystem::file_size(raw, error) / 8);
        };
        auto firstSound = [&]() -> long long {
            const std::vector<unsigned char> bytes = fileBytes(raw);
            for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
                float v;
                std::memcpy(&v, &bytes[i], 4);
                if (v != 0) return static_cast<long long>(i / 8);
            }
            return -1;
        };
        audio.playMusic(music);
        long long start = -1;
        for (int tries = 0; tries < 500 && start < 0; ++tries) {
            usleep(10000);
            start = firstSound();
        }
        if (start < 0) return result.why = "the music never sounded", result;
        const long long from = start + peakFrame - 44100 * 3 / 10, to = start + peakFrame + 44100 / 10;
        while (framesTaken() < from) usleep(2000);
        while (framesTaken() < to) {
            for (int voice = 0; voice < 8; ++voice) audio.playSound(sound);
            usleep(20000);
        }
        usleep(500000); // the effects ring out
        audio.close();
    }
    unsetenv("SDL_SOUNDFONTS");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::vector<unsigned char> bytes = fileBytes(raw);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float v;
        std::memcpy(&v, &bytes[i], 4);
        result.peak = std::max(result.peak, std::fabs(v));
        result.fullScale += std::fabs(v) >= 1.0f;
    }
    std::filesystem::remove_all(pattern);
    result.played = true;
    return result;
}

// One test, so that the game's music is rendered once.
TEST(SoundMix, KeepsTheMusicAtItsLevelAndTheEffectsUnderIt) {
    std::string soundfont;
    const std::vector<levels::Row> rows = measureTheGame(soundfont);
    ASSERT_FALSE(soundfont.empty()) << "no General MIDI soundfont (scripts/setup installs timgm6mb-soundfont)";
    double quietestTune = 0;
    int tunes = 0, effects = 0;
    for (const levels::Row& row : rows) {
        EXPECT_TRUE(row.measured || !row.present) << row.path << " is there but cannot be measured";
        if (!row.measured) continue;
        ++(row.music ? tunes : effects);
        if (row.music) quietestTune = std::min(quietestTune, row.level.rmsDb);
    }
    ASSERT_GT(tunes, 0) << "no tune in " << MIRUTEKA_GAME_DIR;
    ASSERT_GT(effects, 0) << "no effect in " << MIRUTEKA_GAME_DIR;

    for (const levels::Row& row : rows) {
        if (!row.measured) continue;
        SCOPED_TRACE(row.path);
        if (row.music) {
            // Every tune's loop near the music level, without clipping.
            EXPECT_GT(row.level.seconds, 10.0);
            EXPECT_NEAR(row.level.rmsDb, kMusicRmsDb, kToleranceDb);
            EXPECT_LE(row.level.peakDb, kMusicPeakDb);
        } else {
            // No effect more than 6 dB louder than the quietest tune, none silent.
            EXPECT_LE(row.level.loudestDb, quietestTune + kEffectOverMusicDb);
            EXPECT_GT(row.level.loudestDb, -60.0);
        }
    }

    // The loudest effect on the loudest peak of the music still fits.
    const double music = levels::loudestPeak(rows, true), effect = levels::loudestPeak(rows, false);
    EXPECT_LE(music + effect, 1.0) << "loudest tune peak " << levels::toDbfs(music) << " dBFS, loudest effect peak "
                                   << levels::toDbfs(effect) << " dBFS";

    // And through the game's own mix: the loudest effect, on all its voices
    // at once and again and again, over the loudest moment of the loudest
    // tune never reaches full scale.
    const levels::Row* loudTune = nullptr;
    const levels::Row* loudEffect = nullptr;
    for (const levels::Row& row : rows) {
        if (!row.measured) continue;
        const levels::Row*& loudest = row.music ? loudTune : loudEffect;
        if (!loudest || row.level.peakDb > loudest->level.peakDb) loudest = &row;
    }
    const MixPeak mixed = playOverTheLoudestMoment(*loudTune, *loudEffect, soundfont);
    ASSERT_TRUE(mixed.played) << mixed.why;
    EXPECT_GT(mixed.peak, levels::fromDbfs(kMusicPeakDb - 6)) << "the music's loudest moment was not heard";
    EXPECT_LT(mixed.peak, 1.0f) << "the mix clipped: " << mixed.fullScale << " samples at full scale";
    EXPECT_EQ(mixed.fullScale, 0);
}

// The limiter on the final mix: every sample at or under its threshold passes
// bit for bit; louder ones keep their sign and order, and no sum of music and
// effects, however loud, reaches full scale.
TEST(MixLimiter, LeavesTheMixUnderItsThresholdAloneAndNeverReachesFullScale) {
    std::vector<float> quiet;
    for (int i = -2000; i <= 2000; ++i) quiet.push_back(kit::sdl::kLimiterThreshold * static_cast<float>(i) / 2000);
    quiet.push_back(std::nextafter(kit::sdl::kLimiterThreshold, 0.0f));
    quiet.push_back(1e-30f);
    std::vector<float> limited = quiet;
    kit::sdl::limitMix(limited.data(), static_cast<int>(limited.size()));
    EXPECT_EQ(std::memcmp(limited.data(), quiet.data(), quiet.size() * sizeof(float)), 0);

    std::vector<float> loud;
    for (float x = kit::sdl::kLimiterThreshold; x < 40; x *= 1.01f) loud.push_back(x);
    loud.push_back(3.4e38f);
    loud.push_back(std::numeric_limits<float>::infinity());
    limited = loud;
    kit::sdl::limitMix(limited.data(), static_cast<int>(limited.size()));
    for (std::size_t i = 0; i < loud.size(); ++i) {
        SCOPED_TRACE(loud[i]);
        EXPECT_GE(limited[i], kit::sdl::kLimiterThreshold);
        EXPECT_LE(limited[i], kit::sdl::kLimiterCeiling);
        EXPECT_LE(limited[i], loud[i]);
        if (i > 0) {
            EXPECT_GE(limited[i], limited[i - 1]);
        }
        float negative = -loud[i];
        kit::sdl::limitMix(&negative, 1);
        EXPECT_EQ(negative, -limited[i]);
    }
    // The knee is soft: just over the threshold nearly nothing changes.
    float justOver = kit::sdl::kLimiterThreshold + 0.001f;
    kit::sdl::limitMix(&justOver, 1);
    EXPECT_NEAR(justOver, kit::sdl::kLimiterThreshold + 0.001f, 0.0001f);
    // In 16 bits the ceiling stays under the largest sample.
    EXPECT_LT(kit::sdl::kLimiterCeiling * 32768.0f, 32767.0f);
    float nan = std::numeric_limits<float>::quiet_NaN();
    kit::sdl::limitMix(&nan, 1);
    EXPECT_EQ(nan, 0.0f);
}

// --- the measuring -----------------------------------------------------------

levels::Audio sine(double amplitude, double seconds, double silenceAfter, int channels = 1) {
    levels::Audio a{1000, channels, {}};
    const int sounding = static_cast<int>(seconds * a.sampleRate), total = sounding + int(silenceAfter * a.sampleRate);
    for (int i = 0; i < total; ++i)
        for (int c = 0; c < channels; ++c)
            a.samples.push_back(i < sounding ? static_cast<float>(amplitude * std::sin(2 * M_PI * 50 * i / a.sampleRate)) : 0.0f);
    return a;
}

TEST(SoundLevels, MeasuresRmsPeakAndTheLoudest400Ms) {
    const levels::Level steady = levels::measure(sine(0.5, 2, 0, 2));
    EXPECT_NEAR(steady.seconds, 2.0, 1e-9);
    EXPECT_NEAR(steady.rmsDb, -9.03, 0.01); // a sine's RMS is 3 dB under its peak
    EXPECT_NEAR(steady.loudestDb, -9.03, 0.01);
    EXPECT_NEAR(steady.peakDb, -6.02, 0.01);
    // 100 ms of it in 2 s: the whole is 13 dB lower, the loudest 400 ms 6 dB.
    const levels::Level burst = levels::measure(sine(0.5, 0.1, 1.9));
    EXPECT_NEAR(burst.rmsDb, -9.03 - 13.01, 0.05);
    EXPECT_NEAR(burst.loudestDb, -9.03 - 6.02, 0.05);
    EXPECT_NEAR(burst.peakDb, -6.02, 0.01);
    EXPECT_TRUE(std::isinf(levels::measure(sine(0, 1, 0)).rmsDb));
}

std::vector<unsigned char> wavFile(int format, int channels, int bits, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> b;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    const std::uint32_t rate = 8000, frame = std::uint32_t(channels * bits / 8);
    b = {'R', 'I', 'F', 'F'};
    put(4 + 24 + 8 + std::uint32_t(data.size()), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(format, 2), put(channels, 2), put(rate, 4), put(rate * frame, 4), put(frame, 2), put(bits, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(std::uint32_t(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(SoundLevels, DecodesTheWaveFormsAnEffectMayCome) {
    struct Case {
        const char* name;
        int format, channels, bits;
        std::vector<unsigned char> data;
        std::vector<float> samples;
    };
    const Case cases[] = {
        {"8-bit, unsigned", 1, 1, 8, {0x80, 0xC0, 0x00}, {0.0f, 0.5f, -1.0f}},
        {"16-bit mono", 1, 1, 16, {0x00, 0x40, 0x00, 0xC0}, {0.5f, -0.5f}},
        {"24-bit stereo", 1, 2, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xE0}, {0.5f, -0.25f}},
        {"32-bit float", 3, 1, 32, {0x00, 0x00, 0x40, 0xBF}, {-0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto audio = levels::decodeWav(wavFile(c.format, c.channels, c.bits, c.data));
        ASSERT_TRUE(audio.has_value());
        EXPECT_EQ(audio->channels, c.channels);
        EXPECT_EQ(audio->sampleRate, 8000);
        EXPECT_EQ(audio->samples, c.samples);
    }
    std::vector<unsigned char> cut = wavFile(1, 1, 16, {0, 0, 0, 0});
    cut.resize(cut.size() - 2); // the data chunk says more than the file holds
    EXPECT_FALSE(levels::decodeWav(cut).has_value());
    EXPECT_FALSE(levels::decodeWav(wavFile(2, 1, 4, {0, 0})).has_value()); // ADPCM
    EXPECT_FALSE(levels::decodeWav(std::vector<unsigned char>{'M', 'T', 'h', 'd'}).has_value());
}

// A one-track MIDI piece at 120 bpm: one note of a beat, then a rest, two
// bars (4 s) to its end of track.
std::vector<unsigned char> oneNotePiece() {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, // format 0, 480 ticks a beat
            'M', 'T', 'r', 'k', 0, 0, 0, 14,
            0x00, 0x90, 60, 100,            // note on at 0
            0x83, 0x60, 0x80, 60, 0,        // note off after 480 ticks
            0x9A, 0x20, 0xFF, 0x2F, 0x00};  // end of track at 3840 ticks
}

TEST(SoundLevels, RendersOnePassOfTheLoopWithoutItsRingingOut) {
    const std::string soundfont = kit::synth::findSoundfont();
    ASSERT_FALSE(soundfont.empty());
    const std::vector<float> loop = kit::synth::renderLoop(oneNotePiece(), 44100, soundfont);
    // Four seconds to the loop point, to the synthesizer's 64-sample block.
    EXPECT_NEAR(double(loop.size() / 2), 4 * 44100.0, 64);
    const levels::Level level = levels::measure({44100, 2, loop});
    EXPECT_GT(level.peakDb, -40);
    EXPECT_LT(level.peakDb, 0);
    EXPECT_TRUE(kit::synth::renderLoop(std::vector<unsigned char>{'R', 'I', 'F', 'F'}, 44100, soundfont).empty());
    std::vector<unsigned char> unreadable = oneNotePiece();
    unreadable[23] = 0x40; // the first event without a status byte
    EXPECT_TRUE(kit::synth::renderLoop(unreadable, 44100, soundfont).empty());
    EXPECT_TRUE(kit::synth::renderLoop(oneNotePiece(), 44100, "").empty());
}

} // namespace
