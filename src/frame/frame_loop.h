// The program entry and its only loop: start the kit, load, read the save,
// then one frame after another until Esc or the window's close.
#pragma once

using SceneFunction = void (*)();

// The scene functions by SceneId: title, concentration, forked road, maze, train, medal pusher.
extern const SceneFunction sceneTable[6];

int runProgram();      // -1 when the kit or the draw target fails, 0 after every other end
