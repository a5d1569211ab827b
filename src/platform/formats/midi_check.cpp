/*
 * Reads a MIDI file from header to last chunk and returns the first fault found as a short phrase,
 * or an empty string. The header's fields are checked first, then the chunks are walked, and each
 * track chunk gets its own TrackReader, confined to that chunk's bytes. The reader hands back the
 * track's length in ticks and its note count, from which the final checks on the whole tune are
 * made.
 */
#include "midi_check.h"

#include <cstdint>

namespace kit {

namespace {

std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool isChunk(const unsigned char* p, const char* id) {
    return p[0] == id[0] && p[1] == id[1] && p[2] == id[2] && p[3] == id[3];
}

// One track's events, from `at` to `end`.
class TrackReader {
public:
    // The range from at to end must lie inside the bytes; the reads below are tested against end
    // only.
    TrackReader(const unsigned char* bytes, std::size_t at, std::size_t end) : b_(bytes), at_(at), end_(end) {}

    // "" when the track reads to its end of track; `ticks` is then its length
    // and `notes` counts its sounding note ons.
    std::string read(std::uint64_t& ticks, unsigned& notes) {
        ticks = 0;
        notes = 0;
        unsigned running = 0; // the status a data byte continues; 0 for none
        for (;;) {
            std::uint32_t delta = 0;
            if (!number(delta)) return "a delta time runs past its track or over four bytes";
            ticks += delta;
            // Tested after each delta, and one delta is under 2^28, so the 64-bit sum cannot wrap
            // before the limit stops it.
            if (ticks > 0x7FFFFFFF) return "a track longer than 2^31 - 1 ticks";
            if (at_ >= end_) return "a track ends without its end of track";
            unsigned status = b_[at_];
            if (status >= 0x80) {
                ++at_;
            } else if (running == 0) {
                return "an event without a status byte";
            } else {
                // The byte just looked at is already data, so the position stays on it.
                status = running;
            }
            if (status < 0xF0) {
                // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
                // channel messages two.
                const std::size_t data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                if (end_ - at_ < data) return "a channel message runs past its track";
                for (std::size_t k = 0; k < data; ++k)
                    if (b_[at_ + k] >= 0x80) return "a channel message with a data byte of 0x80 or more";
                // A note on with velocity 0 means note off, so it does not count as a sound.
                if ((status & 0xF0) == 0x90 && b_[at_ + 1] > 0) ++notes;
                at_ += data;
                running = status;
                continue;
            }
            running = 0; // system exclusive and meta events end a running status
            if (status == 0xF0 || status == 0xF7) {
                std::uint32_t length = 0;
                // The length is compared with the bytes left, not added to the position, so no sum
                // can overflow.
                if (!number(length) || length > end_ - at_) return "a system exclusive event runs past its track";
                at_ += length;
                continue;
            }
            if (status != 0xFF) return "a system message that has no place in a file";
            if (at_ >= end_) return "a meta event runs past its track";
            const unsigned type = b_[at_++];
            std::uint32_t length = 0;
            if (!number(length) || length > end_ - at_) return "a meta event runs past its track";
            // The end of track is the one way out of the loop without a fault.
            if (type == 0x2F) return length == 0 ? "" : "an end of track with data";
            if (type == 0x51) {
                if (length != 3) return "a tempo not of three bytes";
                // A tempo of zero would give a beat no duration; the three bytes are zero together
                // only when their OR is.
                if ((b_[at_] | b_[at_ + 1] | b_[at_ + 2]) == 0) return "a tempo of zero";
            }
            at_ += length;
        }
    }

private:
    // A variable-length number of at most four bytes inside the track.
    bool number(std::uint32_t& value) {
        // Seven bits per byte, highest first, with the top bit set while more follow: 0x81 0x48
        // gives 1 * 128 + 72 = 200. A fourth byte that still has its top bit set is a failure.
        value = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_ >= end_) return false;
            const unsigned char byte = b_[at_++];
            value = value << 7 | (byte & 0x7F);
            if (byte < 0x80) return true;
        }
        return false;
    }

    const unsigned char* b_;
    std::size_t at_;
    std::size_t end_;
};

} // namespace

// The order of the tests matters: the 14 bytes required first cover the header fields read below
// and keep b.size() - 8 from wrapping.
std::string midiFault(std::span<const unsigned char> b) {
    if (b.size() < 14 || !isChunk(b.data(), "MThd")) return "no MIDI header";
    const std::uint32_t headerLength = be32(&b[4]);
    if (headerLength < 6 || headerLength > b.size() - 8) return "a MIDI header shorter than 6 bytes or cut";
    const unsigned format = b[8] << 8 | b[9];
    const unsigned tracks = b[10] << 8 | b[11];
    const unsigned division = b[12] << 8 | b[13];
    if (format > 2) return "a MIDI format other than 0, 1 or 2";
    if (tracks == 0 || tracks > kMostMidiTracks) return "no tracks, or more than " + std::to_string(kMostMidiTracks);
    if (format == 0 && tracks != 1) return "a format 0 tune with more than one track";
    if (division & 0x8000) return "a division in SMPTE frames";
    if (division == 0) return "a division of zero ticks";
    // A header longer than six bytes is stepped over by its stated length.
    std::size_t pos = 8 + headerLength;
    unsigned found = 0, notes = 0;
    std::uint64_t longest = 0;
    // Fewer than eight bytes cannot hold a chunk header, so such a tail is ignored.
    while (b.size() - pos >= 8) {
        const std::uint32_t length = be32(&b[pos + 4]);
        if (length > b.size() - pos - 8) return "a chunk longer than the file";
        if (isChunk(&b[pos], "MTrk")) {
            // Counted before the track is read, so the number in a fault message starts at 1.
            if (++found > tracks) return "more tracks than the header says";
            std::uint64_t ticks = 0;
            unsigned trackNotes = 0;
            std::string fault = TrackReader(b.data(), pos + 8, pos + 8 + length).read(ticks, trackNotes);
            if (!fault.empty()) return "track " + std::to_string(found) + ": " + fault;
            notes += trackNotes;
            if (ticks > longest) longest = ticks;
        }
        pos += 8 + length;
    }
    // Too many tracks were refused in the loop, so a difference here can only mean too few.
    if (found != tracks) return "fewer tracks than the header says";
    if (notes == 0) return "not one note";
    if (longest == 0) return "a tune that lasts no time";
    return "";
}

} // namespace kit
