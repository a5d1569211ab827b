// SDL scancodes to PC set-1 scan codes as DirectInput numbers the keys
// (Esc 1, Enter 28, Space 57, Up 200, …): 0xE0-prefixed keys become
// code | 0x80. Takes and gives plain ints so the table can be tested alone.
#pragma once

namespace kit::sdl {

// The set-1 code of an SDL scancode, or 0 for a key without one.
int setOneScanCode(int sdlScancode);

// Synthetic input, as the keyboard and the mouse would give it, queued for
// the next processMessages (tests). False when SDL did not take the event.
bool pushKeyEvent(int setOneCode, bool down);
bool pushMouseButtonEvent(int kitButtonBit, bool down); // 1 left, 2 right, 4 middle

} // namespace kit::sdl
