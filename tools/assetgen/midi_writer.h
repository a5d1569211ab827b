// A small writer of standard MIDI files (SMF format 0, one track).
#pragma once

#include "output.h"

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// The variable-length quantity of SMF delta times: 7 bits a byte, high bit
// set on every byte but the last.
void appendVarLen(Bytes& out, std::uint32_t value);

class MidiSong {
public:
    explicit MidiSong(int ticksPerQuarter = 480) : division_(ticksPerQuarter) {}

    int division() const { return division_; }

    void trackName(const std::string& name);
    void tempo(std::uint32_t tick, double bpm);
    void timeSignature(std::uint32_t tick, int numerator, int denominator);
    void program(int channel, int program);               // at tick 0
    void control(int channel, int controller, int value); // at tick 0
    // A note from tick for duration ticks; channel 0..15, key 0..127, velocity 1..127.
    void note(int channel, std::uint32_t tick, std::uint32_t duration, int key, int velocity);
    // The end of the track, where a looping player starts over.
    void setLength(std::uint32_t ticks) { length_ = ticks; }
    std::uint32_t length() const { return length_; }

    Bytes smf() const;

private:
    struct Event {
        std::uint32_t tick;
        int order;        // at one tick: meta 0, set-up 1, note off 2, note on 3
        std::uint32_t seq;
        std::vector<std::uint8_t> data;
    };
    void add(std::uint32_t tick, int order, std::vector<std::uint8_t> data);

    int division_;
    std::uint32_t length_ = 0;
    std::vector<Event> events_;
};

} // namespace assetgen
