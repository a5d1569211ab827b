/*
 * Works out elapsed and remaining frame time on masked 31-bit readings, and sleeps to a deadline
 * on the full monotonic clock.
 */
#include "frame_wait.h"

#include "clock.h"
#include "clock31.h"

namespace kit {

int elapsedMs(int nowMs, int startMs) {
    return clockDifference(nowMs, startMs);
}

int monotonicClockMs() { return clockValue(monotonicNs() / 1'000'000LL); }

int frameWaitRemaining(int nowMs, int startMs, int periodMs) {
    const int elapsed = elapsedMs(nowMs, startMs);
    return elapsed >= periodMs ? 0 : periodMs - elapsed;
}

void sleepUntilElapsed(int startMs, int periodMs) {
    while (true) {
        const long long now = monotonicNs();
        const long long nowMs = now / 1'000'000LL;
        // The remainder comes from masked readings but is added to the unmasked nowMs, so a wrap
        // cannot misplace the deadline.
        const int remaining = frameWaitRemaining(clockValue(nowMs), startMs, periodMs);
        if (remaining == 0) return;
        // The clock reads the deadline from the first nanosecond of its millisecond on.
        sleepUntilNs((nowMs + remaining) * 1'000'000LL);
    }
}

} // namespace kit
