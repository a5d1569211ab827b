/*
 * Does the arithmetic for fitting the picture into a window, pacing frames, checking PNG structure
 * and naming lock files. Window points are mapped back through the same letterbox() that places
 * the picture, so the two agree. The frame wait measures on the masked millisecond clock but
 * sleeps on the full nanosecond one.
 */
#include "sdl_util.h"

#include "clock31.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace kit::sdl {

Rect letterbox(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    Rect r;
    // Cross-multiplied to compare the shapes without fractions. 1920 x 1080 is wider than 4:3, so
    // the height is kept and the width becomes 1440, with bars of 240 on either side. The doubled
    // terms round to the nearest pixel.
    if (static_cast<long long>(width) * kScreenHeight <= static_cast<long long>(height) * kScreenWidth) {
        r.w = width;
        r.h = static_cast<int>((static_cast<long long>(width) * kScreenHeight * 2 + kScreenWidth) / (2 * kScreenWidth));
    } else {
        r.h = height;
        r.w = static_cast<int>((static_cast<long long>(height) * kScreenWidth * 2 + kScreenHeight) / (2 * kScreenHeight));
    }
    r.w = std::clamp(r.w, 1, width);
    r.h = std::clamp(r.h, 1, height);
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

int prescaleFactor(const Rect& fit, int maxFactor) {
    // Both divisions round up: a fit of 1440 x 1080, scale 2.25, gives 3.
    int k = std::max((fit.w + kScreenWidth - 1) / kScreenWidth, (fit.h + kScreenHeight - 1) / kScreenHeight);
    return std::clamp(k, 1, std::max(maxFactor, 1));
}

void windowToScreen(int wx, int wy, int windowWidth, int windowHeight, int& sx, int& sy) {
    Rect r = letterbox(windowWidth, windowHeight);
    // In a 1920 x 1080 window the point (960, 540) is 720 into a picture 1440 wide, which gives
    // (320, 240).
    long long dx = static_cast<long long>(wx - r.x) * kScreenWidth;
    long long dy = static_cast<long long>(wy - r.y) * kScreenHeight;
    // Floor division, so points left of or above the picture stay outside it.
    long long x = dx >= 0 ? dx / r.w : -((-dx + r.w - 1) / r.w);
    long long y = dy >= 0 ? dy / r.h : -((-dy + r.h - 1) / r.h);
    sx = static_cast<int>(std::clamp<long long>(x, 0, kScreenWidth - 1));
    sy = static_cast<int>(std::clamp<long long>(y, 0, kScreenHeight - 1));
}

int elapsedMs(int nowMs, int startMs) {
    return clockDifference(nowMs, startMs);
}

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void sleepUntilNs(long long deadline) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000LL), static_cast<long>(deadline % 1'000'000'000LL)};
    // clock_nanosleep returns the error itself rather than setting errno. The deadline is
    // absolute, so going back to sleep after a signal adds no delay.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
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
        const int remaining = frameWaitRemaining(clockValue(nowMs), startMs, periodMs);
        if (remaining == 0) return;
        // The clock reads the deadline from the first nanosecond of its millisecond on.
        sleepUntilNs((nowMs + remaining) * 1'000'000LL);
    }
}

namespace {

std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

} // namespace

bool pngChunksIntact(std::span<const unsigned char> b) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 8 || !std::equal(signature, signature + 8, b.begin())) return false;
    std::size_t pos = 8;
    bool first = true;
    // Length, type and CRC take 12 bytes around the data; the CRC is not verified. An IHDR of 13
    // bytes moves pos from 8 to 33. The length check keeps pos within the bytes, so the unsigned
    // subtraction cannot wrap.
    while (b.size() - pos >= 12) {
        const std::uint32_t length = be32(&b[pos]);
        if (length > 0x7FFFFFFFu || length > b.size() - pos - 12) return false;
        const unsigned char* type = &b[pos + 4];
        if (first && !(type[0] == 'I' && type[1] == 'H' && type[2] == 'D' && type[3] == 'R')) return false;
        first = false;
        if (type[0] == 'I' && type[1] == 'E' && type[2] == 'N' && type[3] == 'D') return true;
        pos += 12 + length;
    }
    return false;
}

std::string lockFileName(const std::string& caption) {
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    // Taken as unsigned char so that bytes above 0x7F, as in UTF-8 captions, hash alike whether or
    // not char is signed.
    for (unsigned char c : caption) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "kit-%016llx.lock", static_cast<unsigned long long>(h));
    return name;
}

} // namespace kit::sdl
