#include "shared.h"

#include "kit.h"

int SceneId = SCENE_TITLE;
int keyHold[256];
int mouseX;
int mouseY;
int frameStartMs;
int fadeAlpha;

void updateKeyHold() {
    unsigned char keys[256];
    kit::readAllKeys(keys);
    for (int k = 0; k < 256; ++k) keyHold[k] = keys[k] == 1 ? keyHold[k] + 1 : 0;
}
