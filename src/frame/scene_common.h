// The phases every scene shares: the fade-in from the title's black, the
// title's fade-out, the finish phase with its result banner and 3000 ms, and
// leaving for the title. Each scene calls them at its own points, so what it
// draws under and over the overlay and the banner stays in its own frame
// function.
#pragma once

#include "shared.h"

constexpr int kFadeStep = 5;            // fadeAlpha changes by this much per frame
constexpr int kResultBannerMs = 3000;   // how long the result banner stays

// Milliseconds from the clock stamp sinceMs to now, across the clock's wrap.
int clockSince(int sinceMs);

// The black overlay at the opacity fadeAlpha, over everything drawn so far.
void drawFadeOverlay(const Shared& shared);

// One frame of a game's fade-in: draws the overlay, then lowers fadeAlpha
// while it is above 0. True in the frame the fade ends (the overlay was drawn
// at 0 or less): the scene then starts its game and plays in the same frame.
bool stepFadeIn(Shared& shared);

// One frame of the title's fade-out: draws the overlay, then raises fadeAlpha
// while it is below 255. True in the frame the overlay was drawn opaque.
bool stepFadeOut(Shared& shared);

// The finish phase (finishPhase 0 running, 1 end event this frame, 2 result
// banner). In the frame of an end event it stamps finishMs with the clock and
// moves on to the banner: true in that frame, when a scene updates its record.
bool startFinish(int& finishPhase, int& finishMs);

// While the banner shows (finishPhase 2): draws it over the scene's picture.
// True in the first frame in which it has shown for 3000 ms.
bool finishBannerOver(const Shared& shared, int finishPhase, int finishMs);

// Back to the title from the next frame on; the scene starts afresh on its
// next visit (scenePhase 0).
void leaveForTitle(Shared& shared, int& scenePhase);
// The same, also ending the finish phase.
void leaveForTitle(Shared& shared, int& scenePhase, int& finishPhase);
