/*
 * Turns game controller events into the set-1 key codes that the backend merges with the
 * keyboard's. An event first updates the down flags of one pad through set, which also marks fresh
 * presses in the caller's latch. After that recount rebuilds held_ from the flags of all pads, and
 * held() reads nothing else. Device-added events are acted on only after open has succeeded, while
 * button and axis events create a pad entry by themselves when its instance is unknown. The rest
 * queues synthetic events that take the same path, and drives a virtual joystick.
 */
#include "sdl_gamepad.h"

#include "kit.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace kit::sdl {

namespace {
template <class A, class B> constexpr bool same(A a, B b) { return static_cast<int>(a) == static_cast<int>(b); }
} // namespace

// The header writes these numbers out so that it needs no SDL include. The build stops here if
// they drift from SDL's, including the literal 21 for the button count.
static_assert(same(kPadA, SDL_CONTROLLER_BUTTON_A) && same(kPadBack, SDL_CONTROLLER_BUTTON_BACK) &&
              same(kPadStart, SDL_CONTROLLER_BUTTON_START) &&
              same(kPadRightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) &&
              same(kPadUp, SDL_CONTROLLER_BUTTON_DPAD_UP) && same(kPadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) &&
              same(kPadButtons, SDL_CONTROLLER_BUTTON_MAX));
static_assert(same(kPadLeftX, SDL_CONTROLLER_AXIS_LEFTX) && same(kPadLeftY, SDL_CONTROLLER_AXIS_LEFTY) &&
              same(kPadRightTrigger, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) && same(kPadAxes, SDL_CONTROLLER_AXIS_MAX));

namespace {

// Each button, then the left stick's four directions, each in the order
// towards -32768, towards +32767.
constexpr int kStickLeft = SDL_CONTROLLER_BUTTON_MAX, kStickRight = kStickLeft + 1, kStickUp = kStickLeft + 2,
              kStickDown = kStickLeft + 3, kInputs = kStickLeft + 4;

// How far the stick must lean to count as an arrow key, and how far back it
// must come to let go: the gap keeps a stick resting near the edge from
// flickering.
constexpr int kStickPress = 16384, kStickRelease = 12288;

// An input presses up to two keys; 0 marks an unused slot, so set and recount test each slot
// before indexing with it.
struct InputKeys {
    unsigned char first = 0, second = 0;
};

// The keys each input stands for; the stick's directions follow the buttons.
InputKeys keysOf(int input) {
    switch (input) {
    case SDL_CONTROLLER_BUTTON_A: return {KEY_Z, KEY_ENTER};
    case SDL_CONTROLLER_BUTTON_B: return {KEY_X};
    case SDL_CONTROLLER_BUTTON_X: return {KEY_C};
    case SDL_CONTROLLER_BUTTON_Y: return {KEY_V};
    case SDL_CONTROLLER_BUTTON_START: return {KEY_SPACE};
    case SDL_CONTROLLER_BUTTON_BACK: return {KEY_ESC};
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return {KEY_UP};
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return {KEY_DOWN};
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return {KEY_LEFT};
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return {KEY_RIGHT};
    case kStickLeft: return {KEY_LEFT};
    case kStickRight: return {KEY_RIGHT};
    case kStickUp: return {KEY_UP};
    case kStickDown: return {KEY_DOWN};
    // Guide, the stick clicks and the shoulders land here: their down flags are still tracked, but
    // they press no key.
    default: return {};
    }
}

// Whether one direction of a stick axis counts as down, given how far the
// stick leans that way (0..32768) and whether it was down before.
bool leansDown(int lean, bool wasDown) { return lean >= (wasDown ? kStickRelease : kStickPress); }

} // namespace

// The entry owns its controller handle but has no destructor, so whoever drops an entry closes the
// handle first. The down array is indexed by button number, then by the four stick directions.
struct Gamepads::Pad {
    SDL_GameController* controller = nullptr; // null for a pad only known by its events
    SDL_JoystickID instance = -1;
    bool down[kInputs] = {};
};

Gamepads::Gamepads() = default;
Gamepads::~Gamepads() { close(); }

