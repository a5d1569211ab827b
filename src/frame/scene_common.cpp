/*
 * Steps the fades and the finish phase one frame at a time, on state the caller owns. With
 * startFinish called before finishBannerOver, the banner is drawn from the frame of the end event
 * on.
 */
#include "scene_common.h"

#include "clock31.h"
#include "kit.h"

namespace {
constexpr int kOpaque = 255;
}

int clockSince(int sinceMs) { return kit::clockDifference(kit::readClockMs(), sinceMs); }

void drawFadeOverlay(const Shared& shared) {
    kit::setBlendMode(kit::BLEND_ALPHA, shared.fadeAlpha);
    kit::drawBox(0, 0, 640, 480, kit::makeColor(0, 0, 0), 1);
    // Ends the blending, which would otherwise carry over to later drawing.
    kit::setBlendMode(kit::BLEND_NONE, 0);
}

bool stepFadeIn(Shared& shared) {
    drawFadeOverlay(shared);
    // The overlay is drawn before the change: from 255 it is drawn 52 times, and the last, at 0,
    // returns true.
    if (shared.fadeAlpha > 0) {
        shared.fadeAlpha -= kFadeStep;
        return false;
    }
    return true;
}

bool stepFadeOut(Shared& shared) {
    drawFadeOverlay(shared);
    if (shared.fadeAlpha < kOpaque) {
        shared.fadeAlpha += kFadeStep;
        return false;
    }
    return true;
}

bool startFinish(int& finishPhase, int& finishMs) {
    if (finishPhase != 1) return false;
    finishMs = kit::readClockMs();
    finishPhase = 2;
    return true;
}

bool finishBannerOver(const Shared& shared, int finishPhase, int finishMs) {
    if (finishPhase != 2) return false;
    kit::drawImage(0, 0, shared.assets.crImage, 1);
    return clockSince(finishMs) >= kResultBannerMs;
}

void leaveForTitle(Shared& shared, int& scenePhase) {
    shared.SceneId = SCENE_TITLE;
    scenePhase = 0;
}

void leaveForTitle(Shared& shared, int& scenePhase, int& finishPhase) {
    finishPhase = 0;
    leaveForTitle(shared, scenePhase);
}
