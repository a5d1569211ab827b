#include "scene_table.h"

#include "game_state.h"

#include <iterator>

namespace {

using SceneFrame = void (*)(GameState& game);

// A scene's frame function run on its own state.
template <auto State, auto Frame> void scene(GameState& game) { Frame(game.shared, game.*State); }

struct SceneLine {
    SceneIdValue id;
    SceneFrame frame;
};

// Every scene by its id: the title, then the games of the list of games
// (game_list.h). A game adds its line here and its state to GameState.
constexpr SceneLine kScenes[] = {
    {SCENE_TITLE, scene<&GameState::titleScene, titleFrame>},
    {SCENE_SINKEI, scene<&GameState::sinkeiScene, sinkeiFrame>},
    {SCENE_WAKAREMITI, scene<&GameState::wakaremitiScene, wakaremitiFrame>},
    {SCENE_MEIRO, scene<&GameState::meiroScene, meiroFrame>},
    {SCENE_DENSYA, scene<&GameState::densyaScene, densyaFrame>},
    {SCENE_PUSHER, scene<&GameState::pusherScene, pusherFrame>},
};

constexpr bool everySceneInOrder() {
    if (std::size(kScenes) != kSceneCount) return false;
    for (int id = 0; id < kSceneCount; ++id)
        if (kScenes[id].id != id) return false;
    return true;
}
static_assert(everySceneInOrder(), "kScenes: one line per scene id, in id order");

} // namespace

void runScene(GameState& game, int sceneId) {
    if (sceneId >= 0 && sceneId < kSceneCount) kScenes[sceneId].frame(game);
}
