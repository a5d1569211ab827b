#include "music_synth.h"

#include "report.h"

namespace kit::sdl {

// This build has no MIDI synthesizer: the game plays without music.
std::string findMusicSource() {
    reportProblem("music", "this build has no music synthesizer: playing without music");
    return {};
}

std::unique_ptr<MusicSynth> makeMusicSynth(int, const std::string&) { return nullptr; }

} // namespace kit::sdl
