// The check a tune passes before the synthesizer gets it.
#include "midi_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A standard MIDI file of the given tracks' events (each track's chunk
// length written to fit).
std::vector<unsigned char> midiFile(unsigned format, unsigned division, std::vector<std::vector<unsigned char>> tracks,
                                    int claimedTracks = -1) {
    // A negative claimedTracks makes the header tell the truth about the number of chunks. Any
    // other value goes in as given, so a case can claim 0xFFFF tracks while only one chunk
    // follows.
    const unsigned count = claimedTracks < 0 ? static_cast<unsigned>(tracks.size()) : static_cast<unsigned>(claimedTracks);
    // MIDI numbers are big-endian, so the count and the division go in high byte first: a division
    // of 480 (0x01E0) becomes 01 E0. The 6 is the length of the header's data: format, count and
    // division at two bytes each.
    std::vector<unsigned char> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<unsigned char>(format),
                                    static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count),
                                    static_cast<unsigned char>(division >> 8), static_cast<unsigned char>(division)};
    for (const auto& events : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        // The length is taken from the events actually passed in, so a cut or broken track still
        // sits in a well-formed chunk and has to be refused for its events.
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(events.size() >> shift));
        b.insert(b.end(), events.begin(), events.end());
    }
    return b;
}

// A tune of `notes` notes a beat apart, as our tunes are made.
std::vector<unsigned char> noteRun(int notes) {
    // Two events at time 0: a tempo of 0x07A120 = 500,000 microseconds per quarter note, then
    // program 0 on channel 0.
    std::vector<unsigned char> t = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00};
    for (int n = 0; n < notes; ++n) {
        // Keys run from 48 to 71 and start over, so even a long run stays below 0x80, where data
        // bytes end.
        const unsigned char key = static_cast<unsigned char>(48 + n % 24);
        // Each note is nine bytes. The delta time 0x83 0x60 reads as 3 * 128 + 96 = 480 ticks, one
        // beat at the division of 480 that the cases use.
        t.insert(t.end(), {0x00, 0x90, key, 0x64, 0x83, 0x60, 0x80, key, 0x40});
    }
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    return t;
}

