/*
 * Collects timed MIDI events in whatever order the caller adds them and turns them into the bytes
 * of a one-track file. The public setters encode their event and hand it to add, which only
 * appends. Sorting, delta times, running status and the end mark are left to smf, which changes
 * nothing in the song and so can be called again after more events.
 */
#include "midi_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assetgen {

// Groups come out lowest first, so they are gathered in a buffer and written backwards: 480 gives
// 0x60, then 0x83, and is stored as 83 60. The limit is 28 bits, which four groups of 7 just hold.
void appendVarLen(Bytes& out, std::uint32_t value) {
    if (value > 0x0FFFFFFF) throw std::runtime_error("MIDI delta time too large");
    std::uint8_t bytes[4];
    int n = 0;
    bytes[n++] = value & 0x7f;
    while (value >>= 7) bytes[n++] = static_cast<std::uint8_t>((value & 0x7f) | 0x80);
    while (n > 0) out.push_back(bytes[--n]);
}

void MidiSong::add(std::uint32_t tick, int order, std::vector<std::uint8_t> data) {
    events_.push_back(Event{tick, order, static_cast<std::uint32_t>(events_.size()), std::move(data)});
}

void MidiSong::trackName(const std::string& name) {
    std::vector<std::uint8_t> d{0xff, 0x03};
    Bytes len;
    appendVarLen(len, static_cast<std::uint32_t>(name.size()));
    d.insert(d.end(), len.begin(), len.end());
    d.insert(d.end(), name.begin(), name.end());
    add(0, 0, std::move(d));
}

void MidiSong::tempo(std::uint32_t tick, double bpm) {
    // Microseconds per quarter note, sent as three bytes, high byte first: 120 bpm gives 500000,
    // or 07 A1 20.
    const auto us = static_cast<std::uint32_t>(std::lround(60000000.0 / bpm));
    add(tick, 0, {0xff, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
                  static_cast<std::uint8_t>(us)});
}

void MidiSong::timeSignature(std::uint32_t tick, int numerator, int denominator) {
    // The file stores the denominator as a power of two: 8 becomes 3.
    int power = 0;
    while ((1 << power) < denominator) ++power;
    add(tick, 0, {0xff, 0x58, 0x04, static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(power), 24, 8});
}

void MidiSong::program(int channel, int program) {
    add(0, 1, {static_cast<std::uint8_t>(0xc0 | (channel & 15)), static_cast<std::uint8_t>(program & 127)});
}

void MidiSong::control(int channel, int controller, int value) {
    add(0, 1, {static_cast<std::uint8_t>(0xb0 | (channel & 15)), static_cast<std::uint8_t>(controller & 127),
               static_cast<std::uint8_t>(value & 127)});
}

void MidiSong::note(int channel, std::uint32_t tick, std::uint32_t duration, int key, int velocity) {
    if (key < 0 || key > 127 || duration == 0) throw std::runtime_error("bad MIDI note");
    velocity = std::clamp(velocity, 1, 127);
    const auto status = static_cast<std::uint8_t>(0x90 | (channel & 15));
    add(tick, 3, {status, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)});
    // A note-on with velocity 0 ends the note (and shares the running status).
    add(tick + duration, 2, {status, static_cast<std::uint8_t>(key), 0});
}

Bytes MidiSong::smf() const {
    std::vector<const Event*> order;
    for (const Event& e : events_) order.push_back(&e);
    std::sort(order.begin(), order.end(), [](const Event* a, const Event* b) {
        if (a->tick != b->tick) return a->tick < b->tick;
        if (a->order != b->order) return a->order < b->order;
        // std::sort is not stable; the sequence number keeps events that tie in the order they
        // were added.
        return a->seq < b->seq;
    });

    Bytes track;
    std::uint32_t now = 0;
    std::uint8_t running = 0;
    for (const Event* e : order) {
        // A length of 0 means none was set, and the track then ends at its last event.
        if (e->tick > length_ && length_ != 0) throw std::runtime_error("MIDI event after the end of the song");
        appendVarLen(track, e->tick - now);
        now = e->tick;
        const std::uint8_t status = e->data[0];
        if (status < 0xf0 && status == running) {
            track.insert(track.end(), e->data.begin() + 1, e->data.end());
        } else {
            track.insert(track.end(), e->data.begin(), e->data.end());
            // Meta events cancel running status, so the next channel event must carry its status
            // byte again.
            running = status < 0xf0 ? status : 0;
        }
    }
    // Pads with silence up to the set length: with length 1920 and a last event at 1900 the end
    // mark waits 20 ticks.
    appendVarLen(track, std::max(length_, now) - now);
    track.insert(track.end(), {0xff, 0x2f, 0x00});

    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    out.push_back(static_cast<std::uint8_t>(division_ >> 8));
    out.push_back(static_cast<std::uint8_t>(division_));
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // The size counts the end mark too, so it is taken once the track is complete.
    const auto n = static_cast<std::uint32_t>(track.size());
    out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

} // namespace assetgen
