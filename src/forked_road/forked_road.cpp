#include "forked_road.h"

#include "kit.h"
#include "save_data.h"
#include "scene_common.h"

namespace {

enum Motion { FREE = 0, LEFT = 1, RIGHT = 2, UP = 3, DOWN = 4, FINISHED = -1 };

constexpr int kFlapTile = 4;   // blockImages[4]
constexpr int kBlockStep = 5;  // pixels per frame
constexpr int kFlapStep = 10;
constexpr int kExitY = 480;
constexpr int kEntryX = 640;
constexpr int kEntryY = 50;

// The track: where each path state turns (the block's top-left corner exactly
// on `at`, along x or y) and what it turns into. At a junction the switch
// chooses: 0 the right-hand entry, 1 the left-hand one.
enum Junction { NONE, UPPER, LOWER };
struct Turn {
    bool alongX;
    int at;
    Junction junction;
    int state, motion;          // without a junction, or with the switch at 0
    int leftState, leftMotion;  // with the switch at 1
};
constexpr Turn kTrack[10] = {
    {true, 250, NONE, 1, DOWN, 0, 0},        // 0: in along y = 50
    {false, 150, UPPER, 2, RIGHT, 3, LEFT},  // 1: the upper junction
    {true, 400, NONE, 4, DOWN, 0, 0},        // 2
    {true, 100, NONE, 5, DOWN, 0, 0},        // 3
    {false, 300, LOWER, 6, RIGHT, 7, LEFT},  // 4: the right lower junction
    {false, 300, LOWER, 8, RIGHT, 9, LEFT},  // 5: the left lower junction
    {true, 450, NONE, 13, DOWN, 0, 0},       // 6: to pipe 3
    {true, 350, NONE, 12, DOWN, 0, 0},       // 7: to pipe 2
    {true, 150, NONE, 11, DOWN, 0, 0},       // 8: to pipe 1
    {true, 50, NONE, 10, DOWN, 0, 0},        // 9: to pipe 0
};
constexpr int kFirstExitState = 10; // states 10..13 drop into pipe state - 10

constexpr int kPipeX[4] = {25, 125, 325, 425};
constexpr int kPipeY = 380;

// The pace of releases: the fewer blocks remain, the shorter the wait.
int releaseIntervalMs(int remaining) {
    if (remaining >= 286) return 8000;
    if (remaining >= 276) return 7000;
    if (remaining >= 251) return 5000;
    if (remaining >= 201) return 4000;
    if (remaining >= 151) return 3000;
    if (remaining >= 101) return 1500;
    return 1000;
}

void drawTexts(const Shared& shared, const WakaremitiScene& w) {
    int color = kit::makeColor(0, 200, 0);
    kit::drawText(10, 10, color, "残り　　　　：%d個", w.blocksRemaining);
    kit::drawText(10, 30, color, "成功した数　：%d個", w.successCount);
    kit::drawText(10, 50, color, "最高記録　　：%d個", shared.saveData.bestWakaremiti);
}

// A flap is drawn where it is, then slides one step towards its switch's side.
void slideFlap(int& flapX, int switchValue, int rightEnd) {
    if (switchValue == 0 && flapX > rightEnd) flapX -= kFlapStep;
    if (switchValue == 1 && flapX < rightEnd + 50) flapX += kFlapStep;
}

void drawAndSlideFlaps(const Shared& shared, WakaremitiScene& w) {
    kit::drawImage(w.upperFlapX, 150, shared.assets.blockImages[kFlapTile], 1);
    slideFlap(w.upperFlapX, w.upperSwitch, 250);
    kit::drawImage(w.lowerFlapX, 300, shared.assets.blockImages[kFlapTile], 1);
    kit::drawImage(w.lowerFlapX + 300, 300, shared.assets.blockImages[kFlapTile], 1);
    slideFlap(w.lowerFlapX, w.lowerSwitch, 100);
}

// In every frame, fade-in and banner included; X after Z and V after C, so
// both keys of a pair in one frame leave the switch at 1.
void readSwitchKeys(const Shared& shared, WakaremitiScene& w) {
    if (shared.justPressed(KEY_Z)) w.upperSwitch = 0;
    if (shared.justPressed(KEY_X)) w.upperSwitch = 1;
    if (shared.justPressed(KEY_C)) w.lowerSwitch = 0;
    if (shared.justPressed(KEY_V)) w.lowerSwitch = 1;
}

// lastSpawnTime is left as it is on purpose: the first block of a later game
// waits for the full interval after the last release of the game before.
void startGame(const Shared& shared, WakaremitiScene& w) {
    w.successCount = 0;
    w.wakaremitiEndState = 0;
    w.wakaremitiStarted = 1;
    w.blocksRemaining = WAKAREMITI_BLOCKS;
    w.spawnWait = 1;
    for (int& motion : w.blockMotion) motion = FREE;
    kit::playMusic(shared.assets.sound03Music);
}

void releaseBlock(WakaremitiScene& w) {
    if (w.spawnWait != 0) return;
    for (int i = 0; i < WAKAREMITI_BLOCKS; ++i) {
        if (w.blockMotion[i] != FREE) continue;
        w.lastSpawnTime = kit::readClockMs();
        w.blocksRemaining -= 1;
        w.blockMotion[i] = LEFT;
        w.blockX[i] = kEntryX;
        w.blockY[i] = kEntryY;
        w.blockPathState[i] = 0;
        w.blockColour[i] = kit::randomInt(3);
        w.spawnWait = 1;
        return;
    }
}

// The switch is read when the block reaches the junction, not before.
void turnAtTrackPoints(WakaremitiScene& w, int i) {
    for (int state = 0; state < kFirstExitState; ++state) {
        const Turn& t = kTrack[state];
        int position = t.alongX ? w.blockX[i] : w.blockY[i];
        if (w.blockPathState[i] != state || position != t.at) continue;
        int switchValue = t.junction == UPPER ? w.upperSwitch : t.junction == LOWER ? w.lowerSwitch : 0;
        w.blockPathState[i] = switchValue == 0 ? t.state : t.leftState;
        w.blockMotion[i] = switchValue == 0 ? t.motion : t.leftMotion;
    }
}

// A block at the bottom drops into the pipe under its column; the pipe of
// another colour is an end event even during the banner, restarting it.
void exitIntoPipe(const Shared& shared, WakaremitiScene& w, int i) {
    if (w.blockY[i] < kExitY) return;
    if (w.blockColour[i] == w.blockPathState[i] - kFirstExitState) {
        kit::playSound(shared.assets.kouka01Sound);
        w.successCount += 1;
        if (w.successCount == WAKAREMITI_BLOCKS) w.wakaremitiEndState = 1;
    } else {
        kit::playSound(shared.assets.kouka02Sound);
        w.wakaremitiEndState = 1;
    }
    w.blockY[i] = 0;
    w.blockMotion[i] = FINISHED;
}

// A block moves once before it is drawn: a new one first shows at x = 635.
void moveBlocks(const Shared& shared, WakaremitiScene& w) {
    for (int i = 0; i < WAKAREMITI_BLOCKS; ++i) {
        int motion = w.blockMotion[i];
        if (motion == LEFT) w.blockX[i] -= kBlockStep;
        if (motion == RIGHT) w.blockX[i] += kBlockStep;
        if (motion == UP) w.blockY[i] -= kBlockStep;
        if (motion == DOWN) w.blockY[i] += kBlockStep;
        if (motion > 0) kit::drawImage(w.blockX[i], w.blockY[i], shared.assets.blockImages[w.blockColour[i]], 1);
        turnAtTrackPoints(w, i);
        exitIntoPipe(shared, w, i);
    }
}

void paceReleases(WakaremitiScene& w) {
    if (w.spawnWait == 1 && w.blocksRemaining > 0 &&
        clockSince(w.lastSpawnTime) >= releaseIntervalMs(w.blocksRemaining))
        w.spawnWait = 0;
}

// Pipes lie over the fade overlay and under the banner.
void drawPipes(const Shared& shared) {
    for (int k = 0; k < 4; ++k) kit::drawImage(kPipeX[k], kPipeY, shared.assets.dokanImages[k], 1);
}

// The game runs on under the banner: every new end event takes a new banner
// time and compares the count again.
void finish(Shared& shared, WakaremitiScene& w) {
    if (startFinish(w.wakaremitiEndState, w.wakaremitiBannerTime) && shared.saveData.bestWakaremiti < w.successCount)
        shared.saveData.bestWakaremiti = w.successCount;
    if (finishBannerOver(shared, w.wakaremitiEndState, w.wakaremitiBannerTime)) {
        writeSaveData(shared);
        leaveForTitle(shared, w.wakaremitiStarted, w.wakaremitiEndState);
    }
}

} // namespace

void wakaremitiFrame(Shared& shared, WakaremitiScene& w) {
    kit::drawImage(0, 0, shared.assets.wakaremitiBackImage, 0);
    drawTexts(shared, w);
    drawAndSlideFlaps(shared, w);
    readSwitchKeys(shared, w);
    if (w.wakaremitiStarted == 0 && stepFadeIn(shared)) startGame(shared, w);
    if (w.wakaremitiStarted == 1) {
        releaseBlock(w);
        moveBlocks(shared, w);
        paceReleases(w);
    }
    drawPipes(shared);
    finish(shared, w);
    // Space leaves in every phase, the fade-in included.
    if (shared.justPressed(KEY_SPACE)) leaveForTitle(shared, w.wakaremitiStarted, w.wakaremitiEndState);
}
