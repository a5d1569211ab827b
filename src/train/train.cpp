#include "train.h"

#include "kit.h"
#include "save_data.h"
#include "scene_common.h"
#include "shared.h"

#include <cstdlib>

namespace {

// ---- the train's numbers -------------------------------------------------------

// Change of speedKmh per frame, by notch from -6 (index 0) to 5 (index 11).
constexpr double kSpeedChange[12] = {
    -0.99,                               // emergency brake
    -0.11, -0.09, -0.07, -0.05, -0.01,   // brake 5 .. brake 1
    -0.005,                              // coasting
    0.01, 0.05, 0.07, 0.09, 0.11,        // power 1 .. power 5
};
constexpr int kLowestNotch = -6;
constexpr int kHighestNotch = 5;
constexpr double kTopSpeedKmh = 80;

constexpr int kStartScore = 1000;
constexpr int kStationBaseCm = 16500;    // a station lies 16500 cm ahead ...
constexpr int kStationSpreadCm = 100000; // ... plus 0..100000 cm
constexpr int kApproachCm = 15000;       // the platform starts to come in from here
constexpr int kPowerLimitCm = 7500;      // power closer than this costs points
constexpr int kStopWindowCm = 500;       // a stop this close scores 500 - |distance|
constexpr int kOvershootCm = -501;       // moving this far past the mark is an overshoot
constexpr int kExactStopScore = 2000;
constexpr int kPowerPenalty = 10;
constexpr int kEmergencyBrakePenalty = 10;
constexpr int kOvershootPenalty = 500;
constexpr int kStandingPenalty = 250;
constexpr int kPenaltyRepeatFrames = 10;
constexpr int kStandingMs = 3500;        // the stop lasts this long before the departure chime
constexpr int kNextStationMs = 5500;     // after the stop, the next station is set

// ---- the scenery ------------------------------------------------------------------

constexpr float kSlotLength = 1500;
constexpr double kRecycleBehind = 750;   // a slot this far behind the camera moves to the front
constexpr int kStationSlots = 10;        // slots that carry the station model
constexpr float kTrackY = -200;
constexpr float kSecondTrackX = 450;
constexpr float kLandScale = 14;
constexpr double kLandAhead = 12000;
constexpr float kLandY = -100;
constexpr float kEyeX = -100;

constexpr int kLampCount = 11;           // brake lamps 0..5, power lamps 6..10
constexpr int kFirstPowerLamp = 6;

// 1. The sky.
void drawSky() { kit::drawBox(0, 0, 640, 480, kit::makeColor(100, 100, 120), 1); }

// 2. The track slots, the stations on them and the land ahead; the camera
// only after them, so the models of a frame are seen from where the cab
// stood a frame before. That is how the view behaves; keep the order.
void drawScenery(const Shared& s, const DensyaScene& d) {
    const Assets& a = s.assets;
    for (int i = 0; i < DENSYA_SLOTS; ++i) {
        kit::setModelPosition(a.senroModel, 0, kTrackY, d.railZ[i]);
        kit::drawModel(a.senroModel);
        kit::setModelPosition(a.senroModel, kSecondTrackX, kTrackY, d.railZ[i]);
        kit::drawModel(a.senroModel);
        if (d.stationOnSlot[i] == 1) {
            kit::setModelPosition(a.ekiModel, 0, kTrackY, d.railZ[i]);
            kit::drawModel(a.ekiModel);
        }
    }
    kit::setModelScale(a.kiriModel, kLandScale, kLandScale, kLandScale);
    kit::setModelPosition(a.kiriModel, 0, kLandY, static_cast<float>(d.totalDistance + kLandAhead));
    kit::drawModel(a.kiriModel);
    kit::setCamera(kEyeX, 0, static_cast<float>(d.totalDistance), 0, 0, 0);
}

int nextSlot(int slot) { return slot + 1 == DENSYA_SLOTS ? 0 : slot + 1; }

// 3. At most one slot a frame: the one left behind goes to the front, with
// the station on it while a placement is under way.
void recycleTrack(DensyaScene& d) {
    if (d.totalDistance - kRecycleBehind < d.railZ[d.railBackSlot]) return;
    const int slot = d.railBackSlot;
    d.railZ[slot] = d.railZ[d.railFrontSlot] + kSlotLength;
    if (d.placingStation == 1) {
        d.stationOnSlot[slot] = 1;
        d.stationSegments += 1;
    } else {
        d.stationOnSlot[slot] = 0;
    }
    d.railBackSlot = nextSlot(d.railBackSlot);
    d.railFrontSlot = nextSlot(d.railFrontSlot);
}

int nextStationCm() { return kStationBaseCm + kit::randomInt(kStationSpreadCm); }

// 4. A new run. penaltyTimer and the end state carry over.
void setUpRun(DensyaScene& d) {
    for (int i = 0; i < DENSYA_SLOTS; ++i) {
        d.railZ[i] = kSlotLength * i;
        d.stationOnSlot[i] = 0;
    }
    d.railBackSlot = 0;
    d.railFrontSlot = DENSYA_SLOTS - 1;
    d.speedKmh = 0;
    d.totalDistance = 0;
    d.distanceDriven = 0;
    d.distanceToStation = nextStationCm();
    d.notch = 0;
    d.densyaScore = kStartScore;
    d.stationSegments = kStationSlots;
    d.placingStation = 0;
    d.stationApproached = 0;
    d.stopState = 0;
    d.densyaState = 1;
}

// 5. The overlay over the scenery; when it ends the music starts and the
// train drives in the same frame.
void fadeIn(Shared& s, DensyaScene& d) {
    if (!stepFadeIn(s)) return;
    kit::playMusic(s.assets.sound05Music);
    d.densyaState = 2;
}

// 6.1 One notch each way a frame, towards power first.
void moveLever(const Shared& s, DensyaScene& d) {
    if ((s.justPressed(KEY_UP) || s.justPressed(KEY_RIGHT)) && d.notch != kHighestNotch) d.notch += 1;
    if ((s.justPressed(KEY_DOWN) || s.justPressed(KEY_LEFT)) && d.notch != kLowestNotch) d.notch -= 1;
}

// 6.2
void changeSpeed(DensyaScene& d) {
    d.speedKmh += kSpeedChange[d.notch - kLowestNotch];
    if (d.speedKmh >= kTopSpeedKmh)
        d.speedKmh = kTopSpeedKmh;
    else if (d.speedKmh <= 0)
        d.speedKmh = 0;
}

// 6.3 Half the speed counts in the cm distances, cut towards zero each
// frame: below 2 km/h the driven distance stands still and the distance to
// the station falls by 1 cm a frame down to 0 and no further.
void advance(DensyaScene& d) {
    d.totalDistance += d.speedKmh;
    d.distanceDriven = static_cast<int>(d.distanceDriven + d.speedKmh / 2);
    d.distanceToStation = static_cast<int>(d.distanceToStation - d.speedKmh / 2);
}

// 6.4 and 6.5: the next recycled slots carry the station once it is near.
// The flag is taken before the approach, so the placement begins a frame later.
void approachStation(DensyaScene& d) {
    d.placingStation = d.stationSegments < kStationSlots ? 1 : 0;
    if (d.distanceToStation <= kApproachCm && d.stationSegments == kStationSlots && d.stationApproached == 0) {
        d.stationSegments = 0;
        d.stationApproached = 1;
    }
}

void penalise(const Shared& s, DensyaScene& d, int points) {
    kit::playSound(s.assets.kouka02Sound);
    d.densyaScore -= points;
}

// 6.6 Power near the station costs points every 10 frames; otherwise the
// timer counts up to 11 and rests.
void powerNearStation(const Shared& s, DensyaScene& d) {
    if (d.distanceToStation <= kPowerLimitCm && d.notch >= 1) {
        if (d.penaltyTimer >= kPenaltyRepeatFrames) {
            penalise(s, d, kPowerPenalty);
            d.penaltyTimer = 1;
        } else {
            d.penaltyTimer += 1;
        }
    } else if (d.penaltyTimer <= kPenaltyRepeatFrames) {
        d.penaltyTimer += 1;
    }
}

// 6.7
void emergencyBrakeWhileMoving(const Shared& s, DensyaScene& d) {
    if (d.notch == kLowestNotch && d.penaltyTimer >= kPenaltyRepeatFrames && d.speedKmh > 0) {
        penalise(s, d, kEmergencyBrakePenalty);
        d.penaltyTimer = 0;
    }
}

// 6.8 Once per station, standing still within 500 cm of the mark.
void scoredStop(const Shared& s, DensyaScene& d) {
    if (d.distanceToStation < -kStopWindowCm || d.distanceToStation > kStopWindowCm || d.speedKmh != 0 ||
        d.stopState != 0)
        return;
    d.densyaScore += d.distanceToStation == 0 ? kExactStopScore : kStopWindowCm - std::abs(d.distanceToStation);
    d.stopTime = kit::readClockMs();
    d.stopState = 1;
    kit::playSound(s.assets.kouka04Sound);
}

// 6.9
void overshoot(const Shared& s, DensyaScene& d) {
    if (d.distanceToStation <= kOvershootCm && d.speedKmh > 0 && d.stopState == 0) {
        penalise(s, d, kOvershootPenalty);
        d.stopState = 3;
    }
}

// 6.10 Moving off too early costs points every 10 frames; at 3500 ms the
// departure chime.
void standAtStation(const Shared& s, DensyaScene& d) {
    if (d.stopState == 1 && clockSince(d.stopTime) < kStandingMs && d.speedKmh > 0 &&
        d.penaltyTimer >= kPenaltyRepeatFrames) {
        penalise(s, d, kStandingPenalty);
        d.penaltyTimer = 0;
    }
    if (d.stopState == 1 && clockSince(d.stopTime) >= kStandingMs) {
        kit::playSound(s.assets.kouka03Sound);
        d.stopState = 2;
    }
}

// 6.11 From wherever the train stands.
void nextStation(DensyaScene& d) {
    if ((d.stopState == 2 && clockSince(d.stopTime) >= kNextStationMs) || d.stopState == 3) {
        d.distanceToStation = nextStationCm();
        d.stationApproached = 0;
        d.stopState = 0;
    }
}

// 6.
void drive(const Shared& s, DensyaScene& d) {
    moveLever(s, d);
    changeSpeed(d);
    advance(d);
    approachStation(d);
    powerNearStation(s, d);
    emergencyBrakeWhileMoving(s, d);
    scoredStop(s, d);
    overshoot(s, d);
    standAtStation(s, d);
    nextStation(d);
}

// 7. Over the fade overlay while it shows.
void drawPanel(const Shared& s, const DensyaScene& d) {
    kit::drawImage(0, 0, s.assets.keizibanImage, 0);
    const int colour = kit::makeColor(0, 100, 0);
    kit::drawText(10, 10, colour, "スコア%d Pt", d.densyaScore);
    kit::drawText(10, 30, colour, "ハイスコア%d Pt", s.saveData.bestDensya);
    kit::drawText(10, 50, colour, "スピード%.1f km/h", d.speedKmh);
    kit::drawText(10, 70, colour, "総合走行距離%d cm", d.distanceDriven);
    kit::drawText(250, 10, colour, "次の駅まで%d cm", d.distanceToStation);
}

// 8. Power lamps light from the middle rightwards, brake lamps from the
// middle leftwards.
void drawLever(const Shared& s, const DensyaScene& d) {
    for (int k = 0; k < kLampCount; ++k) {
        int lamp = 0;
        if (d.notch > 0 && k >= kFirstPowerLamp && k < kFirstPowerLamp + d.notch) lamp = 1;
        if (d.notch < 0 && k >= kFirstPowerLamp + d.notch && k < kFirstPowerLamp) lamp = 2;
        kit::drawImage(200 + 22 * k, 40, s.assets.akuImages[lamp], 0);
    }
}

// 9. Space ends the run in every state and restarts a banner that shows;
// a score below 0 ends it once. The high score is compared when the banner
// is over, and only a beaten one is saved.
void endOfRun(Shared& s, DensyaScene& d) {
    if (s.justPressed(KEY_SPACE)) d.densyaEndState = 1;
    if (d.densyaScore < 0 && d.densyaEndState == 0) d.densyaEndState = 1;
    startFinish(d.densyaEndState, d.densyaBannerTime);
    if (!finishBannerOver(s, d.densyaEndState, d.densyaBannerTime)) return;
    if (s.saveData.bestDensya < d.densyaScore) {
        s.saveData.bestDensya = d.densyaScore;
        writeSaveData(s);
    }
    leaveForTitle(s, d.densyaState, d.densyaEndState);
}

} // namespace

void densyaFrame(Shared& shared, DensyaScene& d) {
    drawSky();
    drawScenery(shared, d);
    recycleTrack(d);
    if (d.densyaState == 0) setUpRun(d);
    if (d.densyaState == 1) fadeIn(shared, d);
    if (d.densyaState == 2) drive(shared, d);
    drawPanel(shared, d);
    drawLever(shared, d);
    endOfRun(shared, d);
}
