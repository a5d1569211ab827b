#include "music_render.h"

#include "midi_check.h"
#include "synth_setup.h"

#include <utility>

namespace kit::synth {

PassAndTail renderPassAndTail(std::span<const unsigned char> midi, double sampleRate, const std::string& soundfont,
                              double tailSeconds, double maxSeconds) {
    PassAndTail out;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    if (!isStandardMidi(midi) || !newGameSynth(sampleRate, soundfont, settings, synth)) return out;
    fluid_player_t* player = new_fluid_player(synth);
    // Played once and cut where a looping player would start it over: a
    // looping FluidSynth player retries a piece it cannot read without end.
    if (player && fluid_player_add_mem(player, midi.data(), midi.size()) == FLUID_OK &&
        fluid_player_play(player) == FLUID_OK) {
        // The synthesizer's own block: the player moves on once per block, so
        // the end of the pass is seen within 64 samples.
        constexpr int kBlock = 64;
        const auto maxFrames = static_cast<std::size_t>(maxSeconds * sampleRate);
        const auto tailFrames = static_cast<std::size_t>(tailSeconds > 0 ? tailSeconds * sampleRate : 0);
        float left[kBlock], right[kBlock];
        std::vector<float>* into = &out.pass;
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && out.pass.size() / 2 < maxFrames) {
            if (fluid_synth_write_float(synth, kBlock, left, 0, 1, right, 0, 1) != FLUID_OK) break;
            const int total = fluid_player_get_total_ticks(player);
            // The end of track: this block is where a looping player would
            // have started over, the first block of what rings on.
            if (total > 0 && fluid_player_get_current_tick(player) >= total) {
                into = &out.tail;
                break;
            }
            for (int i = 0; i < kBlock; ++i) {
                out.pass.push_back(left[i]);
                out.pass.push_back(right[i]);
            }
        }
        // The tail: the player has nothing more to send; the synthesizer
        // rings on by itself (the player is stopped only afterwards, as
        // stopping it silences every channel at once).
        if (into == &out.tail) {
            for (std::size_t at = 0;;) {
                for (int i = 0; i < kBlock && at < tailFrames; ++i, ++at) {
                    out.tail.push_back(left[i]);
                    out.tail.push_back(right[i]);
                }
                if (at >= tailFrames || fluid_synth_write_float(synth, kBlock, left, 0, 1, right, 0, 1) != FLUID_OK)
                    break;
            }
        }
        // A piece that could not be read ends at once, with nothing played.
        if (fluid_player_get_total_ticks(player) <= 0) {
            out.pass.clear();
            out.tail.clear();
        }
        fluid_player_stop(player);
    }
    if (player) delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

std::vector<float> renderLoop(std::span<const unsigned char> midi, double sampleRate, const std::string& soundfont,
                              double maxSeconds) {
    return renderPassAndTail(midi, sampleRate, soundfont, 0, maxSeconds).pass;
}

std::vector<float> foldTail(std::vector<float> pass, std::span<const float> tail) {
    const std::size_t length = pass.size() & ~std::size_t{1}; // whole frames
    pass.resize(length);
    if (length == 0) return pass;
    for (std::size_t i = 0, at = 0; i + 1 < tail.size(); i += 2) {
        pass[at] += tail[i];
        pass[at + 1] += tail[i + 1];
        at += 2;
        if (at == length) at = 0;
    }
    return pass;
}

std::vector<float> renderSeamlessLoop(std::span<const unsigned char> midi, double sampleRate,
                                      const std::string& soundfont, double tailSeconds, double maxSeconds) {
    PassAndTail rendered = renderPassAndTail(midi, sampleRate, soundfont, tailSeconds, maxSeconds);
    return foldTail(std::move(rendered.pass), rendered.tail);
}

} // namespace kit::synth
