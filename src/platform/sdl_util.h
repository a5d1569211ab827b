// Small pure helpers of the SDL backend: how the 640 x 480 picture fits the
// window, how window points map back to it, the clock and the frame wait,
// the PNG chunk check. No SDL or OpenGL here, so they can be tested alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kit::sdl {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle centred in an output of width x height; the
// rest of the output shows black bars.
Rect letterbox(int width, int height);

// The integer factor by which the picture is first enlarged (nearest
// neighbour) before the smooth fit into `fit`: the smallest integer at least
// as large as the fit's scale, from 1 to maxFactor.
int prescaleFactor(const Rect& fit, int maxFactor);

// A point of a window of windowWidth x windowHeight (the picture letterboxed
// into it) as a pixel of the 640 x 480 screen; points on the bars are clamped
// to the picture's edge.
void windowToScreen(int wx, int wy, int windowWidth, int windowHeight, int& sx, int& sy);

// Milliseconds from startMs to nowMs on the 31-bit clock (modulo 2^31, so a
// wrap of the clock between them is counted right).
int elapsedMs(int nowMs, int startMs);

// CLOCK_MONOTONIC in nanoseconds.
long long monotonicNs();
// Sleeps until monotonicNs() reaches the deadline (again when a signal
// wakes it early).
void sleepUntilNs(long long deadline);

// The kit's clock: CLOCK_MONOTONIC in whole milliseconds, masked to 31 bits.
int monotonicClockMs();

// Milliseconds still to go at nowMs until periodMs have passed since
// startMs; 0 once they have.
int frameWaitRemaining(int nowMs, int startMs, int periodMs);

// Sleeps until monotonicClockMs() is periodMs past startMs: on an absolute
// deadline, so it neither polls nor wakes early, and never returns before.
void sleepUntilElapsed(int startMs, int periodMs);

// For bytes that begin with the PNG signature: true when every chunk up to
// IEND, IHDR first, lies whole inside the bytes. (libpng spends long on a
// chunk length that runs far past the end of a damaged file.)
bool pngChunksIntact(std::span<const unsigned char> bytes);

// The name of the lock file that keeps a second copy with this caption from
// starting ("kit-" and a hash of the caption).
std::string lockFileName(const std::string& caption);

} // namespace kit::sdl
