// The limiter on the game's final mix (music and effects summed in floating
// point): a sample at or under the threshold passes bit for bit; a louder one
// is bent along a soft knee toward full scale, which it never reaches, so an
// effect on a peak of the music never clips. No SDL here.
#pragma once

namespace kit::sdl {

// -0.9 dBFS: our tunes peak at -2 dBFS or lower, and effects stay under them.
inline constexpr float kLimiterThreshold = 0.9f;
// Under full scale by more than one step of 16 bits.
inline constexpr float kLimiterCeiling = 0.9998f;

// Limits `count` samples in place.
void limitMix(float* samples, int count);

} // namespace kit::sdl
