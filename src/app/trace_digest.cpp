/*
 * Folds trace lines into two running hashes, one for the lines before the first frame mark and one
 * for the block of frames under way. add closes a full block only when the next mark arrives.
 * lines copies the open block's value without changing state.
 */
#include "trace_digest.h"

#include <cstdio>

namespace {

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string blockLine(long long first, long long last, std::uint64_t value) {
    return "frames " + std::to_string(first) + "-" + std::to_string(last) + " " + hex(value);
}

// A frame's mark: "frame N" comes before the frame's calls.
bool isFrameMark(std::string_view line) {
    return line.substr(0, 6) == "frame ";
}

} // namespace

void TraceDigest::Fnv::add(std::string_view line) {
    for (unsigned char c : line) value = (value ^ c) * 0x100000001b3ull;
    // Hashing the line end too keeps "ab", "c" apart from "a", "bc".
    value = (value ^ static_cast<unsigned char>('\n')) * 0x100000001b3ull;
}

void TraceDigest::add(std::string_view line) {
    if (isFrameMark(line)) {
        // A new frame; the block of the frames before it is complete at each 100.
        if (frames_ > 0 && frames_ % kFramesPerDigest == 0) {
            // The mark of frame 101 finds frames_ at 100 and writes "frames 1-100".
            done_.push_back(blockLine(frames_ - kFramesPerDigest + 1, frames_, block_.value));
            block_ = Fnv{};
        }
        ++frames_;
        block_.add(line);
    } else if (frames_ == 0) {
        startUp_.add(line);
        ++startUpLines_;
    } else {
        block_.add(line);
    }
}

std::vector<std::string> TraceDigest::lines(int exitStatus) const {
    std::vector<std::string> out;
    out.push_back("start-up " + std::to_string(startUpLines_) + " lines " + hex(startUp_.value));
    out.insert(out.end(), done_.begin(), done_.end());
    const long long finished = static_cast<long long>(done_.size()) * kFramesPerDigest;
    // After 250 frames finished is 200 and this adds "frames 201-250"; after exactly 100, done_ is
    // still empty and the full block comes out here.
    if (frames_ > finished) out.push_back(blockLine(finished + 1, frames_, block_.value));
    out.push_back("end after " + std::to_string(frames_) + " frames, exit " + std::to_string(exitStatus));
    return out;
}

std::string TraceDigest::text(int exitStatus) const {
    std::string out;
    for (const std::string& line : lines(exitStatus)) out += line + '\n';
    return out;
}
