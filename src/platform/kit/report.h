// One line on stderr for what went wrong where the player or the maintainer
// should know of it: an asset that could not be loaded, a save file that
// could not be read or written, no audio device, soundfont or font. Each
// problem is told once per run (once per key), never into the call trace;
// nothing is printed while all is well.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace archive {
class AssetFileTable;
}

namespace kit {

// Prints "miruteka: <message>" on stderr, on one line (escapedForLine),
// unless a problem of this key was told already. Safe from any thread.
void reportProblem(std::string_view key, std::string_view message);

// Text from a file or another program (a recording's version, a name) as
// it may be shown within one line on a terminal: every control character
// (below 0x20, 0x7F, and the UTF-8 of U+0080..U+009F) becomes an escape
// ("\n", "\t", "\r", else "\xNN" for each of its bytes); the rest, bytes
// above 0x7F of other text among them, stays as it is.
std::string escapedForLine(std::string_view text);

// An asset that could not be loaded, once per path. Failures of one kind
// (the same `why`) that come one after another are told together, when the
// run ends (tellAssetProblems, or a failure of another kind, or another
// problem): "cannot load PATH: WHY" for one, "cannot load N assets (the
// first PATH): WHY" for more. Paths are shown with '/' between folders.
void reportAssetProblem(const char* path, std::string_view why);
// Tells the run of asset failures not told yet (the kit front calls it in
// processMessages, after the loading and after each frame, and at shutdown).
void tellAssetProblems();

// Why an asset's bytes were refused, as both backends tell it.
inline constexpr const char* kNotAnImage = "not a PNG or JPEG image that can be read";
inline constexpr const char* kNotMidi = "not a standard MIDI file";
inline constexpr const char* kNotWav = "not a WAV sound that can be played";
inline constexpr const char* kNotModel = "not a Metasequoia text model that can be read";

// Reads a whole asset file through the asset file layer the backend was
// given; when it cannot, tells why (reportAssetProblem) and gives false.
bool readAsset(archive::AssetFileTable* assets, const char* path, std::vector<unsigned char>& bytes);
// The same for a tune, which must also pass the MIDI check (midi_check.h):
// one that does not is told with what is wrong with it, and gives false.
bool readMusicAsset(archive::AssetFileTable* assets, const char* path, std::vector<unsigned char>& bytes);
// The backends' loaders of tunes and sound effects: the asset read (and for
// a tune checked) as readMusicAsset and readAsset do, then handed to `load`,
// which gives the backend's id, or -1 when it refuses the bytes (a refused
// effect is told as kNotWav). The id, or -1. A tune comes with its file's
// name ("image\sounds\Sound_01.mid" gives "Sound_01.mid"), which names its
// loop where the music plays from loops rendered beforehand.
int loadMusicAsset(archive::AssetFileTable* assets, const char* path,
                   const std::function<int(const std::string& name, std::span<const unsigned char> midi)>& load);
int loadSoundAsset(archive::AssetFileTable* assets, const char* path,
                   const std::function<int(std::span<const unsigned char> wav)>& load);

// Forgets which problems were told (resetKit).
void forgetReportedProblems();

} // namespace kit
