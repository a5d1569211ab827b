#include "program.h"

#include "game_state.h"
#include "kit.h"
#include "save_data.h"
#include "scene_table.h"

namespace {

const char* const kCaption = "ミルテカ　バージョン：１．４";
constexpr int kIconResource = 101;

} // namespace

int runProgram(GameState& game, const FrameHooks& hooks) {
    kit::chooseWindowMode(1);
    kit::setWindowCaption(kCaption);
    kit::setLogFile(0);
    kit::setWindowIcon(kIconResource);
    if (kit::startKit() == -1) return -1;
    if (kit::useBackBufferAsDrawTarget() != 0) return -1;
    kit::setArchiveExtension("pack");
    loadAssets(game.shared.assets);
    readSaveData(game.shared.saveFile, game.shared.saveData);

    if (kit::processMessages() == 0) {
        while (runFrame(game.shared, [&] { runScene(game, game.shared.SceneId); }, hooks) && kit::processMessages() == 0) {
        }
    }
    kit::shutdownKit();
    return 0;
}
