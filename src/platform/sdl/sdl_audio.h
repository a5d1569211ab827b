// Sound for the SDL backend: WAV effects on SDL_mixer channels, each sound
// with its own voices played in turn, and standard MIDI music rendered by
// one synthesizer (FluidSynth; on Windows the tunes' loops rendered
// beforehand, music_synth.h) on a thread of its own (the soundfont loaded
// there once the first frame is up) and handed to SDL_mixer's music hook
// through a music pipe (music_pipe.h): no frame and no device callback waits
// on the synthesizer. Music and effects are mixed in floating point and the
// sum goes through a limiter (mix_limiter.h), so the mix never clips. Without
// an audio device or a soundfont everything loads as usual and plays silently.
// Effects are made into the device's format once the first frame is up, on
// a thread of their own; one played before that is made on the spot.
#pragma once

#include "music_pipe.h"

#include <condition_variable>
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
    // Starts making the sounds loaded so far on their own thread; sounds
    // loaded from then on are made as they load.
    void makeSoundsInBackground();
    void close(); // stops and frees everything loaded
    bool deviceOpen() const { return deviceOpen_; }
    bool synthReady(); // waits for the synthesizer when it is still loading

    // An id from 0, or -1 when the bytes are no WAV sound SDL can read.
    int loadSound(std::span<const unsigned char> wav, int buffers);
    // Plays the sound from its start on its next voice, restarting that voice
    // if it still plays.
    void playSound(int sound);

    // An id from 0, or -1 when the bytes are no tune the game plays
    // (midi_check.h); `name` is the MIDI file's name ("Sound_01.mid").
    int loadMusic(const std::string& name, std::span<const unsigned char> midi);
    // Stops the piece that plays and loops this one without end; asked for
    // while the synthesizer still loads, it starts when the synthesizer is
    // ready. Neither waits on the synthesizer.
    void playMusic(int music);
    void stopMusic();

private:
    struct Sound {
        Mix_Chunk* chunk = nullptr; // null without an audio device, or before it is made
        std::vector<unsigned char> wav; // the file, until the sound is made from it
        bool making = false;            // taken by whoever makes it
        int firstChannel = 0;
        int voices = 1;
        int next = 0;
    };

    static void renderMusic(void* pipe, unsigned char* stream, int length);
    static void limitOutput(void*, unsigned char* stream, int length); // the mix's limiter
    bool musicHung(); // tells once when the synthesizer stopped answering
    // Makes the sound here, or waits while another thread makes it.
    Mix_Chunk* madeSound(std::size_t sound);
    void makeSoundLocked(std::unique_lock<std::mutex>& guard, std::size_t sound);
    void makeSounds(); // the maker's thread
    void stopMakingSounds();

    bool deviceOpen_ = false;
    bool subsystemStarted_ = false;
    int channelsUsed_ = 0;
    std::vector<Sound> sounds_; // guarded by soundLock_ while the maker runs
    std::mutex soundLock_;
    std::condition_variable soundMade_;
    std::thread soundMaker_;
    bool makeAtOnce_ = false; // the maker has started: new sounds are made as they load
    bool stopMaking_ = false;
    std::vector<std::shared_ptr<const Tune>> tunes_;

    // The synthesizer's thread and the pipe its music comes through.
    MusicPipe music_;
    std::string musicSource_; // what the synthesizer is made from; empty when there is nothing to make
    int rate_ = 0;
    bool musicHung_ = false; // the synthesizer stopped answering: no more music this run
};

} // namespace kit::sdl