void Gamepads::open() {
    // A repeated open starts from nothing, so SDL's counted subsystem start stays paired with one
    // quit in close.
    close();
    // The pads are read whenever events come; whether the game takes a press
    // is decided by the window's state (handle's accept), as for the keyboard.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    opened_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void Gamepads::close() {
    // Handles are closed while the subsystem still runs; they must not be used after it quits.
    for (Pad& pad : pads_)
        if (pad.controller) SDL_GameControllerClose(pad.controller);
    pads_.clear();
    std::memset(held_, 0, sizeof held_);
    if (opened_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    opened_ = false;
}

// Finds a pad by SDL's instance id, with make set adding one if needed, so the result is then not
// null. The pointer leads into pads_ and holds only until a pad is next added or erased.
Gamepads::Pad* Gamepads::padOf(int instance, bool make) {
    for (Pad& pad : pads_)
        if (pad.instance == instance) return &pad;
    if (!make) return nullptr;
    pads_.push_back(Pad{});
    pads_.back().instance = instance;
    return &pads_.back();
}

void Gamepads::set(Pad& pad, int input, bool down, unsigned char pressed[256], bool accept) {
    if (down && !pad.down[input] && !accept) return; // the window is not active: no new press
    // Only the change from up to down reaches the latch, so a stick that keeps moving while
    // leaning does not press again.
    if (down && !pad.down[input]) {
        const InputKeys keys = keysOf(input);
        if (keys.first) pressed[keys.first] = 1;
        if (keys.second) pressed[keys.second] = 1;
    }
    pad.down[input] = down;
}

// Rebuilds the keys from every pad instead of clearing the released one, because inputs share
// keys. With D-pad left and stick left both down, letting go of one must leave KEY_LEFT held.
void Gamepads::recount() {
    std::memset(held_, 0, sizeof held_);
    for (const Pad& pad : pads_) {
        for (int input = 0; input < kInputs; ++input) {
            if (!pad.down[input]) continue;
            const InputKeys keys = keysOf(input);
            if (keys.first) held_[keys.first] = 1;
            if (keys.second) held_[keys.second] = 1;
        }
    }
}

bool Gamepads::handle(const SDL_Event& e, unsigned char pressed[256], bool accept) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // `which` is the device index here; the pad is known by its instance.
        if (!opened_ || padOf(SDL_JoystickGetDeviceInstanceID(e.cdevice.which), false)) return true;
        if (SDL_GameController* controller = SDL_GameControllerOpen(e.cdevice.which)) {
            // From here on the pad goes by the instance id, since a device index can change as
            // controllers come and go.
            Pad* pad = padOf(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)), true);
            if (pad->controller) SDL_GameControllerClose(pad->controller);
            pad->controller = controller;
        }
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        // Here `which` is already the instance id, unlike in the added event.
        auto gone = std::find_if(pads_.begin(), pads_.end(),
                                 [&](const Pad& pad) { return pad.instance == e.cdevice.which; });
        if (gone != pads_.end()) {
            if (gone->controller) SDL_GameControllerClose(gone->controller);
            pads_.erase(gone);
            // Without this the keys held by the vanished pad would stay down, as no release
            // follows.
            recount();
        }
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const int button = e.cbutton.button;
        // The bound also protects the stick slots: button 21 would otherwise set kStickLeft.
        if (button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX) {
            set(*padOf(e.cbutton.which, true), button, e.type == SDL_CONTROLLERBUTTONDOWN, pressed, accept);
            recount();
        }
        return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
        const int axis = e.caxis.axis;
        if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return true;
        Pad& pad = *padOf(e.caxis.which, true);
        // Widened to int so that negating -32768 gives 32768. Each motion updates both directions
        // of the axis, so a jump from one side to the other releases the old key. For example, X
        // at -20000 presses left, -14000 keeps it, and -12000 releases it.
        const int value = e.caxis.value;
        const int negative = axis == SDL_CONTROLLER_AXIS_LEFTX ? kStickLeft : kStickUp;
        const int positive = axis == SDL_CONTROLLER_AXIS_LEFTX ? kStickRight : kStickDown;
        set(pad, negative, leansDown(-value, pad.down[negative]), pressed, accept);
        set(pad, positive, leansDown(value, pad.down[positive]), pressed, accept);
        recount();
        return true;
    }
    default:
        return false;
    }
}

// The down flags must go along with held_, or the next recount would bring the keys back. The
// controllers stay open.
void Gamepads::releaseAll() {
    for (Pad& pad : pads_) std::fill(std::begin(pad.down), std::end(pad.down), false);
    std::memset(held_, 0, sizeof held_);
}

bool pushControllerButtonEvent(int instance, int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = instance;
    // A button of -1 becomes 255 here, which handle ignores.
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return SDL_PushEvent(&e) == 1;
}

bool pushControllerAxisEvent(int instance, int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = instance;
    e.caxis.axis = static_cast<Uint8>(axis);
    // Clamped before narrowing: 40000 becomes 32767, where a bare cast would wrap to -25536 and
    // lean the other way.
    e.caxis.value = static_cast<Sint16>(std::clamp(value, -32768, 32767));
    return SDL_PushEvent(&e) == 1;
}

bool pushControllerRemovedEvent(int instance) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = instance;
    return SDL_PushEvent(&e) == 1;
}

} // namespace kit::sdl

namespace kit::sdl {

// No hats are asked for, since the D-pad directions have button numbers. A negative index from SDL
// means the attach failed, and plugged() is then false.
VirtualPad::VirtualPad() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
}

namespace {

// Goes from device index to instance id to the open joystick. The result is null until handle has
// taken the added event and opened the controller.
SDL_Joystick* openedJoystick(int index) {
    return index < 0 ? nullptr : SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
}

} // namespace

bool VirtualPad::setButton(int button, bool down) {
    SDL_Joystick* joystick = openedJoystick(index_);
    // SDL applies the new state at its next joystick update, so the event comes with later
    // polling.
    return joystick && SDL_JoystickSetVirtualButton(joystick, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool VirtualPad::setAxis(int axis, int value) {
    SDL_Joystick* joystick = openedJoystick(index_);
    return joystick && SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(std::clamp(value, -32768, 32767))) == 0;
}

void VirtualPad::unplug() {
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    // Makes a second call, such as the destructor's, do nothing.
    index_ = -1;
}

} // namespace kit::sdl
