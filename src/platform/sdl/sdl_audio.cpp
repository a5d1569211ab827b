#include "sdl_audio.h"

#include "midi_check.h"
#include "mix_limiter.h"
#include "report.h"
#include "music_synth.h"
#include "sound_system.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace kit::sdl {

namespace {

constexpr int kMaxVoicesPerSound = 32;

bool isWav(std::span<const unsigned char> b) {
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0;
}


SDL_RWops* memoryOf(std::span<const unsigned char> b) {
    if (b.size() > 0x7FFFFFFF) return nullptr;
    return SDL_RWFromConstMem(b.data(), static_cast<int>(b.size()));
}

// True when SDL reads the bytes as a WAV sound.
bool readableWav(std::span<const unsigned char> wav) {
    SDL_RWops* rw = memoryOf(wav);
    if (!rw) return false;
    SDL_AudioSpec format;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &format, &data, &length)) return false;
    SDL_FreeWAV(data);
    return true;
}

// The sound in the device's format (converting it takes a while); null when
// it cannot be made.
Mix_Chunk* makeChunk(std::span<const unsigned char> wav) {
    SDL_RWops* rw = memoryOf(wav);
    return rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
}

} // namespace

void Audio::open() {
    close();
    quietSoundSystemMessages();
    auto noDevice = [] {
        reportProblem("audio device", std::string("no audio device (") + SDL_GetError() + "): playing without sound");
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return noDevice();
    subsystemStarted_ = true;
    // Stereo floating point: what the synthesizer renders, and a sum of music
    // and effects that does not clip before the limiter (mix_limiter.h) has
    // bent its peaks; SDL makes it the device's own format after that. Only
    // the rate may differ.
    if (Mix_OpenAudioDevice(44100, AUDIO_F32SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0)
        return noDevice();
    deviceOpen_ = true;
    Mix_AllocateChannels(0);
    Mix_SetPostMix(&Audio::limitOutput, nullptr);

    int rate = 44100;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    // The dummy driver hears nothing: the synthesizer would only spend time.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "dummy") == 0) return;
    if (format != AUDIO_F32SYS || channels != 2) return;
    // What the synthesizer is made from; what is missing or unusable is told
    // now, the loading comes later.
    std::string source = findMusicSource();
    if (source.empty()) return;
    // The hook plays silence until the synthesizer is there.
    Mix_HookMusic(&Audio::renderMusic, &music_);
    musicSource_ = std::move(source);
    rate_ = rate;
}

void Audio::loadSynthInBackground() {
    if (musicSource_.empty() || music_.started()) return;
    music_.start([rate = rate_, source = musicSource_] { return makeMusicSynth(rate, source); });
}

bool Audio::synthReady() {
    loadSynthInBackground();
    return music_.waitReady();
}

void Audio::close() {
    stopMakingSounds();
    musicSource_.clear();
    if (deviceOpen_) {
        Mix_HookMusic(nullptr, nullptr);
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HaltChannel(-1);
    }
    // A synthesizer that stopped answering is not waited for at all, one that
    // renders a block for a second at most.
    if (!music_.stop(musicHung() ? 0 : 1000))
        reportProblem("music", "the music synthesizer did not stop: left behind as the sound closes");
    musicHung_ = false;
    for (Sound& s : sounds_)
        if (s.chunk) Mix_FreeChunk(s.chunk);
    sounds_.clear();
    makeAtOnce_ = false;
    tunes_.clear();
    channelsUsed_ = 0;
    if (deviceOpen_) Mix_CloseAudio();
    deviceOpen_ = false;
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
}

int Audio::loadSound(std::span<const unsigned char> wav, int buffers) {
    if (!isWav(wav) || !readableWav(wav)) return -1;
    Sound sound;
    sound.voices = buffers < 1 ? 1 : buffers > kMaxVoicesPerSound ? kMaxVoicesPerSound : buffers;
    std::lock_guard<std::mutex> guard(soundLock_);
    if (deviceOpen_) {
        if (makeAtOnce_) {
            sound.chunk = makeChunk(wav);
            if (!sound.chunk) return -1;
        } else {
            sound.wav.assign(wav.begin(), wav.end());
        }
        sound.firstChannel = channelsUsed_;
        channelsUsed_ += sound.voices;
        Mix_AllocateChannels(channelsUsed_);
    }
    sounds_.push_back(std::move(sound));
    return static_cast<int>(sounds_.size()) - 1;
}

void Audio::makeSoundsInBackground() {
    std::lock_guard<std::mutex> guard(soundLock_);
    if (makeAtOnce_ || !deviceOpen_) return;
    makeAtOnce_ = true;
    stopMaking_ = false;
    soundMaker_ = std::thread([this] { makeSounds(); });
}

void Audio::makeSounds() {
    std::unique_lock<std::mutex> guard(soundLock_);
    for (std::size_t i = 0; i < sounds_.size() && !stopMaking_; ++i) makeSoundLocked(guard, i);
}

void Audio::stopMakingSounds() {
    {
        std::lock_guard<std::mutex> guard(soundLock_);
        stopMaking_ = true;
    }
    if (soundMaker_.joinable()) soundMaker_.join();
}

void Audio::makeSoundLocked(std::unique_lock<std::mutex>& guard, std::size_t id) {
    if (sounds_[id].making || sounds_[id].wav.empty()) return;
    sounds_[id].making = true;
    std::vector<unsigned char> wav;
    wav.swap(sounds_[id].wav);
    guard.unlock(); // a sound may be played meanwhile
    Mix_Chunk* chunk = makeChunk(wav);
    guard.lock();
    sounds_[id].chunk = chunk; // null when it cannot be made: it stays silent
    sounds_[id].making = false;
    soundMade_.notify_all();
}

Mix_Chunk* Audio::madeSound(std::size_t id) {
    std::unique_lock<std::mutex> guard(soundLock_);
    makeSoundLocked(guard, id);
    soundMade_.wait(guard, [&] { return !sounds_[id].making; });
    return sounds_[id].chunk;
}

void Audio::playSound(int id) {
    if (id < 0 || id >= static_cast<int>(sounds_.size())) return;
    Mix_Chunk* chunk = madeSound(static_cast<std::size_t>(id));
    if (!chunk) return;
    // Playing on a given channel stops whatever that channel played.
    Sound& s = sounds_[static_cast<std::size_t>(id)];
    Mix_PlayChannel(s.firstChannel + s.next, chunk, 0);
    s.next = (s.next + 1) % s.voices;
}

int Audio::loadMusic(const std::string& name, std::span<const unsigned char> midi) {
    if (!isStandardMidi(midi)) return -1;
    tunes_.push_back(std::make_shared<const Tune>(Tune{name, std::vector<unsigned char>(midi.begin(), midi.end())}));
    return static_cast<int>(tunes_.size()) - 1;
}

void Audio::playMusic(int id) {
    loadSynthInBackground();
    if (id < 0 || id >= static_cast<int>(tunes_.size()) || musicHung()) return;
    music_.play(tunes_[static_cast<std::size_t>(id)]);
}

void Audio::stopMusic() {
    if (!musicHung()) music_.play(nullptr);
}

bool Audio::musicHung() {
    if (!musicHung_ && music_.hung()) {
        musicHung_ = true;
        reportProblem("music", "the music synthesizer stopped answering: playing on without music");
    }
    return musicHung_;
}

void Audio::renderMusic(void* pipe, unsigned char* stream, int length) {
    static_cast<MusicPipe*>(pipe)->fill(reinterpret_cast<float*>(stream), length / 8);
}

void Audio::limitOutput(void*, unsigned char* stream, int length) {
    limitMix(reinterpret_cast<float*>(stream), length / 4);
}

} // namespace kit::sdl
