// miruteka-levels [GAME_FOLDER]: the table of levels of the game's music and
// sound effects, each tune rendered once through the game's synthesizer set-up
// as the game plays it, each effect read from its file. GAME_FOLDER (the
// working directory when not given) holds the asset folders or their archives.
#include "levels.h"
#include "synth_setup.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string db(double v) {
    if (std::isinf(v)) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: %s [GAME_FOLDER]\n", argc > 0 ? argv[0] : "miruteka-levels");
        return 2;
    }
    const std::string folder = argc == 2 ? argv[1] : ".";
    const std::string soundfont = kit::synth::findSoundfont();
    std::printf("music through %s at gain %.2f, 44100 Hz; levels in dBFS\n\n",
                soundfont.empty() ? "(no soundfont)" : soundfont.c_str(), kit::synth::kSynthGain);
    std::printf("%-30s %-6s %8s %8s %8s %8s\n", "file", "kind", "seconds", "RMS", "400 ms", "peak");
    int measured = 0;
    const std::vector<levels::Row> rows = levels::measureGameFolder(folder, soundfont);
    for (const levels::Row& row : rows) {
        const char* kind = row.music ? "music" : "effect";
        if (!row.measured) {
            std::printf("%-30s %-6s %s\n", row.path.c_str(), kind, row.present ? "cannot be measured" : "missing");
            continue;
        }
        ++measured;
        const levels::Level& l = row.level;
        std::printf("%-30s %-6s %8.1f %8s %8s %8s\n", row.path.c_str(), kind, l.seconds, db(l.rmsDb).c_str(),
                    db(l.loudestDb).c_str(), db(l.peakDb).c_str());
    }
    std::printf("\n400 ms: the RMS of the loudest 400 ms\n");
    const double music = levels::loudestPeak(rows, true), effect = levels::loudestPeak(rows, false);
    if (music > 0 && effect > 0)
        std::printf("the loudest effect over the loudest music peak: %s dBFS\n", db(levels::toDbfs(music + effect)).c_str());
    return measured > 0 ? 0 : 1;
}
