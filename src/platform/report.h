// One line on stderr for what went wrong where the player or the maintainer
// should know of it: an asset that could not be loaded, a save file that
// could not be read or written, no audio device, soundfont or font. Each
// problem is told once per run (once per key), never into the call trace;
// nothing is printed while all is well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Prints "miruteka: <message>" on stderr unless a problem of this key was
// told already. Safe from any thread.
void reportProblem(std::string_view key, std::string_view message);

// An asset that could not be loaded: "cannot load PATH: WHY", once per path.
void reportAssetProblem(const char* path, std::string_view why);

// Why an asset's bytes were refused, as both backends tell it.
inline constexpr const char* kNotAnImage = "not a PNG or JPEG image that can be read";
inline constexpr const char* kNotMidi = "not a standard MIDI file";
inline constexpr const char* kNotWav = "not a WAV sound that can be played";
inline constexpr const char* kNotModel = "not a Metasequoia text model that can be read";

// Reads a whole asset file through the archive-aware file layer; when it
// cannot, tells why (reportAssetProblem) and gives false.
bool readAsset(const char* path, std::vector<unsigned char>& bytes);

// Forgets which problems were told (resetKit).
void forgetReportedProblems();

} // namespace kit
