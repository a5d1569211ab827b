// The kit's clock and the frame wait: the time left across the 31-bit wrap,
// and a wait that never ends early.
#include "clock.h"
#include "frame_wait.h"

#include <gtest/gtest.h>


namespace {

TEST(FrameWait, CountsTheTimeLeftAcrossTheWrap) {
    struct Case {
        int now, start, period, remaining;
    };
    constexpr int kTop = 0x7FFFFFFF;
    const Case cases[] = {
        {1000, 1000, 30, 30},
        {1029, 1000, 30, 1},
        {1030, 1000, 30, 0},     // time is up
        {1100, 1000, 30, 0},     // a long frame: no wait at all
        {5, kTop - 10, 30, 14},  // the clock wrapped: 16 ms passed
        {19, kTop - 10, 30, 0},  // 30 ms passed across the wrap
        {kTop, kTop - 40, 30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::frameWaitRemaining(c.now, c.start, c.period), c.remaining) << c.now << " since " << c.start;
    EXPECT_EQ(kit::elapsedMs(19, kTop - 10), 30);
}

TEST(FrameWait, NeverEndsBeforeThePeriodHasPassed) {
    // Starts anywhere within a millisecond and a little in the past, short
    // periods and none: each wait ends with the clock at least the period on.
    for (int k = 0; k < 40; ++k) {
        const int start = kit::monotonicClockMs() - k % 3;
        const int period = k % 7;
        kit::sleepUntilElapsed(start, period);
        EXPECT_GE(kit::elapsedMs(kit::monotonicClockMs(), start), period) << "wait " << k;
        if (k % 5 == 0) usleep(130 * (k % 7)); // move within the millisecond
    }
}

} // namespace