TEST(MidiCheck, ReadsEveryEventBeforeTheSynthesizerGetsTheTune) {
    using Bytes = std::vector<unsigned char>;
    // The note sounds for 0x60 = 96 ticks. That length matters: a note switched on and never given
    // any time is expected to fail.
    const Bytes note = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40};
    const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
    // Joins events into one track, so a case can put a single bad event among good ones and the
    // rest of the track gives no other reason to refuse it.
    auto track = [](std::initializer_list<Bytes> parts) {
        Bytes t;
        for (const Bytes& p : parts) t.insert(t.end(), p.begin(), p.end());
        return t;
    };
    Bytes halfTune = noteRun(40);
    // 374 bytes become 187, which ends the track inside the twentieth note, after its delta time
    // and before the note-off that should follow.
    halfTune.resize(halfTune.size() / 2); // cut in half, its length fixed to the cut
    Bytes allFF(48, 0xFF);
    const std::string riff = "RIFF\x10\0\0\0WAVEfmt ";
    Bytes cutShort = midiFile(0, 480, {track({note, end})});
    // The chunk length was written before this byte went, so it now claims one byte more than the
    // file holds.
    cutShort.pop_back();
    struct Case {
        const char* name;
        Bytes bytes;
        bool playable;
    };
    // Some rows sit right at a limit: 64 tracks pass and 65 do not. The system exclusive length 8F
    // FF FF 7F is a valid four-byte number, 33,554,431, far beyond its track. Division 0xE728 has
    // its top bit set, which marks SMPTE time instead of ticks per beat.
    const Case cases[] = {
        {"a note and the end of track", midiFile(0, 480, {track({note, end})}), true},
        {"running status", midiFile(0, 480, {track({{0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00}, end})}), true},
        {"tempo, program, system exclusive",
         midiFile(0, 96, {track({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC5, 0x10},
                                 {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7}, note, end})}),
         true},
        {"a tempo track and a note track", midiFile(1, 480, {track({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, end}),
                                                             track({note, end})}),
         true},
        {"bytes after the end of track", midiFile(0, 480, {track({note, end, {0x00, 0x00}})}), true},
        {"a tune of forty notes", midiFile(0, 480, {noteRun(40)}), true},
        {"only an end of track (26 bytes)", midiFile(0, 480, {end}), false},
        {"the tune cut in half", midiFile(0, 480, {halfTune}), false},
        {"an empty track", midiFile(0, 480, {{}}), false},
        {"no end of track", midiFile(0, 480, {note}), false},
        {"an end of track with data", midiFile(0, 480, {track({note, {0x00, 0xFF, 0x2F, 0x01, 0x00}})}), false},
        {"a note that takes no time", midiFile(0, 480, {track({{0x00, 0x90, 0x3C, 0x40}, end})}), false},
        {"notes of no velocity only", midiFile(0, 480, {track({{0x00, 0x90, 0x3C, 0x00, 0x60, 0x80, 0x3C, 0x40}, end})}), false},
        {"all 0xFF", midiFile(0, 480, {allFF}), false},
        {"a system message", midiFile(0, 480, {track({note, {0x00, 0xF4}, end})}), false},
        {"a data byte of 0x80 or more", midiFile(0, 480, {track({{0x00, 0x90, 0xBC, 0x40}, note, end})}), false},
        {"no status to run on", midiFile(0, 480, {track({{0x00, 0x3C, 0x40}, note, end})}), false},
        {"running status after a meta event",
         midiFile(0, 480, {track({note, {0x00, 0xFF, 0x01, 0x01, 0x41, 0x60, 0x3C, 0x40}, end})}), false},
        {"a tempo of zero", midiFile(0, 480, {track({{0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, note, end})}), false},
        {"a tempo of two bytes", midiFile(0, 480, {track({{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, note, end})}), false},
        {"a meta event longer than its track", midiFile(0, 480, {track({note, {0x00, 0xFF, 0x01, 0x7F, 0x41}, end})}), false},
        {"a system exclusive longer than its track",
         midiFile(0, 480, {track({note, {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0xF7}, end})}), false},
        {"a delta time of five bytes", midiFile(0, 480, {track({{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}, note, end})}),
         false},
        {"SMPTE division", midiFile(0, 0xE728, {track({note, end})}), false},
        {"a division of zero", midiFile(0, 0, {track({note, end})}), false},
        {"64 tracks", midiFile(1, 480, std::vector<Bytes>(64, track({note, end}))), true},
        {"65 tracks", midiFile(1, 480, std::vector<Bytes>(65, track({note, end}))), false},
        {"65,535 tracks claimed", midiFile(1, 480, {track({note, end})}, 0xFFFF), false},
        {"two tracks claimed, one there", midiFile(1, 480, {track({note, end})}, 2), false},
        {"no tracks claimed", midiFile(1, 480, {track({note, end})}, 0), false},
        {"format 0 with two tracks", midiFile(0, 480, {track({note, end}), track({note, end})}), false},
        {"format 3", midiFile(3, 480, {track({note, end})}), false},
        {"no track chunk", midiFile(0, 480, {}, 1), false},
        {"a track longer than the file", cutShort, false},
        {"a WAV file", Bytes(riff.begin(), riff.end()), false},
    };
    for (const Case& c : cases) {
        // An empty fault means the tune is playable. The text is printed when a row goes wrong,
        // and isStandardMidi has to give the same verdict for the same bytes.
        const std::string fault = kit::midiFault(c.bytes);
        EXPECT_EQ(fault.empty(), c.playable) << c.name << ": " << fault;
        EXPECT_EQ(kit::isStandardMidi(c.bytes), c.playable) << c.name;
    }
}

} // namespace
