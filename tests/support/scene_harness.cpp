#include "scene_harness.h"

#include "asset_table.h"
#include "kit.h"
#include "kit_control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// Writes a stand-in for every file of the catalogue: enough of each format's
// signature for the headless kit to accept it.
void writeStandIns(const fs::path& root) {
    const std::string png("\x89PNG\r\n\x1a\n", 8), jpg("\xFF\xD8\xFF\xE0", 4);
    // A MIDI file of one track holding one note of a beat, then its end.
    const std::string mid("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x0C\0\x90\x3C\x40\x60\x80\x3C\x40\0\xFF\x2F\0", 34);
    // The length is given because the text holds zero bytes: read as a plain C string it would end
    // after "RIFF", 4 bytes instead of 12.
    const std::string wav("RIFF\0\0\0\0WAVE", 12);
    // A model of 12 one-triangle objects: enough for every model drawn by its objects (the reels show 12).
    std::string mqo = "Metasequoia Document\nFormat Text Ver 1.0\n";
    for (int k = 0; k < 12; ++k)
        mqo += "Object \"o" + std::to_string(k) +
               "\" {\n vertex 3 {\n  0 0 0\n  1 0 0\n  0 1 0\n }\n face 1 {\n  3 V(0 1 2)\n }\n}\n";
    mqo += "Eof\n";
    forEachAssetFile([&](const std::string& gamePath, const AssetEntry& entry) {
        std::string relative = gamePath;
        // Here a backslash would be part of a file name, so a\b.png must become a/b.png to land in
        // a folder.
        for (char& c : relative)
            if (c == '\\') c = '/';
        const bool jpeg = relative.ends_with(".jpg");
        const std::string& bytes = entry.kind == AssetKind::Music ? mid
                                   : entry.kind == AssetKind::Sound ? wav
                                   : entry.kind == AssetKind::Model ? mqo
                                   : jpeg                           ? jpg
                                                                    : png;
        fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    });
}

} // namespace

SceneHarness::SceneHarness() {
    kit::resetKit();
    kit::EntryOptions options;
    options.assets = &assets_;
    kit::installBackend(&backend_, options);
    shared_->saveFile = {"dat/Savedata.dat", false};
    std::vector<std::string>* sink = &lines_;
    // The sink keeps a pointer to lines_, so the harness has to stay at its address while the sink
    // is set.
    kit::setTraceSink([sink](std::string_view line) { sink->emplace_back(line); });
    kit::seedRandom(1);

    oldDir_ = fs::current_path().string();
    std::random_device entropy;
    workDir_ = (fs::temp_directory_path() / ("miruteka-test-" + std::to_string(entropy()))).string();
    fs::create_directories(fs::path(workDir_) / "dat");
    writeStandIns(workDir_);
    fs::current_path(workDir_);

    kit::startKit();
    loadAssets(shared_->assets);
    visitAssetHandles(shared_->assets, [](int handle, const std::string& name) { kit::nameHandle(handle, name); });
    // Starting and loading may have traced lines too; a test begins with none.
    lines_.clear();
}

SceneHarness::~SceneHarness() {
    // The sink goes first because it points into this object, and the current folder is left
    // before it is deleted.
    kit::setTraceSink({});
    kit::installBackend(nullptr);
    kit::resetKit();
    std::error_code ignored;
    fs::current_path(oldDir_, ignored);
    fs::remove_all(workDir_, ignored);
}

bool SceneHarness::runFrame(const SceneFn& scene) {
    lines_.clear();
    ++frames_;
    // Without the leading :: the call would find this member instead of the global function.
    return ::runFrame(*shared_, scene);
}

void SceneHarness::runFrames(int count, const SceneFn& scene) {
    for (int i = 0; i < count; ++i) runFrame(scene);
}

void SceneHarness::tap(int scanCode, const SceneFn& scene) {
    press(scanCode);
    runFrame(scene);
    release(scanCode);
}

bool SceneHarness::drew(const std::string& line) const {
    for (const std::string& l : lines_)
        if (l == line) return true;
    return false;
}

int SceneHarness::count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : lines_)
        if (l.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}
