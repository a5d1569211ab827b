// Fixed runs of the whole game through the replay runner, each compared with
// the digests of the trace it gave when it was recorded: a change that is
// not meant to change what the game does must leave every trace byte for
// byte as it was.
//
// tests/golden/NAME.script is a replay script whose second line reads
// "# args: ..." (the runner's options besides --no-render and --trace);
// NAME.digest holds the digests. After a change that is meant to change
// traces, record them again with
//     MIRUTEKA_RECORD_GOLDENS=1 ctest --test-dir build -R GoldenTrace
// and say in the commit which runs changed and why.
#include "replay_run.h"
#include "trace_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The run's trace through the digests the browser's runner gives too.
std::vector<std::string> digestLines(const ReplayRun& run) {
    TraceDigest digest;
    for (const std::string& line : run.startUp) digest.add(line);
    for (int n = 1; n <= static_cast<int>(run.frames.size()); ++n) {
        digest.add("frame " + std::to_string(n));
        for (const std::string& line : run.frame(n)) digest.add(line);
    }
    return digest.lines(run.exitStatus);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

std::vector<std::string> goldenNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(MIRUTEKA_GOLDEN_DIR))
        if (entry.path().extension() == ".script") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class GoldenTrace : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTrace, MatchesItsRecording) {
    const fs::path dir = MIRUTEKA_GOLDEN_DIR;
    const std::string script = readText(dir / (GetParam() + ".script"));
    const std::string argsTag = "# args: ";
    const std::size_t at = script.find(argsTag);
    ASSERT_NE(at, std::string::npos) << "the script names no args";
    const std::string args = script.substr(at + argsTag.size(), script.find('\n', at) - at - argsTag.size());

    ReplayRun run = runReplay(script, "--no-render " + args);
    const std::vector<std::string> got = digestLines(run);
    const fs::path digestFile = dir / (GetParam() + ".digest");
    if (std::getenv("MIRUTEKA_RECORD_GOLDENS")) {
        std::ofstream out(digestFile, std::ios::binary);
        out << "# Trace digests of " << GetParam() << ".script (FNV-1a 64): start-up, each "
            << TraceDigest::kFramesPerDigest << " frames, the end.\n";
        for (const std::string& line : got) out << line << '\n';
        GTEST_SKIP() << "recorded " << digestFile;
    }
    const std::vector<std::string> want = lines(readText(digestFile));
    ASSERT_FALSE(want.empty()) << "no recording: " << digestFile;
    for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i)
        ASSERT_EQ(got[i], want[i]) << "the trace first differs here (keep the run with MIRUTEKA_KEEP_REPLAYS=1: "
                                   << run.workDir << "/trace.txt)";
    EXPECT_EQ(got.size(), want.size());
}

INSTANTIATE_TEST_SUITE_P(Runs, GoldenTrace, ::testing::ValuesIn(goldenNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

} // namespace
