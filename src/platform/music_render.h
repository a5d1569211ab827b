// Music rendered offline, without an audio device: one pass of a standard
// MIDI piece's loop through the game's synthesizer set-up (synth_setup.h),
// played as the game's music player plays it.
#pragma once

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

} // namespace kit::synth
