// The music loops' player (Windows' music): the list it reads, a loop that
// starts over at its loop length without a seam, a damaged or missing file
// that leaves the tune silent, and the change of rate to the device's.
// The loops are encoded here with opusenc (opus-tools), as scripts/web-media
// makes the game's.
#include "loop_music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kit::sdl::LoopMusic;
using kit::sdl::OpusLoop;
using kit::sdl::RateConverter;
using kit::sdl::readLoopList;
using kit::sdl::Tune;

constexpr long long kLoopFrames = 24000; // half a second
constexpr long long kTailFrames = 9600;  // what follows the loop in the file, never played

// A tone gliding upwards, so that no stretch of it repeats another.
float sample(long long frame, int channel) {
    const double t = static_cast<double>(frame) / kit::sdl::kLoopRate;
    return static_cast<float>(0.4 * std::sin(2 * M_PI * (220 + 400 * t) * t + channel));
}

void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

std::vector<unsigned char> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LoopMusicTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v opusenc >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "opusenc is missing (the Debian package opus-tools, scripts/setup)";
        folder_ = std::filesystem::path(testing::TempDir()) / "loop-music";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // 16-bit stereo WAV of the loop and a tail after it.
        const long long frames = kLoopFrames + kTailFrames;
        std::string wav = "RIFF";
        put(wav, static_cast<std::uint32_t>(36 + frames * 4), 4);
        wav += "WAVEfmt ";
        put(wav, 16, 4);
        put(wav, 1, 2);
        put(wav, 2, 2);
        put(wav, kit::sdl::kLoopRate, 4);
        put(wav, kit::sdl::kLoopRate * 4, 4);
        put(wav, 4, 2);
        put(wav, 16, 2);
        wav += "data";
        put(wav, static_cast<std::uint32_t>(frames * 4), 4);
        for (long long i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c) put(wav, static_cast<std::uint16_t>(std::lround(sample(i, c) * 32767)), 2);
        std::ofstream(folder_ / "tone.wav", std::ios::binary) << wav;
        const std::string encode = "opusenc --quiet --music --bitrate 96 --serial 1 --discard-comments '" +
                                   (folder_ / "tone.wav").string() + "' '" + (folder_ / "tone.ogg").string() + "'";
        ASSERT_EQ(std::system(encode.c_str()), 0);
        ogg_ = readBytes(folder_ / "tone.ogg");
        ASSERT_GT(ogg_.size(), 1000u);
    }

    std::vector<float> play(OpusLoop& loop, long long frames, int chunk) {
        std::vector<float> out(static_cast<std::size_t>(2 * frames));
        std::string why;
        for (long long at = 0; at < frames; at += chunk)
            EXPECT_TRUE(loop.read(out.data() + 2 * at, static_cast<int>(std::min<long long>(chunk, frames - at)), why))
                << why;
        return out;
    }

    std::filesystem::path folder_;
    std::vector<unsigned char> ogg_;
};

TEST(LoopList, ReadsTheTunesAndRefusesWhatIsNoList) {
    const auto good = readLoopList(
        R"({"rate":48000, "tunes": {"Sound_01.mid": {"file":"Sound_01.ogg","frames":123, "gain": 1},
            "Sound_02.mid":{"file":"Sound_02.ogg","frames":7}}, "made": {"by": "web-media"}})");
    ASSERT_TRUE(good);
    ASSERT_EQ(good->size(), 2u);
    EXPECT_EQ(good->at("Sound_01.mid").file, "Sound_01.ogg");
    EXPECT_EQ(good->at("Sound_01.mid").frames, 123);
    EXPECT_EQ(good->at("Sound_02.mid").frames, 7);
    for (const char* bad : {
             R"({"rate":44100,"tunes":{"a.mid":{"file":"a.ogg","frames":1}}})",    // another rate
             R"({"tunes":{"a.mid":{"file":"a.ogg","frames":1}}})",                 // no rate
             R"({"rate":48000,"tunes":{"a.mid":{"file":"../a.ogg","frames":1}}})", // out of the folder
             R"({"rate":48000,"tunes":{"a.mid":{"file":"C:a.ogg","frames":1}}})",
             R"({"rate":48000,"tunes":{"a.mid":{"file":"a.ogg","frames":0}}})", // no loop
             R"({"rate":48000,"tunes":{"a.mid":{"file":"a.ogg"}}})",
             R"({"rate":48000,"tunes":{"a.mid":{"file":"a.ogg","frames":1}}} x)", // more after it
             R"({"rate":48000,"tunes":{"a.mid":{"file":"a.ogg","frames":1})",      // cut
             "", "OggS"}) {
        EXPECT_FALSE(readLoopList(bad)) << bad;
    }
}

