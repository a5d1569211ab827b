// Runs the replay runner on a script in a scratch copy of the game folder
// and splits its trace into frames.
#pragma once

#include <string>
#include <vector>

struct ReplayRun {
    int exitStatus = -1;
    std::string workDir;                       // the scratch game folder (kept until the object dies)
    std::vector<std::string> startUp;          // trace lines before the first frame
    std::vector<std::vector<std::string>> frames; // frames[n - 1]: the kit calls of frame n

    const std::vector<std::string>& frame(int n) const { return frames.at(n - 1); }
    bool frameHas(int n, const std::string& line) const;           // an exact line in frame n
    int firstFrameWith(const std::string& line) const;             // 0 when no frame has it
    std::string file(const std::string& relative) const;           // the contents of a file of the folder

    ReplayRun() = default;
    ReplayRun(ReplayRun&&) noexcept;
    ReplayRun& operator=(ReplayRun&&) noexcept;
    ~ReplayRun();
};

struct ReplayOptions {
    std::string extraArgs = "--no-render"; // e.g. "--seed 7", "--shots shots"
    std::string saveFile;                  // bytes of dat/Savedata.dat to start with ("" = none)
    std::string keepDir;                   // reuse this folder instead of a new copy ("" = new)
};

// Copies MIRUTEKA_GAME_DIR to a scratch folder (or reuses options.keepDir),
// writes the script there, runs MIRUTEKA_REPLAY_BIN with --trace.
ReplayRun runReplay(const std::string& script, const ReplayOptions& options = {});
inline ReplayRun runReplay(const std::string& script, const std::string& extraArgs) {
    ReplayOptions options;
    options.extraArgs = extraArgs;
    return runReplay(script, options);
}
