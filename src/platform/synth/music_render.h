// Music rendered offline, without an audio device: one pass of a standard
// MIDI piece's loop through the game's synthesizer set-up (synth_setup.h),
// played as the game's music player plays it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace kit::synth {

// The piece looping on a new synthesizer at sampleRate on the given
// soundfont, from its start up to the moment the player starts it over (its
// end of track), as interleaved stereo samples at full scale 1.0, not
// clipped, so that a peak above full scale shows. Empty when the synthesizer
// cannot be made (no soundfont, say) or the bytes are no MIDI piece it plays;
// a loop longer than maxSeconds is cut there. A new synthesizer each time, so
// nothing of an earlier piece rings on and the result is always the same.
std::vector<float> renderLoop(std::span<const unsigned char> midi, double sampleRate, const std::string& soundfont,
                              double maxSeconds = 600);

// One pass as renderLoop gives it, and what the synthesizer still sounds
// after the end of track (releases, reverb) up to tailSeconds, both as
// interleaved stereo. Both empty where renderLoop is.
struct PassAndTail {
    std::vector<float> pass;
    std::vector<float> tail;
};
PassAndTail renderPassAndTail(std::span<const unsigned char> midi, double sampleRate, const std::string& soundfont,
                              double tailSeconds, double maxSeconds = 600);

// A loop that plays on without a seam: `tail` (interleaved stereo, what rang
// on after the pass) added into the start of `pass` (interleaved stereo); a
// tail longer than the pass goes round again from the start. The result is
// exactly as long as the pass; an empty pass stays empty.
std::vector<float> foldTail(std::vector<float> pass, std::span<const float> tail);

// The two together: the piece as a loop that starts over with what its end
// leaves ringing. Empty where renderLoop is.
std::vector<float> renderSeamlessLoop(std::span<const unsigned char> midi, double sampleRate,
                                      const std::string& soundfont, double tailSeconds, double maxSeconds = 600);

} // namespace kit::synth
