// Medal tables for the tests, the benchmark and the measurements: a sink
// that counts what the rules ask of the kit and draws its own random
// numbers, tables with medals at random places, and tables played full.
#pragma once

#include "pusher_motion.h"
#include "pusher_sink.h"
#include "save_record.h"

#include <cstdint>

// A small deterministic generator (64-bit LCG, high bits out).
class TableRandom {
public:
    explicit TableRandom(std::uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    int upTo(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n + 1)); } // 0..n
    float range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() % 1000000) / 1000000.0f; }

private:
    std::uint64_t state_;
};

// Counts every call; random numbers from its own generator; the clock
// stands still until advanced.
class CountingSink : public PusherSink {
public:
    explicit CountingSink(std::uint64_t seed) : random_(seed) {}
    void drawMedal(int) override { ++draws; }
    void placeMedal(int, float, float, float) override { ++placements; }
    int randomInt(int n) override { ++randoms; return random_.upTo(n); }
    void playSound(PusherSound) override { ++sounds; }
    int readClockMs() override { return clockMs; }
    void drawBonusTexts(int, int) override { ++texts; }

    long long draws = 0, placements = 0, randoms = 0, sounds = 0, texts = 0;
    int clockMs = 3600000;

private:
    TableRandom random_;
};

// medals slots (from 0 up) at random places: a quarter dropping or riding
// on the pusher's top, the rest on the table in layers 1 to 3.
void fillRandomTable(SaveData& table, std::uint64_t seed, int medals);

// Plays the rules for `frames` frames from where the table stands: the
// pusher, the medal pass, then a new medal in every free slot from a random
// place of the shooter, as if the player never ran out of shots.
void playTableFull(SaveData& table, PusherState& scene, PusherSink& sink, std::uint64_t seed, int frames);

// Slots in use.
int medalsInUse(const SaveData& table);
