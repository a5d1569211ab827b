// Music made on a thread of its own and handed to the audio device through a
// ring of blocks, so that neither the frame loop nor the audio device ever
// waits on the synthesizer: the frame loop posts what to play in a mailbox
// held only for a pointer's copy, the device's callback takes whatever blocks
// are ready (silence when there are none), and a synthesizer that does not
// return from a render only silences the music. No SDL or FluidSynth here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kit::sdl {

// A tune as the game loaded it: its MIDI file's name ("Sound_01.mid") and
// bytes.
struct Tune {
    std::string name;
    std::vector<unsigned char> midi;
};

// What the music thread plays through: made on that thread and used only
// there.
class MusicSynth {
public:
    virtual ~MusicSynth() = default;
    // Cuts what plays, then loops the tune from its start; null only cuts.
    virtual void play(const Tune* tune) = 0;
    // Renders interleaved stereo frames of what plays, full scale 1.
    virtual void render(float* out, int frames) = 0;
};

class MusicPipe {
public:
    static constexpr int kBlockFrames = 256;
    // A render of one block longer than this is a synthesizer that hangs.
    static constexpr long long kRenderBudgetNs = 1'000'000'000;

    MusicPipe();
    MusicPipe(const MusicPipe&) = delete;
    MusicPipe& operator=(const MusicPipe&) = delete;
    ~MusicPipe(); // stop(1000)

    // Starts the music thread, which first makes its synthesizer with `make`
    // (null when it cannot be made: the music stays silent).
    void start(std::function<std::unique_ptr<MusicSynth>()> make);
    bool started() const { return thread_.joinable(); }
    // Waits until the synthesizer is made; true when there is one.
    bool waitReady();
    // Loops the tune from its start (null stops the music) from the next
    // device callback on. Never waits on the music thread.
    void play(std::shared_ptr<const Tune> tune);
    // The device's callback: the next frames of the tune posted last, silence
    // where none are ready. Never waits.
    void fill(float* out, int frames);
    // True when the music thread has been in one render for longer than
    // kRenderBudgetNs (it will not be waited for).
    bool hung() const;
    // Asks the music thread to end and waits for it: for its synthesizer to
    // be made, then up to boundMs for it to end; a thread still rendering then
    // is left behind with what it uses. False when it was. Afterwards the pipe is as new (silent, no thread); fill must not
    // run meanwhile.
    bool stop(int boundMs);

private:
    struct State;
    static void run(std::shared_ptr<State> state, std::function<std::unique_ptr<MusicSynth>()> make);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace kit::sdl
