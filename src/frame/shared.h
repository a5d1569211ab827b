// What every scene shares: the current scene, the key hold counters, the
// mouse, the frame's time stamp, the fade overlay's opacity, the save record
// and the asset handles. The game state owns one; each scene gets it with
// its own state.
#pragma once

#include "assets.h"
#include "game_list.h"
#include "kit.h"
#include "save_record.h"
#include "save_file.h"

#include <functional>

// The scenes name the keys by the kit's scan codes: KEY_Z, KEY_SPACE, ...
using enum kit::ScanCode;

struct Shared {
    int SceneId = SCENE_TITLE; // the scene whose function runs this frame; a change takes effect next frame
    int keyHold[256] = {};     // frames each key has been down, counting this one; 0 while up
    int mouseX = 0;            // mouse position in the 640 x 480 screen, read once per frame
    int mouseY = 0;
    int frameStartMs = 0;      // clock stamp of this frame, taken before the scene runs
    int fadeAlpha = 0;         // opacity of the black overlay: the title raises it, the games lower it
    SaveData saveData{};       // the one live copy of the save record; scenes change it in place
    SaveFile saveFile;         // where saveData is kept, as the program's entry chose; no path: in memory only
    Assets assets{};           // every handle, loaded once at start
    // Called after each write of the save file, true when it was complete,
    // as the program's entry chose (the web build hands the file to the
    // browser's store, or tells the player that the save failed).
    std::function<void(bool written)> saveDone;

    // True in the frame a key went down (its counter is exactly 1).
    bool justPressed(int scanCode) const { return keyHold[scanCode] == 1; }
};

// Reads every key and counts its consecutive frames down; 0 once it is up.
void updateKeyHold(int keyHold[256]);
