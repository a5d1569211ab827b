/*
 * Bends each loud sample from its own value alone, keeping no state between samples or calls.
 */
#include "mix_limiter.h"

#include <cmath>

namespace kit::sdl {

void limitMix(float* samples, int count) {
    constexpr float knee = kLimiterCeiling - kLimiterThreshold;
    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        const float magnitude = std::fabs(x);
        // Negated so that a NaN, for which > is false, enters this branch too.
        if (!(magnitude > kLimiterThreshold)) {
            if (std::isnan(x)) samples[i] = 0; // never a NaN to the device
            continue;
        }
        // The slope is 1 at the threshold, so the curve joins without a kink; 1.0 becomes about
        // 0.976.
        float bent = kLimiterThreshold + knee * std::tanh((magnitude - kLimiterThreshold) / knee);
        if (bent > kLimiterCeiling) bent = kLimiterCeiling;
        samples[i] = x < 0 ? -bent : bent;
    }
}

} // namespace kit::sdl
