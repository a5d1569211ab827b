/*
 * Turns a browser key name into a one-byte scan code by searching a fixed table. setOneScanCode is
 * the way in from other code and passes its argument straight to lookUp, which compares it with
 * the names in kKeys and returns the code beside the match, or 0. There is no state and no setup.
 * Since the table and the search are constexpr, the static_assert runs the same search while
 * compiling, so changing one of the eleven codes it checks stops the build.
 */
#include "web_keys.h"

#include "kit.h"

namespace kit::web {

namespace {

// One row of the table. The view points at a string literal, which lives as long as the program,
// so nothing here owns memory.
struct KeyCode {
    std::string_view code;
    // The codes run from 0x01 to 0xED, so one can index a 256-entry key array without a range
    // check.
    unsigned char setOne;
};

// Names and codes each occur once. The 0x80 bit keeps keys apart that share a base code: Enter is
// 0x1C and NumpadEnter is 0x1C | 0x80 = 0x9C. A new row must keep its code nonzero, as 0 means no
// match.
constexpr KeyCode kKeys[] = {
    {"Escape", 0x01},
    {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05}, {"Digit5", 0x06},
    {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09}, {"Digit9", 0x0A}, {"Digit0", 0x0B},
    {"Minus", 0x0C}, {"Equal", 0x0D}, {"Backspace", 0x0E}, {"Tab", 0x0F},
    {"KeyQ", 0x10}, {"KeyW", 0x11}, {"KeyE", 0x12}, {"KeyR", 0x13}, {"KeyT", 0x14},
    {"KeyY", 0x15}, {"KeyU", 0x16}, {"KeyI", 0x17}, {"KeyO", 0x18}, {"KeyP", 0x19},
    {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C}, {"ControlLeft", 0x1D},
    {"KeyA", 0x1E}, {"KeyS", 0x1F}, {"KeyD", 0x20}, {"KeyF", 0x21}, {"KeyG", 0x22},
    {"KeyH", 0x23}, {"KeyJ", 0x24}, {"KeyK", 0x25}, {"KeyL", 0x26},
    {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29}, {"ShiftLeft", 0x2A}, {"Backslash", 0x2B},
    {"KeyZ", 0x2C}, {"KeyX", 0x2D}, {"KeyC", 0x2E}, {"KeyV", 0x2F}, {"KeyB", 0x30},
    {"KeyN", 0x31}, {"KeyM", 0x32}, {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35},
    {"ShiftRight", 0x36}, {"NumpadMultiply", 0x37}, {"AltLeft", 0x38}, {"Space", 0x39}, {"CapsLock", 0x3A},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F},
    {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"NumLock", 0x45}, {"ScrollLock", 0x46},
    {"Numpad7", 0x47}, {"Numpad8", 0x48}, {"Numpad9", 0x49}, {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B}, {"Numpad5", 0x4C}, {"Numpad6", 0x4D}, {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F}, {"Numpad2", 0x50}, {"Numpad3", 0x51}, {"Numpad0", 0x52}, {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56}, {"F11", 0x57}, {"F12", 0x58},
    {"F13", 0x64}, {"F14", 0x65}, {"F15", 0x66}, {"F16", 0x67}, {"F17", 0x68}, {"F18", 0x69},
    {"F19", 0x6A}, {"F20", 0x6B}, {"F21", 0x6C}, {"F22", 0x6D}, {"F23", 0x6E}, {"F24", 0x76},
    {"KanaMode", 0x70}, {"IntlRo", 0x73}, {"Convert", 0x79}, {"NonConvert", 0x7B}, {"IntlYen", 0x7D},
    {"NumpadComma", 0x7E}, {"NumpadEqual", 0x8D},
    // 0xE0-prefixed keys: code | 0x80.
    {"MediaTrackPrevious", 0x90}, {"MediaTrackNext", 0x99}, {"NumpadEnter", 0x9C}, {"ControlRight", 0x9D},
    {"AudioVolumeMute", 0xA0}, {"LaunchApp2", 0xA1}, {"MediaPlayPause", 0xA2}, {"MediaStop", 0xA4},
    {"AudioVolumeDown", 0xAE}, {"AudioVolumeUp", 0xB0}, {"BrowserHome", 0xB2},
    {"NumpadDivide", 0xB5}, {"PrintScreen", 0xB7}, {"AltRight", 0xB8}, {"Pause", 0xC5},
    {"Home", 0xC7}, {"ArrowUp", 0xC8}, {"PageUp", 0xC9}, {"ArrowLeft", 0xCB}, {"ArrowRight", 0xCD},
    {"End", 0xCF}, {"ArrowDown", 0xD0}, {"PageDown", 0xD1}, {"Insert", 0xD2}, {"Delete", 0xD3},
    {"MetaLeft", 0xDB}, {"MetaRight", 0xDC}, {"ContextMenu", 0xDD}, {"Power", 0xDE}, {"Sleep", 0xDF},
    {"BrowserSearch", 0xE5}, {"BrowserFavorites", 0xE6}, {"BrowserRefresh", 0xE7}, {"BrowserStop", 0xE8},
    {"BrowserForward", 0xE9}, {"BrowserBack", 0xEA}, {"LaunchApp1", 0xEB}, {"LaunchMail", 0xEC},
    {"MediaSelect", 0xED},
};

// The match is exact and case-sensitive: "KeyZ" gives 0x2C, while "keyz" or an empty name falls
// through to 0.
constexpr int lookUp(std::string_view code) {
    for (const KeyCode& k : kKeys)
        if (k.code == code) return k.setOne;
    return 0;
}

// The keys the game reads arrive with the codes the kit names them by.
static_assert(lookUp("Escape") == KEY_ESC && lookUp("Enter") == KEY_ENTER && lookUp("KeyZ") == KEY_Z &&
              lookUp("KeyX") == KEY_X && lookUp("KeyC") == KEY_C && lookUp("KeyV") == KEY_V &&
              lookUp("Space") == KEY_SPACE && lookUp("ArrowUp") == KEY_UP && lookUp("ArrowLeft") == KEY_LEFT &&
              lookUp("ArrowRight") == KEY_RIGHT && lookUp("ArrowDown") == KEY_DOWN);

} // namespace

int setOneScanCode(std::string_view code) { return lookUp(code); }

} // namespace kit::web
