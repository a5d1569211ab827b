// The digests of a run's trace, as tests/golden keeps them: one line for the
// start-up (the lines before "frame 1"), one for each 100 frames (FNV-1a 64
// over each frame's mark and lines, with their line ends), one for the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TraceDigest {
public:
    static constexpr int kFramesPerDigest = 100;

    // The next line of the trace, without its line end.
    void add(std::string_view line);
    // The digest lines of the trace so far, for a run that ended with exitStatus.
    std::vector<std::string> lines(int exitStatus) const;
    // The same, each ended by '\n'.
    std::string text(int exitStatus) const;

private:
    struct Fnv {
        std::uint64_t value = 0xcbf29ce484222325ull;
        void add(std::string_view line);
    };
    Fnv startUp_;
    long long startUpLines_ = 0;
    long long frames_ = 0; // frames begun
    Fnv block_;            // the frames of the block under way
    std::vector<std::string> done_; // lines of the blocks finished
};
