/*
 * Turns failures into single stderr lines and drops repeats. One mutex guards the shared state:
 * the keys already told, the asset paths already counted and the one open run of asset failures. A
 * failed asset is not printed at once but joins that run, which is written out by a failure with a
 * different reason, by a problem with a new key, or by tellAssetProblems. A run still open when
 * the program ends is lost unless that last call is made.
 */
#include "report.h"

#include "asset_file.h"
#include "lookup.h"
#include "midi_check.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>

namespace kit {
namespace {

// Assets that failed one after another for the same reason, not told yet.
struct AssetRun {
    std::string why;
    std::string firstPath;
    int count = 0;
};

std::mutex reportLock;
std::set<std::string, std::less<>> told;
std::set<std::string, std::less<>> failedAssets; // paths counted already
AssetRun assetRun;

// One write, so that lines of two threads never mix.
void writeLine(std::string_view message) {
    std::string line = "miruteka: ";
    line += escapedForLine(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The caller must hold reportLock. The mutex is not recursive, so this goes straight to writeLine;
// calling reportProblem from here would lock it twice.
void tellAssetRunLocked() {
    if (assetRun.count == 0) return;
    if (assetRun.count == 1)
        writeLine("cannot load " + assetRun.firstPath + ": " + assetRun.why);
    else
        writeLine("cannot load " + std::to_string(assetRun.count) + " assets (the first " + assetRun.firstPath +
                  "): " + assetRun.why);
    assetRun = AssetRun{};
}

// An asset path as the player reads it: '/' between the folders, as on this
// system; the second byte of a Shift-JIS character stays as it is.
std::string shownPath(const char* path) {
    std::string shown = path ? path : "(no path)";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(shown[i]);
        // In Shift-JIS the bytes 0x83 0x5C are one character whose second byte equals a backslash.
        // The extra step passes over it, so it is not turned into '/'.
        if (archive::isLeadByte(b))
            ++i;
        else if (shown[i] == '\\')
            shown[i] = '/';
    }
    return shown;
}

} // namespace

std::string escapedForLine(std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    auto escapeByte = [&](unsigned char b) {
        shown += "\\x";
        shown += kHex[b >> 4];
        shown += kHex[b & 15];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            shown += "\\n";
        } else if (b == '\t') {
            shown += "\\t";
        } else if (b == '\r') {
            shown += "\\r";
        } else if (b < 0x20 || b == 0x7F) {
            escapeByte(b);
        } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            escapeByte(b); // a C1 control in UTF-8
            // Consumes the second byte too: C2 85 becomes "\xc2\x85", while C2 A9 is ordinary text
            // and falls through to the last branch.
            escapeByte(static_cast<unsigned char>(text[++i]));
        } else {
            shown += static_cast<char>(b);
        }
    }
    return shown;
}

void reportProblem(std::string_view key, std::string_view message) {
    std::lock_guard<std::mutex> guard(reportLock);
    // A repeated key leaves here, before the pending asset run is touched.
    if (!told.emplace(key).second) return;
    tellAssetRunLocked(); // what came first is told first
    writeLine(message);
}

void reportAssetProblem(const char* path, std::string_view why) {
    const std::string name = shownPath(path);
    std::lock_guard<std::mutex> guard(reportLock);
    // The key is the shown path, so "a\b.png" and "a/b.png" count once, and a later failure of
    // that path for another reason is dropped.
    if (!failedAssets.insert(name).second) return;
    if (assetRun.count > 0 && assetRun.why != why) tellAssetRunLocked();
    if (assetRun.count == 0) {
        assetRun.why = why;
        assetRun.firstPath = name;
    }
    ++assetRun.count;
}

void tellAssetProblems() {
    std::lock_guard<std::mutex> guard(reportLock);
    tellAssetRunLocked();
}

bool readAsset(archive::AssetFileTable* assets, const char* path, std::vector<unsigned char>& bytes) {
    if (!assets) {
        reportAssetProblem(path, "no asset files were given to the game");
        return false;
    }
    if (archive::readWholeAssetFile(*assets, path, bytes)) return true;
    reportAssetProblem(path, assets->lastOpenFailure());
    return false;
}

bool readMusicAsset(archive::AssetFileTable* assets, const char* path, std::vector<unsigned char>& bytes) {
    if (!readAsset(assets, path, bytes)) return false;
    // The fault becomes part of the reason, so tunes with different faults do not share a run.
    if (const std::string fault = midiFault(bytes); !fault.empty()) {
        reportAssetProblem(path, std::string(kNotMidi) + " (" + fault + ")");
        return false;
    }
    return true;
}

int loadMusicAsset(archive::AssetFileTable* assets, const char* path,
                   const std::function<int(const std::string& name, std::span<const unsigned char> midi)>& load) {
    std::vector<unsigned char> bytes;
    // A null path gives -1 with nothing reported.
    if (!path || !readMusicAsset(assets, path, bytes)) return -1;
    const std::string_view whole = path;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    return load(std::string(whole.substr(whole.find_last_of("/\\") + 1)), bytes);
}

int loadSoundAsset(archive::AssetFileTable* assets, const char* path,
                   const std::function<int(std::span<const unsigned char> wav)>& load) {
    std::vector<unsigned char> bytes;
    if (!path || !readAsset(assets, path, bytes)) return -1;
    // The span points into the local vector, so load must copy whatever it keeps.
    const int id = load(bytes);
    if (id < 0) reportAssetProblem(path, kNotWav);
    return id;
}

void forgetReportedProblems() {
    std::lock_guard<std::mutex> guard(reportLock);
    told.clear();
    failedAssets.clear();
    // A run not yet told is discarded, not printed.
    assetRun = AssetRun{};
}

} // namespace kit
