// The game's music synthesizer, set up in one place: FluidSynth with the gain
// the game's mix is levelled for, sample-driven player timing, and the
// soundfont the game chooses. The SDL backend plays through it, and the
// offline renderer (music_render.h) measures the music through it.
#pragma once

#include <fluidsynth.h>

#include <string>

namespace kit::synth {

// FluidSynth's output gain (its default, 0.2, left the music some 14 to 18 dB
// too quiet). With it and each tune's own trim (the asset generator's
// setLevel), our tunes on the General MIDI soundfont that scripts/setup
// installs loop near -17 dBFS RMS with their peaks at -2 dBFS or lower.
inline constexpr double kSynthGain = 1.6;

// Debian's General MIDI soundfonts, looked for in this order when
// SDL_SOUNDFONTS names none: the one the levels are set for, then the
// system's default.
inline constexpr const char* kSoundfontFiles[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                                                  "/usr/share/sounds/sf2/default-GM.sf2"};

// The soundfont: the first existing file of SDL_SOUNDFONTS (';'-separated),
// else of kSoundfontFiles; empty when there is none.
std::string findSoundfont();

// The game's synthesizer at sampleRate with the soundfont loaded, FluidSynth's
// log kept quiet. False (and both left null) when it cannot be made; on
// success the caller deletes the synthesizer, then the settings.
bool newGameSynth(double sampleRate, const std::string& soundfont, fluid_settings_t*& settings, fluid_synth_t*& synth);

} // namespace kit::synth
