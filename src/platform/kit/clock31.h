// The kit's millisecond clock is 31 bits wide: it counts from 0 to 2^31 - 1
// and then starts again at 0 (after about 24.8 days). Every clock value and
// every difference of two clock values is taken here, so that a wrap
// between two readings is counted right everywhere.
#pragma once

#include <cstdint>

namespace kit {

constexpr std::int64_t kClockModulo = std::int64_t{1} << 31;

// Any millisecond count as a reading of the 31-bit clock.
constexpr int clockValue(std::int64_t ms) { return static_cast<int>(ms & (kClockModulo - 1)); }

// Milliseconds from the reading `earlier` to the reading `later`, modulo 2^31.
constexpr int clockDifference(int later, int earlier) {
    return clockValue(static_cast<std::int64_t>(later) - earlier);
}

} // namespace kit
