/*
 * Reads the monotonic clock in nanoseconds and sleeps until a time on it.
 */
#include "clock.h"

#include <cerrno>
#include <ctime>

namespace kit {

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void sleepUntilNs(long long deadline) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000LL), static_cast<long>(deadline % 1'000'000'000LL)};
    // The deadline is absolute, so resuming after a signal adds no delay.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

} // namespace kit
