#include "music_synth.h"

#include "loop_music.h"
#include "plain_file.h"
#include "report.h"
#include "user_paths.h"

namespace kit::sdl {

// No MIDI synthesizer here: the tunes play as the loops rendered from them
// beforehand, from music/ beside the program (the zip's folder) or in its
// installed data folder (data/music/).
std::string findMusicSource() {
    const std::string program = programFolder();
    if (!program.empty()) {
        for (const char* folder : {"/music", "/data/music"}) {
            std::string bytes, why;
            if (readRegularFileStart(program + folder + "/loops.json", 1, bytes, why)) return program + folder;
        }
    }
    reportProblem("music list", "no music loops (music/loops.json) beside the program: playing without music");
    return {};
}

std::unique_ptr<MusicSynth> makeMusicSynth(int rate, const std::string& source) { return LoopMusic::make(rate, source); }

} // namespace kit::sdl
