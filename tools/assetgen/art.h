// The generator's parts: each writes its own group of game files, and the
// pieces that the title pictures reuse (a card, a block, a pipe, the road).
#pragma once

#include "draw.h"
#include "game_list.h"
#include "output.h"

namespace assetgen {

void makeCardArt(Output& out);   // image\c01.png … s13.png, ura1 … ura8, sinkei\back_01.jpg
void makeRoadArt(Output& out);   // image\wakaremiti\back.jpg, block.png, dokan.png
void makeMazeArt(Output& out);   // image\meiro\kabe.mqo, ten.mqo and their textures
void makeTitleArt(Output& out);  // image\title\*, icon.png
void makeTrainArt(Output& out);  // dat\senro.mqo, eki.mqo, kiri.mqo, ekimei.png, image\densya\*
void makePusherArt(Output& out); // dat\p_*.mqo, their textures, p_sukoa3.png
// The program's icon at every size of the desktop's icon theme:
// NxN\apps\miruteka.png.
inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};
void makeIcons(Output& out);
void makeMusic(Output& out);     // image\sounds\Sound_01.mid … Sound_06.mid
void makeSounds(Output& out);    // image\sounds\Kouka_01.wav … Kouka_11.wav

// Card pieces, drawn at (x, y) in a 50 × 70 box (scale with cairo_scale).
// suit 0 clubs, 1 diamonds, 2 hearts, 3 spades; rank 1 … 13.
void drawCardFace(cairo_t* cr, double x, double y, int suit, int rank);
void drawCardBack(cairo_t* cr, double x, double y, int design);

// Forked-road pieces in window pixels: the whole board of the background,
// one 50 × 50 block of colour 0..3, the switch flap, one 100 × 100 pipe.
void drawRoadBoard(cairo_t* cr, bool withScoreboard);
void drawBlock(cairo_t* cr, double x, double y, int colour);
void drawFlap(cairo_t* cr, double x, double y);
void drawPipe(cairo_t* cr, double x, double y, int colour);
Rgb blockColour(int colour);
Rgb blockDeepColour(int colour);

// The games' round emblems (by card: 0 concentration … 4 medal pusher) and colours.
void drawGameIcon(cairo_t* cr, int game, double cx, double cy, double radius);
Rgb gameColour(int game);
Rgb gameDeepColour(int game);

// The title list's pictures of the games, by card, 240 × 320.
Bytes gameScreen(int game);

// Maze textures, drawn to fill the canvas; shared by the models and the title picture.
void drawWallTexture(Canvas& canvas);
void drawFloorTexture(Canvas& canvas);

} // namespace assetgen
