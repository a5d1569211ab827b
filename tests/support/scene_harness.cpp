#include "scene_harness.h"

#include "assets.h"
#include "kit.h"
#include "kit_control.h"
#include "save_data.h"
#include "shared.h"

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
    auto write = [&](const std::string& gamePath, const std::string& bytes) {
        std::string relative = gamePath;
        for (char& c : relative)
            if (c == '\\') c = '/';
        fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    };
    const std::string png("\x89PNG\r\n\x1a\n", 8), jpg("\xFF\xD8\xFF\xE0", 4);
    // A MIDI file of one empty track: the header, then a track holding only its end.
    const std::string mid("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xFF\x2F\0", 26);
    const std::string wav("RIFF\0\0\0\0WAVE", 12);
    char name[64];
    write("image\\title\\han.png", png);
    write("image\\title\\cr.png", png);
    for (int i = 1; i <= 5; ++i) {
        std::snprintf(name, sizeof name, "image\\title\\screen_%02d.jpg", i);
        write(name, jpg);
        std::snprintf(name, sizeof name, "image\\title\\setumei_%02d.png", i);
        write(name, png);
    }
    write("image\\sinkei\\back_01.jpg", jpg);
    write("image\\wakaremiti\\back.jpg", jpg);
    write("image\\densya\\keiziban.jpg", jpg);
    write("dat\\p_sukoa3.png", png);
    write("image\\wakaremiti\\block.png", png);
    write("image\\wakaremiti\\dokan.png", png);
    write("image\\densya\\aku.png", png);
    for (int i = 1; i <= 6; ++i) {
        std::snprintf(name, sizeof name, "image\\sounds\\Sound_%02d.mid", i);
        write(name, mid);
    }
    for (int i = 1; i <= 11; ++i) {
        std::snprintf(name, sizeof name, "image\\sounds\\Kouka_%02d.wav", i);
        write(name, wav);
    }
    for (char suit : std::string("cdhs"))
        for (int rank = 1; rank <= 13; ++rank) {
            std::snprintf(name, sizeof name, "image\\%c%02d.png", suit, rank);
            write(name, png);
        }
    for (int i = 1; i <= 8; ++i) {
        std::snprintf(name, sizeof name, "image\\ura%d.png", i);
        write(name, png);
    }
}

} // namespace

SceneHarness::SceneHarness() {
    kit::resetKit();
    kit::installBackend(&backend_);
    std::vector<std::string>* sink = &lines_;
    kit::setTraceSink([sink](std::string_view line) { sink->emplace_back(line); });
    kit::seedRandom(1);

    oldDir_ = fs::current_path().string();
    std::random_device entropy;
    workDir_ = (fs::temp_directory_path() / ("miruteka-test-" + std::to_string(entropy()))).string();
    fs::create_directories(fs::path(workDir_) / "dat");
    writeStandIns(workDir_);
    fs::current_path(workDir_);

    SceneId = SCENE_TITLE;
    std::memset(keyHold, 0, sizeof keyHold);
    mouseX = mouseY = frameStartMs = fadeAlpha = 0;
    std::memset(&saveData, 0, sizeof saveData);
    assets = Assets{};
    kit::startKit();
    loadAssets();
    visitAssetHandles(assets, [](int handle, const std::string& name) { kit::nameHandle(handle, name); });
    lines_.clear();
}

SceneHarness::~SceneHarness() {
    kit::setTraceSink({});
    kit::installBackend(nullptr);
    kit::resetKit();
    std::error_code ignored;
    fs::current_path(oldDir_, ignored);
    fs::remove_all(workDir_, ignored);
}

void SceneHarness::runFrame(SceneFn scene) {
    lines_.clear();
    kit::clearScreen();
    updateKeyHold();
    frameStartMs = kit::readClockMs();
    kit::readMousePosition(&mouseX, &mouseY);
    scene();
    kit::presentScreen();
    kit::waitFrameEnd(frameStartMs, 30);
    ++frames_;
}

void SceneHarness::runFrames(int count, SceneFn scene) {
    for (int i = 0; i < count; ++i) runFrame(scene);
}

void SceneHarness::tap(int scanCode, SceneFn scene) {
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
