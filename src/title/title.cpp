#include "title.h"

#include "kit.h"
#include "scene_common.h"

namespace {

constexpr int kBannerWidth = 1040;
constexpr int kBannerStep = 30;
constexpr int kCardCount = kGameCount; // a card per game, in the order of kGames
constexpr int kCardPitch = 480;
constexpr int kFirstRest = 140;                                   // card 0 at rest
constexpr int kLastRest = kFirstRest - kCardPitch * (kCardCount - 1); // the last card at rest: -1780 for five
constexpr int kListStep = 10;

void fillWhite() { kit::drawBox(0, 0, 640, 480, kit::makeColor(255, 255, 255), 1); }

bool atRest(int offset) { return (offset - kFirstRest) % kCardPitch == 0; }

void scrollBanner(const Shared& shared, TitleScene& t) {
    fillWhite();
    if (t.bannerX < -kBannerWidth) {
        kit::playMusic(shared.assets.sound01Music);
        t.titleState = 2;
        t.listOffset = kFirstRest; // the banner is not drawn in this frame
    } else {
        t.bannerX -= kBannerStep;
        kit::drawImage(t.bannerX, 0, shared.assets.hanImage, 1);
    }
}

void drawCards(const Shared& shared, const TitleScene& t) {
    fillWhite();
    for (int k = 0; k < kCardCount; ++k) {
        kit::drawImage(50, kCardPitch * k + t.listOffset, shared.assets.screenImages[k], 0);
        kit::drawImage(300, kCardPitch * k + t.listOffset - 140, shared.assets.setumeiImages[k], 1);
    }
}

// Up and Down start a move only while the list rests; Down is tested first.
void readListKeys(const Shared& shared, TitleScene& t) {
    int m = t.listMotion;
    if (shared.justPressed(KEY_DOWN) && m == 0) {
        m = 1;
        t.listOffset -= kListStep;
    }
    if (shared.justPressed(KEY_UP) && m == 0) {
        m = 2;
        t.listOffset += kListStep;
    }
    t.listMotion = m;
}

void clampAndMoveList(TitleScene& t) {
    if (t.listOffset >= kFirstRest) t.listOffset = kFirstRest;
    if (t.listOffset <= kLastRest) t.listOffset = kLastRest;
    if (t.listMotion == 1 && !atRest(t.listOffset)) t.listOffset -= kListStep;
    if (t.listMotion == 2 && !atRest(t.listOffset)) t.listOffset += kListStep;
    if (atRest(t.listOffset)) t.listMotion = 0;
}

// Selection and fade-out, only while the list rests exactly on card k.
void selectCard(Shared& shared, TitleScene& t, int k) {
    if (shared.justPressed(KEY_Z) || shared.justPressed(KEY_ENTER)) {
        t.selectLatch = 1;
        shared.fadeAlpha = 0;
    } else if (t.selectLatch != 1) {
        return;
    }
    if (!stepFadeOut(shared)) return; // fadeAlpha stays at 255: the game fades in from full black
    shared.SceneId = kGames[k].id;
    t.selectLatch = 0;
    t.titleState = 0;
    kit::stopMusic(shared.assets.sound01Music);
}

} // namespace

void titleFrame(Shared& shared, TitleScene& t) {
    if (t.titleState == 0) {
        t.bannerX = 640;
        t.titleState = 1;
    }
    if (t.titleState == 1) scrollBanner(shared, t);
    if (t.titleState != 2) return;

    drawCards(shared, t);
    readListKeys(shared, t);
    clampAndMoveList(t);
    for (int k = 0; k < kCardCount; ++k)
        if (t.listOffset == kFirstRest - kCardPitch * k) selectCard(shared, t, k);
}
