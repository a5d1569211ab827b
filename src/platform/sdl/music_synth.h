// The synthesizer the desktop's music plays through (music_pipe.h's
// MusicSynth): what it is made from, found as the sound opens, and making it
// on the music thread. On Linux FluidSynth with a General MIDI soundfont
// (fluid_music.cpp); Windows has its own (silent_music.cpp).
#pragma once

#include "music_pipe.h"

#include <memory>
#include <string>

namespace kit::sdl {

// What the synthesizer is made from (the soundfont's file); "" when there is
// nothing usable, told in one line: the game then plays without music.
std::string findMusicSource();

// The synthesizer for a device of `rate` frames a second, made from
// `source`; null when it cannot be made (told in one line).
std::unique_ptr<MusicSynth> makeMusicSynth(int rate, const std::string& source);

} // namespace kit::sdl
