// The program's command line: how the window opens, the help and the version,
// recording and replaying a run.
#pragma once

#include <string>

struct CommandLine {
    enum Action { Play, Help, Version, Error };
    Action action = Play;
    int fullscreen = -1; // -1 the game's own choice (a window), 0 windowed, 1 full screen
    int scale = 1;       // the window opens at scale x 640 x 480
    std::string error;   // what was wrong, for Error
    std::string record;  // --record: the recording written as the game plays
    std::string replay;  // --replay: the recording played back
    bool noLock = false;       // start without the one-copy lock
    bool replayAnyway = false; // play a recording of another version or other assets all the same
    std::string trace;   // --trace: every kit call, one line each
    std::string finalPicture; // --final-picture: the last picture shown, as a PNG, when the game ends
};

constexpr int kMaxWindowScale = 8;

// Reads the arguments after the program name, in order: the first --help,
// --version or wrong argument decides; of --fullscreen and --windowed the
// last wins.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The text of --help.
std::string usageText();
