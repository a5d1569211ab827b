/*
 * Starts the kit, loads what the game needs and then runs it one frame per step(). A start() that
 * returns 0 must come first: it alone sets running_, without which step() does nothing.
 * runProgram() is the plain loop over the two.
 */
#include "program.h"

#include "game_state.h"
#include "kit.h"
#include "save_data.h"
#include "scene_table.h"

namespace {

const char* const kCaption = "ミルテカ　バージョン：１．４";
constexpr int kIconResource = 101;

} // namespace

int ProgramLoop::start(GameState& game) {
    kit::chooseWindowMode(1);
    kit::setWindowCaption(kCaption);
    kit::setLogFile(0);
    kit::setWindowIcon(kIconResource);
    if (kit::startKit() == -1) return -1;
    if (kit::useBackBufferAsDrawTarget() != 0) return -1;
    kit::setArchiveExtension("pack");
    loadAssets(game.shared.assets);
    readSaveData(game.shared.saveFile, game.shared.saveData);
    running_ = true;
    return 0;
}

bool ProgramLoop::step(GameState& game, const FrameHooks& hooks) {
    if (!running_) return false;
    // When the messages end the run, || skips the frame. Clearing running_ keeps a later step()
    // from shutting the kit down again.
    if (kit::processMessages() != 0 ||
        !runFrame(game.shared, [&] { runScene(game, game.shared.SceneId); }, hooks)) {
        running_ = false;
        kit::shutdownKit();
    }
    return running_;
}

int runProgram(GameState& game, const FrameHooks& hooks) {
    ProgramLoop loop;
    if (loop.start(game) != 0) return -1;
    while (loop.step(game, hooks)) {
    }
    return 0;
}
