#include "frame_loop.h"

#include "assets.h"
#include "kit.h"
#include "meiro.h"
#include "save_data.h"
#include "shared.h"
#include "sinkei.h"
#include "title.h"
#include "wakaremiti.h"

namespace {

// A game whose scene is not built yet: its frame shows nothing.
void emptyScene() {}

constexpr int kFramePeriodMs = 30;
const char* const kCaption = "ミルテカ　バージョン：１．４";
constexpr int kIconResource = 101;

// One frame; false when the loop must end.
bool runFrame() {
    if (kit::clearScreen() != 0) return false;
    updateKeyHold();
    if (keyHold[KEY_ESC] != 0) return false; // nothing is drawn, presented or saved
    frameStartMs = kit::readClockMs();
    kit::readMousePosition(&mouseX, &mouseY);
    int scene = SceneId;
    if (scene >= 0 && scene < 6) sceneTable[scene]();
    kit::presentScreen();
    kit::waitFrameEnd(frameStartMs, kFramePeriodMs);
    return true;
}

} // namespace

const SceneFunction sceneTable[6] = {titleFrame, sinkeiFrame, wakaremitiFrame, meiroFrame, emptyScene, emptyScene};

int runProgram() {
    kit::chooseWindowMode(1);
    kit::setWindowCaption(kCaption);
    kit::setLogFile(0);
    kit::setWindowIcon(kIconResource);
    if (kit::startKit() == -1) return -1;
    if (kit::useBackBufferAsDrawTarget() != 0) return -1;
    kit::setArchiveExtension("pack");
    loadAssets();
    readSaveData();

    if (kit::processMessages() == 0) {
        while (runFrame() && kit::processMessages() == 0) {
        }
    }
    kit::shutdownKit();
    return 0;
}
