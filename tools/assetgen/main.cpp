// miruteka-assetgen OUTDIR: draws, models and composes the game's own
// pictures, models, music and sound effects into a game folder. The output
// depends on nothing but this program (and the installed fonts): no clock,
// no unseeded randomness, no time stamps, so every run writes the same bytes.
#include "art.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argc > 0 ? argv[0] : "miruteka-assetgen");
        return 2;
    }
    try {
        assetgen::Output out(argv[1]);
        assetgen::makeTitleArt(out);
        assetgen::makeCardArt(out);
        assetgen::makeRoadArt(out);
        assetgen::makeMazeArt(out);
        assetgen::makeTrainArt(out);
        assetgen::makePusherArt(out);
        assetgen::makeMusic(out);
        assetgen::makeSounds(out);
        out.makeFolder("dat");
        std::printf("miruteka-assetgen: %d files in %s\n", out.filesWritten(), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "miruteka-assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
