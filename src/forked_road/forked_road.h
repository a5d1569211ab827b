// The forked-road sorting game: 300 coloured blocks enter at the top right
// and run down a track with one upper and two lower junctions; Z/X set the
// upper switch and C/V the lower ones, and each block must drop into the
// pipe of its own colour. The first wrong pipe ends the game.
#pragma once

#include "shared.h"

constexpr int WAKAREMITI_BLOCKS = 300;

struct WakaremitiScene {
    int wakaremitiStarted;    // 0 while fading in, 1 from the start of the game on
    int blocksRemaining;      // blocks not yet released
    int successCount;         // blocks of this game that reached their own pipe
    int wakaremitiEndState;   // 0 playing, 1 end event this frame, 2 result banner
    int wakaremitiBannerTime; // clock when the banner (re)started
    int upperSwitch;          // 0 sends blocks right at the upper junction, 1 left
    int lowerSwitch;          // the same for both lower junctions
    int upperFlapX = 250;     // slides between 250 and 300
    int lowerFlapX = 100;     // slides between 100 and 150; the right flap is 300 further
    int spawnWait;            // 1 while the next release waits for its interval
    int lastSpawnTime;        // clock at the latest release; a new game keeps it
    int blockMotion[WAKAREMITI_BLOCKS];      // 0 free, 1 left, 2 right, 3 up, 4 down, -1 finished
    int blockX[WAKAREMITI_BLOCKS];           // top-left corner of the block
    int blockY[WAKAREMITI_BLOCKS];
    int blockPathState[WAKAREMITI_BLOCKS];   // place on the track, 0..13
    int blockColour[WAKAREMITI_BLOCKS];      // 0..3: its image and the number of its pipe
};

void wakaremitiFrame(Shared& shared, WakaremitiScene& w);
