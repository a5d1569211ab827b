// One line on stderr for what went wrong where the player or the maintainer
// should know of it: an asset that could not be loaded, a save file that
// could not be read or written, no audio device, soundfont or font. Each
// problem is told once per run (once per key), never into the call trace;
// nothing is printed while all is well.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// Prints "miruteka: <message>" on stderr unless a problem of this key was
// told already. Safe from any thread.
void reportProblem(std::string_view key, std::string_view message);

// An asset that could not be loaded: "cannot load PATH: WHY", once per path.
void reportAssetProblem(const char* path, std::string_view why);

// Forgets which problems were told (resetKit).
void forgetReportedProblems();

} // namespace kit
