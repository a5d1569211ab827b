#include "concentration.h"

#include "kit.h"
#include "save_data.h"
#include "scene_common.h"

const int dealTable[SINKEI_CARDS] = {
    0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5,  5,  5,  5,  6,  6,  6,  6,  7, 7, 7, 7, 8,
    8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
};

namespace {

constexpr int kCardBack = 52;     // cardImages[52]: "ura1"
constexpr int kLookMs = 1000;     // a turned pair stays face up this long
constexpr int kRemoved = -1;

int cardLeft(int col) { return 55 * col + 5; }
int cardTop(int row) { return 75 * row + 5; }

// Both bounds inclusive, so neighbouring cards share their border line; the
// board order then gives the earlier card the first pick.
bool mouseOnCard(const Shared& shared, int col, int row) {
    return shared.mouseX >= cardLeft(col) && shared.mouseX <= cardLeft(col) + 55 && shared.mouseY >= cardTop(row) &&
           shared.mouseY <= cardTop(row) + 75;
}

void drawCard(int col, int row, int image) { kit::drawImage(cardLeft(col), cardTop(row), image, 1); }

// A shuffle by rejection: every position draws entries of dealTable until it
// finds one not dealt yet.
void deal(SinkeiScene& s) {
    for (int& taken : s.dealSlotTaken) taken = 0;
    s.pickCount = 0;
    s.sinkeiEndState = 0;
    for (int col = 0; col < SINKEI_COLUMNS; ++col)
        for (int row = 0; row < SINKEI_ROWS; ++row) {
            int k;
            do {
                int i = kit::randomInt(10);
                int j = kit::randomInt(5);
                k = 6 * i + j;
            } while (s.dealSlotTaken[k] != 0);
            s.dealSlotTaken[k] = 1;
            s.cardValue[col][row] = dealTable[k];
            s.cardFaceUp[col][row] = 0;
        }
}

// Fade-in under the black overlay; true once the fade has ended and the game has started.
bool fadeIn(Shared& shared, SinkeiScene& s) {
    for (int col = 0; col < SINKEI_COLUMNS; ++col)
        for (int row = 0; row < SINKEI_ROWS; ++row) drawCard(col, row, shared.assets.cardImages[kCardBack]);
    if (!stepFadeIn(shared)) return false;
    deal(s);
    s.sinkeiStarted = 1;
    s.sinkeiStartTime = kit::readClockMs();
    kit::playMusic(shared.assets.sound02Music);
    return true;
}

// Each card is drawn before it is picked, so a card shows its face from the
// frame after the pick. The button counts while held: dragging over the
// board picks every face-down card passed, up to two per turn.
void drawBoardAndPick(const Shared& shared, SinkeiScene& s) {
    bool leftHeld = (kit::readMouseButtons() & 1) != 0;
    for (int col = 0; col < SINKEI_COLUMNS; ++col)
        for (int row = 0; row < SINKEI_ROWS; ++row) {
            int value = s.cardValue[col][row];
            if (value == kRemoved) continue;
            if (s.cardFaceUp[col][row] == 0) drawCard(col, row, shared.assets.cardImages[kCardBack]);
            else drawCard(col, row, shared.assets.cardImages[value]);
            if (leftHeld && mouseOnCard(shared, col, row) && s.pickCount <= 1 && s.cardFaceUp[col][row] == 0) {
                s.pickedCards[s.pickCount][0] = col;
                s.pickedCards[s.pickCount][1] = row;
                s.cardFaceUp[col][row] = 1;
                s.pickCount += 1;
                s.lastPickTime = kit::readClockMs();
            }
        }
}

// A matching pair is removed; a mismatch turns every card face down.
void resolvePair(SinkeiScene& s) {
    if (s.pickCount != 2 || clockSince(s.lastPickTime) < kLookMs) return;
    int& first = s.cardValue[s.pickedCards[0][0]][s.pickedCards[0][1]];
    int& second = s.cardValue[s.pickedCards[1][0]][s.pickedCards[1][1]];
    if (first == second) {
        first = kRemoved;
        second = kRemoved;
    } else {
        for (auto& column : s.cardFaceUp)
            for (int& faceUp : column) faceUp = 0;
    }
    s.pickCount = 0;
}

int elapsedSeconds(const SinkeiScene& s) { return clockSince(s.sinkeiStartTime) / 1000; }

void drawTimeLine(const Shared& shared, const SinkeiScene& s) {
    int color = kit::makeColor(0, 0, 150);
    if (shared.saveData.bestSinkeiSeconds != 0)
        kit::drawText(100, 460, color, "ベストタイム：%d秒　現在経過時間：%d秒", shared.saveData.bestSinkeiSeconds,
                      elapsedSeconds(s));
    else
        kit::drawText(100, 460, color, "ベストタイム：記録なし　現在経過時間：%d秒", elapsedSeconds(s));
}

bool boardCleared(const SinkeiScene& s) {
    for (const auto& column : s.cardValue)
        for (int value : column)
            if (value != kRemoved) return false;
    return true;
}

// The best time is taken in the finishing frame.
void keepBestTime(Shared& shared, const SinkeiScene& s) {
    int best = shared.saveData.bestSinkeiSeconds;
    if (best > elapsedSeconds(s) || best == 0) shared.saveData.bestSinkeiSeconds = elapsedSeconds(s);
}

// The end: the banner's time is taken into lastPickTime, the stamp of the
// last pick; after its 3000 ms the record is saved and the title returns.
void finish(Shared& shared, SinkeiScene& s) {
    if (s.sinkeiEndState == 0 && boardCleared(s)) s.sinkeiEndState = 1;
    if (startFinish(s.sinkeiEndState, s.lastPickTime)) keepBestTime(shared, s);
    if (finishBannerOver(shared, s.sinkeiEndState, s.lastPickTime)) {
        writeSaveData(shared);
        leaveForTitle(shared, s.sinkeiStarted, s.sinkeiEndState);
    }
}

} // namespace

void sinkeiFrame(Shared& shared, SinkeiScene& s) {
    kit::drawImage(0, 0, shared.assets.sinkeiBackImage, 1);
    if (s.sinkeiStarted == 0 && !fadeIn(shared, s)) return;

    drawBoardAndPick(shared, s);
    resolvePair(s);
    // Space leaves only in play (not while fading in) and keeps sinkeiEndState:
    // the next deal resets it. The rest of the frame is still drawn.
    if (shared.justPressed(KEY_SPACE)) leaveForTitle(shared, s.sinkeiStarted);
    // The time line comes before the end check on purpose: in the frame the
    // last pair goes it still shows the old best, the new one from the next.
    drawTimeLine(shared, s);
    finish(shared, s);
}
