// Fuzz target: any bytes as a MIDI tune, through the check every tune passes
// before the synthesizer gets it. Nothing may crash, hang or read outside the
// bytes; a tune taken is a standard MIDI file whose header names a track
// count the check found, and the answer is the same each time.
#include "midi_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    const std::string fault = kit::midiFault(bytes);
    if (fault != kit::midiFault(bytes)) std::abort();
    if (!fault.empty()) return 0;
    if (size < 14 + 8 + 4 || std::memcmp(data, "MThd", 4) != 0) std::abort();
    const unsigned tracks = data[10] << 8 | data[11];
    if (tracks == 0 || tracks > kit::kMostMidiTracks || (data[12] & 0x80) != 0) std::abort();
    return 0;
}
