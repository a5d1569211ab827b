// The scene functions by SceneId, each run on its own part of the game state.
#pragma once

struct GameState;

// Runs the frame function of scene `sceneId` on its state; an id out of range runs none.
void runScene(GameState& game, int sceneId);
