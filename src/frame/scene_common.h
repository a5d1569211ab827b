// What the game scenes share: the fade-in from the title's black, the result
// banner and its 3000 ms, and time measured on the millisecond clock. Each
// scene calls these at its own points, so what it draws under and over the
// overlay and the banner stays in its own frame function.
#pragma once

constexpr int kFadeStep = 5;            // fadeAlpha falls by this much per frame
constexpr int kResultBannerMs = 3000;   // how long the result banner stays

// Milliseconds from the stamp sinceMs to now, across the 31-bit clock's wrap.
int clockSince(int sinceMs);

// The black overlay at the opacity fadeAlpha, over everything drawn so far.
void drawFadeOverlay();

// One frame of the fade-in: draws the overlay, then lowers fadeAlpha while it
// is above 0. True in the frame the fade ends (the overlay was drawn at 0 or
// less): the scene then starts its game and plays in the same frame.
bool stepFadeIn();

// The result banner over the scene's picture.
void drawResultBanner();

// True once the banner started at finishMs has shown for 3000 ms.
bool resultBannerOver(int finishMs);
