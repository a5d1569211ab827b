/*
 * Writes problems to stderr, each key once: the asset functions build a key and a message and end
 * in reportProblem, where the lock guards both the set of told keys and the write.
 */
#include "report.h"

#include "asset_file.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace kit {
namespace {

std::mutex reportLock;
std::set<std::string, std::less<>> told;

} // namespace

void reportProblem(std::string_view key, std::string_view message) {
    std::lock_guard<std::mutex> guard(reportLock);
    // The key alone decides: a second message under a known key is dropped even when its words
    // differ.
    if (!told.emplace(key).second) return;
    // One write, so that lines of two threads never mix.
    std::string line = "miruteka: ";
    line.append(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void reportAssetProblem(const char* path, std::string_view why) {
    const std::string name = path ? path : "(no path)";
    std::string message = "cannot load " + name + ": ";
    message.append(why);
    // The prefix keeps asset keys apart from others such as "soundfont".
    reportProblem("asset " + name, message);
}

bool readAsset(const char* path, std::vector<unsigned char>& bytes) {
    if (archive::readWholeAssetFile(path, bytes)) return true;
    reportAssetProblem(path, archive::assetFileFailure());
    return false;
}

void forgetReportedProblems() {
    std::lock_guard<std::mutex> guard(reportLock);
    told.clear();
}

} // namespace kit
