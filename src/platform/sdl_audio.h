// Sound for the SDL backend: WAV effects on SDL_mixer channels, each sound
// with its own voices played in turn, and standard MIDI music rendered by
// one FluidSynth synthesizer (the soundfont loaded once, on a thread of its
// own once the first frame is up) into SDL_mixer's music hook. Without an audio
// device or a soundfont everything loads as usual and plays silently.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct Mix_Chunk;

namespace kit::sdl {

class Audio {
public:
    Audio() = default;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    ~Audio() { close(); }

    void open();  // never fails; see deviceOpen and synthReady
    // Starts loading the synthesizer on its own thread (the first music asked
    // for does too); until it is there, music plays silently.
    void loadSynthInBackground();
    void close(); // stops and frees everything loaded
    bool deviceOpen() const { return deviceOpen_; }
    bool synthReady(); // waits for the synthesizer when it is still loading

    // An id from 0, or -1 when the bytes are no WAV sound.
    int loadSound(std::span<const unsigned char> wav, int buffers);
    // Plays the sound from its start on its next voice, restarting that voice
    // if it still plays.
    void playSound(int sound);

    // An id from 0, or -1 when the bytes are no standard MIDI file.
    int loadMusic(std::span<const unsigned char> midi);
    // Stops the piece that plays and loops this one without end; asked for
    // while the synthesizer still loads, it starts when the synthesizer is ready.
    void playMusic(int music);
    void stopMusic();

private:
    struct Sound {
        Mix_Chunk* chunk = nullptr; // null without an audio device
        int firstChannel = 0;
        int voices = 1;
        int next = 0;
    };

    static void renderMusic(void* self, unsigned char* stream, int length);
    void loadSynth();
    void startPlayerLocked(int music);
    void stopPlayerLocked();

    bool deviceOpen_ = false;
    bool subsystemStarted_ = false;
    int channelsUsed_ = 0;
    std::vector<Sound> sounds_;
    std::vector<std::vector<unsigned char>> music_;

    // The synthesizer and the piece that plays; the audio thread renders them.
    std::mutex synthLock_;
    std::thread synthLoader_;
    std::string soundfont_; // to be loaded; empty when there is nothing to load
    int rate_ = 0;
    void* settings_ = nullptr; // fluid_settings_t
    void* synth_ = nullptr;    // fluid_synth_t
    void* player_ = nullptr;   // fluid_player_t of the piece that plays
    int pendingMusic_ = -1;    // asked for while the synthesizer loads
};

} // namespace kit::sdl
