// The concentration game: 66 cards face down in 11 columns by 6 rows, turned
// two at a time with the left mouse button; equal values are removed after a
// one-second look. The time to clear the board is kept as the best time.
#pragma once

#include "shared.h"

constexpr int SINKEI_COLUMNS = 11;
constexpr int SINKEI_ROWS = 6;
constexpr int SINKEI_CARDS = SINKEI_COLUMNS * SINKEI_ROWS;

// The values the deal hands out, each entry once: 0..6 six times, 7..12 four times.
extern const int dealTable[SINKEI_CARDS];

struct SinkeiScene {
    int sinkeiStarted;                            // 0 while fading in, 1 from the deal on
    int dealSlotTaken[SINKEI_CARDS];              // 1 once that dealTable entry is dealt
    int cardValue[SINKEI_COLUMNS][SINKEI_ROWS];   // face cardImages[value]; -1 once removed
    int cardFaceUp[SINKEI_COLUMNS][SINKEI_ROWS];  // 1 while face up
    int pickCount;                                // cards picked this turn, 0..2
    int pickedCards[2][2];                        // (column, row) of each pick, in order
    int lastPickTime;                             // clock at the latest pick; the banner's start
    int sinkeiStartTime;                          // clock at the deal
    int sinkeiEndState;                           // 0 playing, 1 finishing, 2 result banner
};

void sinkeiFrame(Shared& shared, SinkeiScene& s);
