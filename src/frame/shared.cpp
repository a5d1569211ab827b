/*
 * Turns the kit's key states into hold counters; each call adds one, so it belongs once in a
 * frame.
 */
#include "shared.h"

#include "kit.h"

void updateKeyHold(int keyHold[256]) {
    unsigned char keys[256];
    kit::readAllKeys(keys);
    for (int k = 0; k < 256; ++k) keyHold[k] = keys[k] == 1 ? keyHold[k] + 1 : 0;
}
