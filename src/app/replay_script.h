// Replay scripts: what the player does, frame by frame.
//
//   FRAME down KEY...   keys held from this frame on
//   FRAME up KEY...     keys released
//   FRAME tap KEY...    keys down in this frame only
//   FRAME mouse X Y     mouse position in 640 x 480 pixels
//   FRAME button 0|1    left button released / held
//   FRAME click         left button held in this frame only
//   FRAME shot          capture this frame's picture
//   FRAME close         the window is closed after this frame
//
// FRAME counts from 1; '#' starts a comment. KEY is a scan-code number or
// one of Esc Enter Z X C V Space Up Down Left Right.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ScriptCommand {
    enum Kind { Down, Up, Tap, Mouse, Button, Click, Shot, Close } kind;
    int a = 0; // key code, x, or button state
    int b = 0; // y
};

struct ReplayScript {
    std::map<int, std::vector<ScriptCommand>> byFrame;
};

// Parses a script; on a fault returns false with a message naming the line.
bool parseReplayScript(const std::string& text, ReplayScript& script, std::string& error);

// The scan code of a key name or number, or -1.
int scanCodeOf(const std::string& name);
