// Sound in the web build, through the page's Web Audio graph: WAV effects
// read here into float samples and handed to the page as AudioBuffers, each
// sound played on its own voices in turn as the desktop does; music as the
// page's Ogg Opus loops of the tunes (music/loops.json), chosen by the MIDI
// file's name. The page's mix goes through the desktop's limiter curve.
// Nothing sounds before the page's first key or click (the browser's rule);
// what is asked for before then is dropped, except the music, which starts
// then.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kit::web {

// A WAV file's sound as float samples, channel after channel (planar).
struct WavSound {
    int channels = 0, rate = 0, frames = 0;
    std::vector<float> samples;
};

// PCM (8, 16, 24 or 32 bits) or 32-bit float WAV bytes to samples; false
// for anything else, or for a file whose chunks run past its end.
bool readWav(std::span<const unsigned char> bytes, WavSound& out);

class WebAudio {
public:
    // An id from 0, or -1 when the bytes are no WAV sound that can be read.
    int loadSound(std::span<const unsigned char> wav, int buffers);
    void playSound(int sound);
    // The tune of the MIDI file named `name` ("Sound_01.mid", checked by the
    // caller), played from its loop of that name: an id from 0.
    int loadMusic(const std::string& name);
    void playMusic(int music);
    void stopMusic();
    void close(); // stops everything and forgets what was loaded

private:
    struct Sound {
        int pageId = -1;
        int voices = 1;
        int next = 0;
    };
    std::vector<Sound> sounds_;
    std::vector<int> tunes_; // the page's ids
};

} // namespace kit::web
