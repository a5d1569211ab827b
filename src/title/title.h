// The title: a banner scrolls across white, then the list of game cards,
// one per game of the list of games (game_list.h); Up/Down move it a card
// at a time, Z or Enter fades to black and hands over to the chosen game.
#pragma once

#include "shared.h"

struct TitleScene {
    int titleState;  // 0 not started, 1 banner scrolling, 2 game list
    int bannerX;     // left edge of the banner picture
    int listOffset;  // 140 shows card 0; each card is 480 further; kept from the last card's rest (-1780) to 140
    int listMotion;  // 0 resting, 1 moving on to the next card, 2 moving back
    int selectLatch; // 1 from a selection until the switch to the game
};

void titleFrame(Shared& shared, TitleScene& t);
