// The synthesizer the desktop's music plays through (music_pipe.h's
// MusicSynth): what it is made from, found as the sound opens, and making it
// on the music thread. On Linux FluidSynth with a General MIDI soundfont
// (fluid_music.cpp); on Windows the loops rendered from the tunes beforehand
// (opus_music.cpp, loop_music.h).
#pragma once

#include "music_pipe.h"

#include <memory>
#include <string>

namespace kit::sdl {

// What the synthesizer is made from (the soundfont's file; on Windows the
// loops' folder); "" when there is
// nothing usable, told in one line: the game then plays without music.
std::string findMusicSource();

// The synthesizer for a device of `rate` frames a second, made from
// `source`; null when it cannot be made (told in one line).
std::unique_ptr<MusicSynth> makeMusicSynth(int rate, const std::string& source);

} // namespace kit::sdl
