// The system's monotonic clock, and sleeping on it until an absolute time:
// what the kit's clock and the frame wait stand on (frame_wait.h). The same
// header for every system; each provides it in its own folder
// (os/posix/clock.cpp).
#pragma once

namespace kit {

// The monotonic clock in nanoseconds (CLOCK_MONOTONIC on POSIX).
long long monotonicNs();
// Sleeps until monotonicNs() reaches the deadline (again when a signal
// wakes it early).
void sleepUntilNs(long long deadline);

} // namespace kit
