#include "music_render.h"

#include "midi_check.h"
#include "synth_setup.h"

namespace kit::synth {

std::vector<float> renderLoop(std::span<const unsigned char> midi, double sampleRate, const std::string& soundfont,
                              double maxSeconds) {
    std::vector<float> out;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    if (!sdl::isStandardMidi(midi) || !newGameSynth(sampleRate, soundfont, settings, synth)) return out;
    fluid_player_t* player = new_fluid_player(synth);
    // Played once and cut where a looping player would start it over: a
    // looping FluidSynth player retries a piece it cannot read without end.
    if (player && fluid_player_add_mem(player, midi.data(), midi.size()) == FLUID_OK &&
        fluid_player_play(player) == FLUID_OK) {
        // The synthesizer's own block: the player moves on once per block, so
        // the end of the pass is seen within 64 samples.
        constexpr int kBlock = 64;
        const auto maxFrames = static_cast<std::size_t>(maxSeconds * sampleRate);
        float left[kBlock], right[kBlock];
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && out.size() / 2 < maxFrames) {
            if (fluid_synth_write_float(synth, kBlock, left, 0, 1, right, 0, 1) != FLUID_OK) break;
            const int total = fluid_player_get_total_ticks(player);
            if (total > 0 && fluid_player_get_current_tick(player) >= total) break; // the end of track
            for (int i = 0; i < kBlock; ++i) {
                out.push_back(left[i]);
                out.push_back(right[i]);
            }
        }
        // A piece that could not be read ends at once, with nothing played.
        if (fluid_player_get_total_ticks(player) <= 0) out.clear();
        fluid_player_stop(player);
    }
    if (player) delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

} // namespace kit::synth
