/*
 * Finds a soundfont file on disk and builds a FluidSynth synthesizer with it loaded; the empty
 * path that the search gives when it finds nothing makes the construction fail.
 */
#include "synth_setup.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kit::synth {

namespace {

bool isFile(const std::string& path) {
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string findSoundfont() {
    if (const char* list = std::getenv("SDL_SOUNDFONTS")) {
        std::string all(list);
        std::size_t start = 0;
        // The list "a;" gives "a" and then "", which isFile rejects; an end at all.size() puts
        // start one past it, and the loop stops.
        while (start <= all.size()) {
            std::size_t end = all.find(';', start);
            if (end == std::string::npos) end = all.size();
            std::string candidate = all.substr(start, end - start);
            if (isFile(candidate)) return candidate;
            start = end + 1;
        }
    }
    for (const char* file : kSoundfontFiles)
        if (isFile(file)) return file;
    return {};
}

bool newGameSynth(double sampleRate, const std::string& soundfont, fluid_settings_t*& settings, fluid_synth_t*& synth) {
    settings = nullptr;
    synth = nullptr;
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
    fluid_settings_t* s = new_fluid_settings();
    if (!s) return false;
    // The settings are filled in before new_fluid_synth, which takes the sample rate from them as
    // it is created.
    fluid_settings_setnum(s, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(s, "synth.gain", kSynthGain);
    fluid_settings_setint(s, "synth.lock-memory", 0);
    // The player advances with the samples rendered, not with a system timer.
    fluid_settings_setstr(s, "player.timing-source", "sample");
    fluid_synth_t* made = new_fluid_synth(s);
    if (!made || soundfont.empty() || fluid_synth_sfload(made, soundfont.c_str(), 1) == FLUID_FAILED) {
        // The synthesizer refers to its settings, so it is deleted first.
        if (made) delete_fluid_synth(made);
        delete_fluid_settings(s);
        return false;
    }
    settings = s;
    synth = made;
    return true;
}

} // namespace kit::synth
