// The train: a cab view down an endless double track, a notch lever from the
// emergency brake to power 5, stations at random distances, and a score for
// how exactly the train stops at each one. A score below 0 or Space ends the
// run with the result banner; a beaten high score is saved.
#pragma once

struct Shared;

constexpr int DENSYA_SLOTS = 10; // track slots, recycled from the back to the front

struct DensyaScene {
    int densyaState;          // 0 set-up pending, 1 fading in, 2 driving
    int notch;                // -6 emergency brake, -5..-1 brake, 0 coasting, 1..5 power
    double speedKmh;          // kept within 0..80
    double totalDistance;     // world units travelled; the camera's z
    int distanceDriven;       // cm, shown on the panel
    int distanceToStation;    // cm to the next stopping point; negative once passed
    int densyaScore;          // points; 1000 at the start of a run
    float railZ[DENSYA_SLOTS];       // z of each track slot
    int stationOnSlot[DENSYA_SLOTS]; // 1 when the slot shows the station
    int railBackSlot;         // rearmost slot
    int railFrontSlot;        // frontmost slot
    int stationSegments;      // slots given the station so far; 10 when no placement is under way
    int placingStation;       // 1 while recycled slots get the station
    int stationApproached;    // 1 once the placement for the current station has begun
    int penaltyTimer;         // frames since the last repeating penalty; idle, it stops at 11. Kept across runs
    int stopState;            // 0 running to the station, 1 stopped at it, 2 departing, 3 overshot
    int stopTime;             // clock of the scored stop, ms
    int densyaEndState;       // 0 playing, 1 end requested this frame, 2 result banner
    int densyaBannerTime;     // clock when the banner (re)started, ms
};

void densyaFrame(Shared& shared, DensyaScene& d);
