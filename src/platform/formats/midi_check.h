// The check a MIDI tune passes before the synthesizer gets it: the whole
// file read event by event, as a standard MIDI file player reads it. A tune
// the synthesizer's player cannot read to its end (or one that takes no time
// to play) makes a looping player start it over without end inside one
// render call, so whatever is not a plain, finite piece is refused here. No
// SDL or FluidSynth here: the check is tested and fuzzed alone.
#pragma once

#include <span>
#include <string>

namespace kit {

// The most tracks a tune may have: ours have one, and a tune of 16 channels
// seldom needs more than 17 (the synthesizer's player takes only so many).
inline constexpr unsigned kMostMidiTracks = 64;

// "" for a tune the game plays, else what is wrong with it in a few words.
// A playable tune has an "MThd" header of 6 bytes or more with format 0
// (one track), 1 or 2, a track count from 1 to kMostMidiTracks matching the
// "MTrk" chunks that follow (other chunks are skipped), and a division in
// ticks per beat (not SMPTE frames, which the synthesizer does not play).
// Every track is read event by event inside its chunk: delta times of at most
// four bytes, channel messages (running status allowed after a channel
// message, not after a meta or system exclusive event) with data bytes under
// 0x80, system exclusive and meta events whose lengths stay inside the chunk,
// tempos of three bytes and not zero, and an end of track that closes the
// track (bytes after it in the chunk are ignored). The tune has at least one
// note (a note on with a velocity) and lasts at least one tick, and no track
// runs past 2^31 - 1 ticks.
std::string midiFault(std::span<const unsigned char> bytes);

// True when midiFault finds nothing wrong.
inline bool isStandardMidi(std::span<const unsigned char> bytes) { return midiFault(bytes).empty(); }

} // namespace kit
