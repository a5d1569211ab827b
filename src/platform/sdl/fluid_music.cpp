/*
 * Plays MIDI tunes through FluidSynth and finds the soundfont for it. findMusicSource checks the
 * file before makeMusicSynth builds the synthesizer from it; play then sets up a looping player,
 * and render pulls the sound out of the synthesizer in blocks. One synthesizer serves one tune
 * after another, and a null player_ means silence.
 */
#include "music_synth.h"

#include "report.h"
#include "synth_setup.h"

#include <fluidsynth.h>

#include <algorithm>
#include <vector>

namespace kit::sdl {

namespace {

// The game's synthesizer as the music thread plays through it.
class FluidMusic final : public MusicSynth {
public:
    FluidMusic(fluid_settings_t* settings, fluid_synth_t* synth) : settings_(settings), synth_(synth) {}
    FluidMusic(const FluidMusic&) = delete;
    FluidMusic& operator=(const FluidMusic&) = delete;
    ~FluidMusic() override {
        // The player goes first, as it works on the synthesizer, and the synthesizer goes before
        // the settings it was made from.
        cut();
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }

    // Null when the soundfont cannot be loaded (told in one line).
    static std::unique_ptr<MusicSynth> make(int rate, const std::string& soundfont) {
        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;
        if (!synth::newGameSynth(rate, soundfont, settings, synth)) {
            reportProblem("soundfont", "cannot load the soundfont " + soundfont + ": playing without music");
            return nullptr;
        }
        return std::make_unique<FluidMusic>(settings, synth);
    }

    void play(const Tune* tune) override {
        cut();
        if (!tune) return;
        fluid_player_t* player = new_fluid_player(synth_);
        if (!player) return;
        if (fluid_player_add_mem(player, tune->midi.data(), tune->midi.size()) != FLUID_OK) {
            delete_fluid_player(player);
            return;
        }
        // -1 repeats the piece without end.
        fluid_player_set_loop(player, -1);
        if (fluid_player_play(player) != FLUID_OK) {
            delete_fluid_player(player);
            return;
        }
        // Set only once the player has started: each failure above leaves player_ null after
        // cut(), so render gives silence.
        player_ = player;
    }

    // Left and right interleave in `out`: both channels step by 2, left from index 0 and right
    // from index 1, so 2 * frames floats are written.
    void render(float* out, int frames) override {
        if (player_)
            fluid_synth_write_float(synth_, frames, out, 0, 2, out, 1, 2);
        else
            std::fill(out, out + 2 * frames, 0.0f);
    }

private:
    // Stops the piece, cuts the notes that still sound and resets programs
    // and controllers.
    void cut() {
        if (!player_) return;
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        player_ = nullptr;
        // The next piece reuses this synthesizer, so it must not inherit the programs or
        // controllers of the last.
        fluid_synth_system_reset(synth_);
    }

    fluid_settings_t* settings_;
    fluid_synth_t* synth_;
    fluid_player_t* player_ = nullptr;
};

} // namespace

std::string findMusicSource() {
    std::string soundfont = synth::findSoundfont();
    if (soundfont.empty()) {
        reportProblem("soundfont", std::string("no soundfont found (none of $SDL_SOUNDFONTS, ") +
                                       synth::kSoundfontFiles[0] + ", " + synth::kSoundfontFiles[1] +
                                       "): playing without music");
        return {};
    }
    if (!fluid_is_soundfont(soundfont.c_str())) {
        // The same key as in make(), so a run tells of the soundfont once.
        reportProblem("soundfont", "cannot load the soundfont " + soundfont + ": playing without music");
        return {};
    }
    return soundfont;
}

std::unique_ptr<MusicSynth> makeMusicSynth(int rate, const std::string& source) { return FluidMusic::make(rate, source); }

} // namespace kit::sdl
