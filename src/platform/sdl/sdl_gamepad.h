// Game controllers through SDL's game controller mapping, read as the keys
// the game knows: the D-pad and the left stick as the arrow keys, A as Z and
// Enter, B as X, X as C, Y as V, Start as Space, Back as Esc. Controllers
// plugged in while the game runs are taken up as they come.
#pragma once

#include <vector>

union SDL_Event;

namespace kit::sdl {

// The buttons and axes by SDL's game controller numbers.
enum PadButton {
    kPadA, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
    kPadLeftShoulder, kPadRightShoulder, kPadUp, kPadDown, kPadLeft, kPadRight, kPadButtons = 21
};
enum PadAxis { kPadLeftX, kPadLeftY, kPadRightX, kPadRightY, kPadLeftTrigger, kPadRightTrigger, kPadAxes };

class Gamepads {
public:
    Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;
    ~Gamepads();

    // Starts SDL's game controller support (after SDL_Init); the controllers
    // already plugged in arrive as device events. Without it no pad is read.
    void open();
    void close();

    // Takes a controller event: a key its input holds is down in held(); one
    // that goes down is also marked in `pressed` (the one-frame latch of the
    // keyboard). With accept false (the window is not active) nothing new
    // goes down, but releases still count. False for other events.
    bool handle(const SDL_Event& event, unsigned char pressed[256], bool accept);
    // Lets go of every key the pads hold (the window lost the focus); a pad
    // input still held counts again once it moves.
    void releaseAll();

    // 1 while some pad holds the key with this set-1 scan code.
    unsigned char held(int code) const { return code >= 0 && code < 256 ? held_[code] : 0; }

private:
    struct Pad; // one controller: its SDL handle and its inputs held

    Pad* padOf(int instance, bool make);
    void set(Pad& pad, int input, bool down, unsigned char pressed[256], bool accept);
    void recount();

    bool opened_ = false;
    std::vector<Pad> pads_;
    unsigned char held_[256] = {};
};

// Synthetic controller events, as a pad would give them, queued for the next
// processMessages (tests). False when SDL did not take the event.
bool pushControllerButtonEvent(int instance, int button, bool down);
bool pushControllerAxisEvent(int instance, int axis, int value);
bool pushControllerRemovedEvent(int instance);

// A controller made in software and plugged in, announced by SDL like a real
// one (tests). Needs a started backend.
class VirtualPad {
public:
    VirtualPad();
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool plugged() const { return index_ >= 0; }
    // Once the backend has opened the controller: moves its inputs, false before.
    bool setButton(int button, bool down);
    bool setAxis(int axis, int value);
    void unplug();

private:
    int index_ = -1;
};

} // namespace kit::sdl
