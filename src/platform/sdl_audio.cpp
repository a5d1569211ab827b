/*
 * Plays WAV effects on SDL_mixer channels and MIDI pieces through FluidSynth, which the device's
 * music callback pulls block by block. A sound loaded before makeSoundsInBackground() keeps its
 * WAV bytes until the background pass or the first play converts them, whichever comes first;
 * soundLock_ guards that hand-over. The synthesizer is built on a thread of its own, and
 * synthLock_ guards it, its player and the waiting piece against the audio thread. open() has to
 * come before loading: a sound loaded without a device gets an id but stays silent.
 */
#include "sdl_audio.h"

#include "report.h"
#include "sdl_util.h"
#include "synth_setup.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <cstring>
#include <string>

namespace kit::sdl {

namespace {

constexpr int kMaxVoicesPerSound = 32;

fluid_settings_t* asSettings(void* p) { return static_cast<fluid_settings_t*>(p); }
fluid_synth_t* asSynth(void* p) { return static_cast<fluid_synth_t*>(p); }
fluid_player_t* asPlayer(void* p) { return static_cast<fluid_player_t*>(p); }

// The four bytes between the two tags, the RIFF size, are not looked at; 12 bytes is the least
// that holds both tags.
bool isWav(std::span<const unsigned char> b) {
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0;
}

// ALSA writes its own lines on stderr for every device it fails to open (on
// a machine without a sound card, several at each start); what went wrong is
// told in our one line instead.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// SDL takes the size as an int, hence the limit. The stream reads the caller's bytes in place, so
// they must outlive it.
SDL_RWops* memoryOf(std::span<const unsigned char> b) {
    if (b.size() > 0x7FFFFFFF) return nullptr;
    return SDL_RWFromConstMem(b.data(), static_cast<int>(b.size()));
}

// True when SDL reads the bytes as a WAV sound.
bool readableWav(std::span<const unsigned char> wav) {
    // Decodes the sound and throws the result away, so that loadSound() can refuse bad bytes at
    // once even when the conversion comes later. The 1 makes SDL close the stream, on failure too.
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
    snd_lib_error_set_handler(&quietAlsaError);
    auto noDevice = [] {
        reportProblem("audio device", std::string("no audio device (") + SDL_GetError() + "): playing without sound");
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return noDevice();
    // Noted before the device is opened, so that close() shuts the subsystem down even when
    // opening the device fails.
    subsystemStarted_ = true;
    // Stereo 16-bit is what the synthesizer renders; only the rate may differ.
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0)
        return noDevice();
    deviceOpen_ = true;
    // Drops the mixer's default channels; loadSound() adds exactly as many as the sounds have
    // voices.
    Mix_AllocateChannels(0);

    int rate = 44100;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    // The dummy driver hears nothing: the synthesizer would only spend time.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "dummy") == 0) return;
    std::string soundfont = synth::findSoundfont();
    if (soundfont.empty()) {
        reportProblem("soundfont", std::string("no soundfont found (none of $SDL_SOUNDFONTS, ") +
                                       synth::kSoundfontFiles[0] + ", " + synth::kSoundfontFiles[1] +
                                       "): playing without music");
        return;
    }
    // renderMusic() writes 16-bit stereo and nothing else. On return soundfont_ is still empty,
    // which keeps the loader from starting.
    if (format != AUDIO_S16SYS || channels != 2) return;
    // What is no soundfont at all is told now; the loading comes later.
    if (!fluid_is_soundfont(soundfont.c_str())) {
        reportProblem("soundfont", "cannot load the soundfont " + soundfont + ": playing without music");
        return;
    }
    // The hook plays silence until the synthesizer is there.
    Mix_HookMusic(&Audio::renderMusic, this);
    // A soundfont_ that is not empty is what lets the loader start. The synthesizer must render at
    // the device's real rate, say 48000 where 44100 was asked for, or the music would play at the
    // wrong speed and pitch.
    soundfont_ = std::move(soundfont);
    rate_ = rate;
}

void Audio::loadSynthInBackground() {
    if (soundfont_.empty() || synthLoader_.joinable()) return;
    synthLoader_ = std::thread([this] { loadSynth(); });
}

void Audio::loadSynth() {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    if (!synth::newGameSynth(rate_, soundfont_, settings, synth)) {
        reportProblem("soundfont", "cannot load the soundfont " + soundfont_ + ": playing without music");
        return;
    }
    // The slow loading above runs without the lock, so the audio callback keeps delivering silence
    // meanwhile. Synthesizer and waiting piece are handled under one lock, so a piece asked for
    // during the loading is not lost.
    std::lock_guard<std::mutex> guard(synthLock_);
    settings_ = settings;
    synth_ = synth;
    if (pendingMusic_ >= 0) startPlayerLocked(pendingMusic_);
    pendingMusic_ = -1;
}

bool Audio::synthReady() {
    loadSynthInBackground();
    if (synthLoader_.joinable()) synthLoader_.join();
    return synth_ != nullptr;
}

void Audio::close() {
    stopMakingSounds();
    // Joined without holding synthLock_, which the loader needs to finish. Only then may
    // soundfont_, which it reads, be cleared.
    if (synthLoader_.joinable()) synthLoader_.join();
    soundfont_.clear();
    // The callback and all channels are stopped before the player, chunks and synthesizer they use
    // are freed.
    if (deviceOpen_) {
        Mix_HookMusic(nullptr, nullptr);
        Mix_HaltChannel(-1);
    }
    {
        std::lock_guard<std::mutex> guard(synthLock_);
        stopPlayerLocked();
        pendingMusic_ = -1;
    }
    for (Sound& s : sounds_)
        if (s.chunk) Mix_FreeChunk(s.chunk);
    sounds_.clear();
    makeAtOnce_ = false;
    music_.clear();
    channelsUsed_ = 0;
    if (deviceOpen_) Mix_CloseAudio();
    deviceOpen_ = false;
    // The player is already gone here; the synthesizer goes next, and last the settings it was
    // made from.
    if (synth_) delete_fluid_synth(asSynth(synth_));
    if (settings_) delete_fluid_settings(asSettings(settings_));
    synth_ = settings_ = nullptr;
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
}

int Audio::loadSound(std::span<const unsigned char> wav, int buffers) {
    if (!isWav(wav) || !readableWav(wav)) return -1;
    Sound sound;
    // Kept within 1 to kMaxVoicesPerSound: 0 gives 1 voice, 50 gives 32.
    sound.voices = buffers < 1 ? 1 : buffers > kMaxVoicesPerSound ? kMaxVoicesPerSound : buffers;
    std::lock_guard<std::mutex> guard(soundLock_);
    if (deviceOpen_) {
        // Once the background pass has begun it may already be past the end of the list, so a late
        // sound is converted here.
        if (makeAtOnce_) {
            sound.chunk = makeChunk(wav);
            if (!sound.chunk) return -1;
        } else {
            sound.wav.assign(wav.begin(), wav.end());
        }
        // Each sound owns a run of channels of its own: after sounds with 2 and 3 voices, which
        // hold channels 0-1 and 2-4, the next one starts at 5.
        sound.firstChannel = channelsUsed_;
        channelsUsed_ += sound.voices;
        Mix_AllocateChannels(channelsUsed_);
    }
    sounds_.push_back(std::move(sound));
    return static_cast<int>(sounds_.size()) - 1;
}

void Audio::makeSoundsInBackground() {
    std::lock_guard<std::mutex> guard(soundLock_);
    // makeAtOnce_ stays set until close(), which joins the thread, so a running soundMaker_ is not
    // assigned over.
    if (makeAtOnce_ || !deviceOpen_) return;
    makeAtOnce_ = true;
    stopMaking_ = false;
    soundMaker_ = std::thread([this] { makeSounds(); });
}

void Audio::makeSounds() {
    std::unique_lock<std::mutex> guard(soundLock_);
    // makeSoundLocked() gives up the lock while it converts, so the size and the stop flag are
    // read afresh for each sound. A stop takes effect between two sounds.
    for (std::size_t i = 0; i < sounds_.size() && !stopMaking_; ++i) makeSoundLocked(guard, i);
}

void Audio::stopMakingSounds() {
    {
        std::lock_guard<std::mutex> guard(soundLock_);
        stopMaking_ = true;
    }
    // The lock is released before the join, because the thread has to take it again to finish its
    // current sound.
    if (soundMaker_.joinable()) soundMaker_.join();
}

void Audio::makeSoundLocked(std::unique_lock<std::mutex>& guard, std::size_t id) {
    // Called with the lock held, and returns with it held. Empty bytes mean that the sound was
    // already taken up, so a failed conversion is not tried again.
    if (sounds_[id].making || sounds_[id].wav.empty()) return;
    sounds_[id].making = true;
    std::vector<unsigned char> wav;
    wav.swap(sounds_[id].wav);
    guard.unlock(); // a sound may be played meanwhile
    Mix_Chunk* chunk = makeChunk(wav);
    guard.lock();
    // Looked up by index again: loadSound() may have grown the vector during the conversion, which
    // would leave an earlier reference dangling.
    sounds_[id].chunk = chunk; // null when it cannot be made: it stays silent
    sounds_[id].making = false;
    soundMade_.notify_all();
}

Mix_Chunk* Audio::madeSound(std::size_t id) {
    std::unique_lock<std::mutex> guard(soundLock_);
    makeSoundLocked(guard, id);
    // Waits only when the other thread is converting this very sound; otherwise the call above has
    // settled it.
    soundMade_.wait(guard, [&] { return !sounds_[id].making; });
    return sounds_[id].chunk;
}

void Audio::playSound(int id) {
    if (id < 0 || id >= static_cast<int>(sounds_.size())) return;
    Mix_Chunk* chunk = madeSound(static_cast<std::size_t>(id));
    if (!chunk) return;
    // Playing on a given channel stops whatever that channel played.
    Sound& s = sounds_[static_cast<std::size_t>(id)];
    // With firstChannel 4 and 3 voices, successive plays use channels 4, 5, 6 and then 4 again.
    Mix_PlayChannel(s.firstChannel + s.next, chunk, 0);
    s.next = (s.next + 1) % s.voices;
}

int Audio::loadMusic(std::span<const unsigned char> midi) {
    if (!isStandardMidi(midi)) return -1;
    std::lock_guard<std::mutex> guard(synthLock_); // the synthesizer's loader may start a piece
    music_.emplace_back(midi.begin(), midi.end());
    return static_cast<int>(music_.size()) - 1;
}

void Audio::playMusic(int id) {
    loadSynthInBackground();
    std::lock_guard<std::mutex> guard(synthLock_);
    if (id < 0 || id >= static_cast<int>(music_.size())) return;
    stopPlayerLocked();
    pendingMusic_ = -1;
    // Under the lock either the synthesizer is there and the piece starts now, or the loader has
    // yet to take the lock and will find pendingMusic_. Without a loader the request is dropped.
    if (synth_)
        startPlayerLocked(id);
    else if (synthLoader_.joinable())
        pendingMusic_ = id;
}

// The caller holds synthLock_ and has stopped the previous player. player_ is set only once
// everything has worked, so after a failure renderMusic() goes on giving silence.
void Audio::startPlayerLocked(int id) {
    fluid_player_t* player = new_fluid_player(asSynth(synth_));
    if (!player) return;
    const std::vector<unsigned char>& bytes = music_[id];
    if (fluid_player_add_mem(player, bytes.data(), bytes.size()) != FLUID_OK) {
        delete_fluid_player(player);
        return;
    }
    fluid_player_set_loop(player, -1);
    if (fluid_player_play(player) != FLUID_OK) {
        delete_fluid_player(player);
        return;
    }
    player_ = player;
}

void Audio::stopMusic() {
    std::lock_guard<std::mutex> guard(synthLock_);
    stopPlayerLocked();
    pendingMusic_ = -1;
}

void Audio::stopPlayerLocked() {
    if (!player_) return;
    fluid_player_stop(asPlayer(player_));
    delete_fluid_player(asPlayer(player_));
    player_ = nullptr;
    // Cut the notes that still sound and reset programs and controllers.
    fluid_synth_system_reset(asSynth(synth_));
}

void Audio::renderMusic(void* self, unsigned char* stream, int length) {
    auto* audio = static_cast<Audio*>(self);
    std::lock_guard<std::mutex> guard(audio->synthLock_);
    if (!audio->player_) {
        std::memset(stream, 0, static_cast<std::size_t>(length));
        return;
    }
    // A stereo frame is 4 bytes, so 4096 bytes ask for 1024 frames. Offsets 0 and 1 with a step of
    // 2 interleave left and right in the one buffer.
    fluid_synth_write_s16(asSynth(audio->synth_), length / 4, stream, 0, 2, stream, 1, 2);
}

} // namespace kit::sdl
