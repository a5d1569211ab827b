#include "scene_table.h"

#include "game_state.h"

namespace {

// A scene's frame function run on its own state.
template <auto State, auto Frame> void scene(GameState& game) { Frame(game.shared, game.*State); }

} // namespace

// A game adds itself here, by its SceneId.
const SceneFrame sceneTable[kSceneCount] = {
    scene<&GameState::titleScene, titleFrame>,           // SCENE_TITLE
    scene<&GameState::sinkeiScene, sinkeiFrame>,         // SCENE_SINKEI
    scene<&GameState::wakaremitiScene, wakaremitiFrame>, // SCENE_WAKAREMITI
    scene<&GameState::meiroScene, meiroFrame>,           // SCENE_MEIRO
    scene<&GameState::densyaScene, densyaFrame>,         // SCENE_DENSYA
    scene<&GameState::pusherScene, pusherFrame>,         // SCENE_PUSHER
};
