// The kit's clock as the backends that run in real time read it, and the
// wait that gives every frame its period: milliseconds on the 31-bit clock
// (clock31.h), from the system's monotonic clock (clock.h).
#pragma once

namespace kit {

// Milliseconds from startMs to nowMs on the 31-bit clock (modulo 2^31, so a
// wrap of the clock between them is counted right).
int elapsedMs(int nowMs, int startMs);

// The kit's clock: the monotonic clock in whole milliseconds, masked to 31 bits.
int monotonicClockMs();

// Milliseconds still to go at nowMs until periodMs have passed since
// startMs; 0 once they have.
int frameWaitRemaining(int nowMs, int startMs, int periodMs);

// Sleeps until monotonicClockMs() is periodMs past startMs: on an absolute
// deadline, so it neither polls nor wakes early, and never returns before.
void sleepUntilElapsed(int startMs, int periodMs);

} // namespace kit
