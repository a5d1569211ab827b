// The scene functions by SceneId, each run on its own part of the game state.
#pragma once

struct GameState;

using SceneFrame = void (*)(GameState& game);

constexpr int kSceneCount = 6;

// Title, concentration, forked road, maze, train, medal pusher.
extern const SceneFrame sceneTable[kSceneCount];