// The second time round is the first again, whatever the pieces the device
// asks for: the loop starts over at its length, not where the file ends.
TEST_F(LoopMusicTest, StartsOverAtItsLengthWithoutASeam) {
    std::string why;
    auto once = OpusLoop::open(ogg_, kLoopFrames, why);
    ASSERT_TRUE(once) << why;
    const std::vector<float> first = play(*once, kLoopFrames, static_cast<int>(kLoopFrames));
    auto loop = OpusLoop::open(ogg_, kLoopFrames, why);
    ASSERT_TRUE(loop) << why;
    const std::vector<float> rounds = play(*loop, 3 * kLoopFrames, 1023);
    for (int round = 0; round < 3; ++round)
        for (long long i = 0; i < 2 * kLoopFrames; ++i)
            ASSERT_FLOAT_EQ(rounds[static_cast<std::size_t>(round * 2 * kLoopFrames + i)],
                            first[static_cast<std::size_t>(i)])
                << "round " << round << ", sample " << i;
    // It is the tone: the decoded loop follows what was encoded.
    double error = 0, power = 0;
    for (long long i = 0; i < kLoopFrames; ++i) {
        const double d = first[static_cast<std::size_t>(2 * i)] - sample(i, 0);
        error += d * d;
        power += sample(i, 0) * sample(i, 0);
    }
    EXPECT_LT(error, power * 0.01);
}

TEST_F(LoopMusicTest, ADamagedFileIsRefused) {
    const std::vector<unsigned char> cut(ogg_.begin(), ogg_.begin() + static_cast<std::ptrdiff_t>(ogg_.size() / 2));
    std::vector<unsigned char> scrambled = ogg_;
    for (std::size_t i = 0; i < 64; ++i) scrambled[i] ^= 0x5A; // the stream's headers
    const std::vector<std::vector<unsigned char>> damaged = {{}, {'O', 'g', 'g', 'S'}, cut, scrambled};
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        std::string why;
        EXPECT_FALSE(OpusLoop::open(damaged[i], kLoopFrames, why)) << "case " << i;
        EXPECT_FALSE(why.empty()) << "case " << i;
    }
    std::string why;
    EXPECT_FALSE(OpusLoop::open(ogg_, kLoopFrames + kTailFrames + 48000, why)) << "a loop longer than the file";
}

// The player as the music thread uses it: a listed tune sounds at the
// device's rate; an unlisted tune, a missing or a damaged file is silence,
// and the next tune plays again.
TEST_F(LoopMusicTest, PlaysListedTunesAndIsSilentForTheRest) {
    std::filesystem::copy_file(folder_ / "tone.ogg", folder_ / "good.ogg");
    std::ofstream(folder_ / "bad.ogg", std::ios::binary) << "OggS and nothing of a stream";
    std::ofstream(folder_ / "loops.json")
        << R"({"rate":48000,"tunes":{"Sound_01.mid":{"file":"good.ogg","frames":)" << kLoopFrames
        << R"(},"Sound_02.mid":{"file":"bad.ogg","frames":100},"Sound_03.mid":{"file":"gone.ogg","frames":100}}})";
    EXPECT_FALSE(LoopMusic::make(44100, (folder_ / "nothing").string()));
    auto music = LoopMusic::make(44100, folder_.string());
    ASSERT_TRUE(music);
    const auto loudness = [&](const char* name) {
        const Tune tune{name, {}};
        music->play(&tune);
        std::vector<float> out(2 * 4410, 1.0f);
        music->render(out.data(), 4410);
        double sum = 0;
        for (const float s : out) sum += s * s;
        return std::sqrt(sum / static_cast<double>(out.size()));
    };
    for (const char* silent : {"Sound_02.mid", "Sound_03.mid", "Sound_04.mid"}) {
        EXPECT_EQ(loudness(silent), 0.0) << silent;
        EXPECT_GT(loudness("Sound_01.mid"), 0.1) << "after " << silent;
    }
    music->play(nullptr);
    std::vector<float> out(2 * 256, 1.0f);
    music->render(out.data(), 256);
    EXPECT_EQ(out, std::vector<float>(2 * 256, 0.0f));
}

// Linear interpolation of a ramp is the ramp itself: any frame lost, doubled
// or misplaced between the source's pieces or the calls shows.
TEST(RateConverter, FollowsTheSourceAcrossItsPiecesAndCalls) {
    for (const int to : {44100, 22050, 96000}) {
        RateConverter converter(48000, to);
        long long pulled = 0;
        const auto pull = [&](float* out, int count) {
            for (int i = 0; i < count; ++i, ++pulled) out[2 * i] = out[2 * i + 1] = static_cast<float>(pulled) / 1000;
            return true;
        };
        const double step = 48000.0 / to;
        long long made = 0;
        for (const int frames : {1, 300, 7, 1024, 5000}) {
            std::vector<float> out(static_cast<std::size_t>(2 * frames));
            ASSERT_TRUE(converter.render(out.data(), frames, pull));
            for (int i = 0; i < frames; ++i, ++made) {
                ASSERT_NEAR(out[static_cast<std::size_t>(2 * i)], static_cast<double>(made) * step / 1000, 1e-4)
                    << to << " Hz, frame " << made;
                ASSERT_EQ(out[static_cast<std::size_t>(2 * i)], out[static_cast<std::size_t>(2 * i + 1)]);
            }
        }
    }
    // A source that runs dry leaves silence, and says so.
    RateConverter converter(48000, 44100);
    std::vector<float> out(2 * 100, 1.0f);
    EXPECT_FALSE(converter.render(out.data(), 100, [](float*, int) { return false; }));
    EXPECT_EQ(out, std::vector<float>(2 * 100, 0.0f));
}

} // namespace
