#include "scene_common.h"

#include "assets.h"
#include "kit.h"
#include "shared.h"

namespace {
constexpr int kClockMask = 0x7FFFFFFF;
}

int clockSince(int sinceMs) { return (kit::readClockMs() - sinceMs) & kClockMask; }

void drawFadeOverlay() {
    kit::setBlendMode(kit::BLEND_ALPHA, fadeAlpha);
    kit::drawBox(0, 0, 640, 480, kit::makeColor(0, 0, 0), 1);
    kit::setBlendMode(kit::BLEND_NONE, 0);
}

bool stepFadeIn() {
    drawFadeOverlay();
    if (fadeAlpha > 0) {
        fadeAlpha -= kFadeStep;
        return false;
    }
    return true;
}

void drawResultBanner() { kit::drawImage(0, 0, assets.crImage, 1); }

bool resultBannerOver(int finishMs) { return clockSince(finishMs) >= kResultBannerMs; }
