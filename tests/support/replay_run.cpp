/*
 * Runs the replay program through the shell inside a game folder and sorts the trace file it
 * leaves: lines before the first frame heading go to startUp, the rest to one list per frame,
 * which the lookups search by exact text. The result owns the folder, so file() can read from it
 * until the object dies.
 */
#include "replay_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

bool ReplayRun::frameHas(int n, const std::string& line) const {
    if (n < 1 || n > static_cast<int>(frames.size())) return false;
    for (const std::string& l : frames[n - 1])
        if (l == line) return true;
    return false;
}

int ReplayRun::firstFrameWith(const std::string& line) const {
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (const std::string& l : frames[i])
            if (l == line) return static_cast<int>(i) + 1;
    return 0;
}

std::string ReplayRun::file(const std::string& relative) const {
    std::ifstream in(fs::path(workDir) / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ReplayRun::ReplayRun(ReplayRun&& other) noexcept { *this = std::move(other); }

// The source's workDir is emptied by hand, since a moved-from string may still hold its text and
// the source's destructor would then delete the folder now owned here.
ReplayRun& ReplayRun::operator=(ReplayRun&& other) noexcept {
    exitStatus = other.exitStatus;
    workDir = std::move(other.workDir);
    startUp = std::move(other.startUp);
    frames = std::move(other.frames);
    other.workDir.clear();
    return *this;
}

ReplayRun::~ReplayRun() {
    if (!workDir.empty() && !std::getenv("MIRUTEKA_KEEP_REPLAYS")) {
        std::error_code ignored;
        fs::remove_all(workDir, ignored);
    }
}

ReplayRun runReplay(const std::string& script, const ReplayOptions& options) {
    ReplayRun run;
    if (options.keepDir.empty()) {
        std::random_device entropy;
        run.workDir = (fs::temp_directory_path() / ("miruteka-replay-" + std::to_string(entropy()))).string();
        fs::copy(MIRUTEKA_GAME_DIR, run.workDir, fs::copy_options::recursive);
        // The copy may bring a saved game along; without it the run starts from options.saveFile
        // or from none.
        fs::remove(fs::path(run.workDir) / "dat" / "Savedata.dat");
    } else {
        run.workDir = options.keepDir;
    }
    if (!options.saveFile.empty())
        std::ofstream(fs::path(run.workDir) / "dat" / "Savedata.dat", std::ios::binary) << options.saveFile;
    std::ofstream(fs::path(run.workDir) / "script.txt") << script;

    std::string command = "cd '" + run.workDir + "' && '" MIRUTEKA_REPLAY_BIN "' script.txt --trace trace.txt " +
                          options.extraArgs + " 2>replay.log";
    int status = std::system(command.c_str());
    // A shell ended by a signal has no exit code and gives -1.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    std::ifstream trace(fs::path(run.workDir) / "trace.txt");
    for (std::string line; std::getline(trace, line);) {
        // The heading itself is not stored: the lines "frame 1", "a", "b" give frames[0] = {a, b}.
        if (line.rfind("frame ", 0) == 0)
            run.frames.emplace_back();
        else if (run.frames.empty())
            run.startUp.push_back(line);
        else
            run.frames.back().push_back(line);
    }
    return run;
}
