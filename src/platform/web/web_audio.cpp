/*
 * Turns WAV bytes into planar float samples and passes sounds and tunes on to JavaScript objects
 * in the page. Module.page.audio must exist before a load, play, stop or close reaches it.
 * WebAudio keeps the page's ids in two vectors and gives its callers the indexes into them, so an
 * id is valid from its load until close. Playing looks up the index, and ids out of range are
 * ignored.
 */
#include "web_audio.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>

namespace kit::web {

namespace {

constexpr int kMaxVoicesPerSound = 32; // as the desktop

// clang-format off
EM_JS(int, pageSoundLoad, (const float* samples, int channels, int frames, int rate, int voices), {
    return Module.page.audio.loadSound(samples, channels, frames, rate, voices);
});
EM_JS(void, pageSoundPlay, (int sound, int voice), { Module.page.audio.playSound(sound, voice); });
EM_JS(int, pageMusicLoad, (const char* name), { return Module.page.audio.loadMusic(UTF8ToString(name)); });
EM_JS(void, pageMusicPlay, (int music), { Module.page.audio.playMusic(music); });
EM_JS(void, pageMusicStop, (), { Module.page.audio.stopMusic(); });
EM_JS(void, pageAudioReset, (), { Module.page.audio.reset(); });
// clang-format on

std::uint32_t le32(const unsigned char* p) {
    // The top byte is widened to unsigned before its shift, so a value of 0x80 or more does not
    // shift into an int's sign bit. Bytes 44 AC 00 00 (hex) give 44100.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
unsigned le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

} // namespace

bool readWav(std::span<const unsigned char> b, WavSound& out) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    unsigned format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataBytes = 0;
    std::size_t at = 12;
    // Walks the chunks, each an eight-byte header and then its body. The walk stops at the data
    // chunk, so a "fmt " chunk has to come before it; otherwise format stays 0 and the file is
    // rejected below.
    while (at + 8 <= b.size()) {
        const unsigned char* chunk = b.data() + at;
        const std::size_t size = le32(chunk + 4);
        const std::size_t room = b.size() - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > room) return false;
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
            if (format == 0xFFFE && size >= 40) format = le16(chunk + 8 + 24); // the extensible format's sub-format
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataBytes = size > room ? room : size; // a short last chunk plays what there is
            break;
        }
        // Checked before at moves on, so the sum cannot wrap around on a huge size.
        if (size > room) return false;
        // Chunk bodies are padded to an even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = format == 3 && bits == 32;
    if (!data || (!pcm && !floats) || channels < 1 || channels > 8 || rate < 3000 || rate > 384000) return false;
    const unsigned bytesPerSample = bits / 8;
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
    // give 2 frames.
    const std::size_t frames = dataBytes / (bytesPerSample * channels);
    if (frames == 0 || frames > 0x7FFFFFF) return false;
    out.channels = static_cast<int>(channels);
    out.rate = static_cast<int>(rate);
    out.frames = static_cast<int>(frames);
    out.samples.assign(frames * channels, 0.0f);
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) {
            // The file interleaves its channels: in 16-bit stereo, frame 2 of channel 1 starts at
            // byte (2 * 2 + 1) * 2 = 10.
            const unsigned char* p = data + (f * channels + c) * bytesPerSample;
            float v = 0;
            if (floats) {
                std::uint32_t raw = le32(p);
                std::memcpy(&v, &raw, 4);
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -1 and 128
                // becomes 0.
                v = (static_cast<int>(p[0]) - 128) / 128.0f;
            } else if (bits == 16) {
                v = static_cast<std::int16_t>(le16(p)) / 32768.0f;
            } else if (bits == 24) {
                // The three bytes go to the top of the word, so the sign falls in bit 31 and the
                // 32-bit divisor fits: bytes 00 00 C0 (hex) give -0.5.
                const std::int32_t s = static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<std::uint32_t>(p[2]) << 24));
                v = static_cast<float>(s / 2147483648.0);
            } else {
                v = static_cast<float>(static_cast<std::int32_t>(le32(p)) / 2147483648.0);
            }
            // Planar order: with 100 frames, frame 5 of channel 1 goes to index 105.
            out.samples[c * frames + f] = v;
        }
    return true;
}

int WebAudio::loadSound(std::span<const unsigned char> wav, int buffers) {
    WavSound sound;
    if (!readWav(wav, sound)) return -1;
    Sound s;
    // Held to 1 through kMaxVoicesPerSound, which also keeps the modulo in playSound from dividing
    // by zero.
    s.voices = buffers < 1 ? 1 : buffers > kMaxVoicesPerSound ? kMaxVoicesPerSound : buffers;
    // The samples are freed when this function returns, so the pointer is good only during the
    // call.
    s.pageId = pageSoundLoad(sound.samples.data(), sound.channels, sound.frames, sound.rate, s.voices);
    if (s.pageId < 0) return -1;
    sounds_.push_back(s);
    return static_cast<int>(sounds_.size()) - 1;
}

void WebAudio::playSound(int id) {
    if (id < 0 || id >= static_cast<int>(sounds_.size())) return;
    Sound& s = sounds_[static_cast<std::size_t>(id)];
    pageSoundPlay(s.pageId, s.next);
    // The next play takes another voice, so repeats can overlap: three voices go 0, 1, 2, 0.
    s.next = (s.next + 1) % s.voices;
}

int WebAudio::loadMusic(const std::string& name) {
    tunes_.push_back(pageMusicLoad(name.c_str()));
    return static_cast<int>(tunes_.size()) - 1;
}

void WebAudio::playMusic(int id) {
    if (id < 0 || id >= static_cast<int>(tunes_.size())) return;
    pageMusicPlay(tunes_[static_cast<std::size_t>(id)]);
}

void WebAudio::stopMusic() { pageMusicStop(); }

void WebAudio::close() {
    // Ids start from 0 again after this, so one kept from before could name a different sound or
    // tune.
    pageAudioReset();
    sounds_.clear();
    tunes_.clear();
}

} // namespace kit::web
