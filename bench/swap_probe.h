// What the swap probe keeps in its shared file, at offset 0.
#pragma once

struct ProbeCounts {
    unsigned long long swaps; // buffer swaps so far
    long long firstSwapNs;    // CLOCK_MONOTONIC of the first swap
    long long lastSwapNs;     // and of the latest
    long long firstSwapCpuNs; // CPU time of the whole process (all threads) up to the first swap
};
