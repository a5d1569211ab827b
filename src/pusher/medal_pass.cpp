#include "medal_pass.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kFallStep = 7;          // a dropping medal falls this much per frame
constexpr float kLandingHeight = -238;  // where a dropping medal has landed
constexpr float kLaneLeft = 150;        // x limits of dropping medals and of the pusher's lane
constexpr float kLaneRight = 485;
constexpr float kBackWall = 900;
constexpr float kCreep = 0.04f;         // drift of a landed dropping medal towards the back wall
constexpr double kTopEdge = 600;        // the pusher's top ends at pusherPos + 600
constexpr double kFace = 620;           // its face stands at pusherPos + 620
constexpr float kBackLine = 620;        // MEDAL_BACK behind it, MEDAL_FRONT in front
constexpr float kFrontEdge = 370;
constexpr float kEdgeFall = 10;         // fall per frame over an edge
constexpr float kTrayLeft = 100, kTrayRight = 545, kTrayDrift = 5;
constexpr float kPocketLeft = 290, kPocketRight = 360, kPocketHeight = -360;
constexpr float kPocketedX = -500;
constexpr float kGoneHeight = -600;     // a falling medal is finished here
constexpr float kSideLeft = 60, kSideRight = 575;
constexpr float kRailLeft = 90, kRailRight = 540, kRailZ = 420, kRailStep = 3;
constexpr float kSettleStep = 3;
constexpr float kPushedHeight = -295;   // only medals at least this high are pushed
constexpr double kReachSquared = 900;   // 30 squared
constexpr double kPushStep = 3;
constexpr double kRuleL12Back = 600;

// The floor of each table layer; other layers have none.
constexpr float kLayerFloor[4] = {0, -295, -292, -289};

bool onTable(std::int32_t state) { return state == MEDAL_BACK || state == MEDAL_FRONT; }

float sum(float a, double b) { return static_cast<float>(static_cast<double>(a) + b); }

enum class PushRule { Dropping, Layers12, Layer3 };

// The direction from one medal to another as a push uses it: the cosine and
// sine of atan2(dz, dx) in single precision, and the three comparisons that
// the rules make with the double-precision cosine.
struct Direction {
    float cosine, sine;
    bool cosineAtLeastOne, cosineNonNegative, cosineAtLeastThird;
};

// Through the maths library's atan2, cos and sin, as the rules are written.
Direction libraryDirection(double dx, double dz) {
    const double theta = std::atan2(dz, dx);
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    return {static_cast<float>(cosine), static_cast<float>(sine), cosine >= 1, cosine >= 0, 3 * cosine >= 1};
}

// Where dx or dz is zero, atan2 answers exactly +-0, +-pi/2 or +-pi by the
// signs alone, so the library's direction there is asked once per sign.
Direction exactDirection(float dx, float dz) {
    static const Direction zeroZ[2][2] = {
        {libraryDirection(1, 0), libraryDirection(-1, 0)},  // +0: dx from +0 up, dx from -0 down
        {libraryDirection(1, -0.0), libraryDirection(-1, -0.0)}};
    static const Direction zeroX[2] = {libraryDirection(0, 1), libraryDirection(0, -1)};
    if (dz == 0) return zeroZ[std::signbit(dz)][std::signbit(dx)];
    if (dx == 0) return zeroX[std::signbit(dz)];
    return libraryDirection(dx, dz);
}

// The same results for a fraction of the cost. cos(atan2(dz, dx)) is dx / r
// and sin is dz / r; computed so, they lie within about 1e-15 of the exact
// values, and so do the library's (a few units in the last place of theta,
// then of the cosine or sine). Where a window of kSure around the quick value
// rounds to one float and lies on one side of every threshold, the library's
// value rounds and compares the same way; anywhere else (near a rounding
// boundary, near 0 or 1, a zero or non-finite difference) ask the library.
constexpr double kSure = 1e-12;

// Medal j pushed in direction d: straight away from its pusher, or, when it
// lies to the pusher's right, forward (towards -z) and right by the same
// amount (always for dropping medals and layer 3; in layers 1 and 2 only
// while j is in the back part, z 600 or more).
void applyPush(SaveData& t, int j, const Direction& d, PushRule rule) {
    const double moveCos = kPushStep * d.cosine;
    const double moveSin = kPushStep * d.sine;
    bool forward = false;
    switch (rule) {
    case PushRule::Dropping: forward = d.cosineAtLeastThird; break;
    case PushRule::Layers12: forward = d.cosineAtLeastOne || (d.cosineNonNegative && t.medalZ[j] >= kRuleL12Back); break;
    case PushRule::Layer3: forward = d.cosineNonNegative; break;
    }
    if (forward)
        t.medalZ[j] = sum(t.medalZ[j], -moveCos);
    else
        t.medalZ[j] = sum(t.medalZ[j], moveSin);
    t.medalX[j] = sum(t.medalX[j], moveCos);
}

// Medal i pushes medal j by 3 when j lies within 30 of it. Only j moves.
void push(SaveData& t, int i, int j, PushRule rule) {
    const float dx = t.medalX[j] - t.medalX[i];
    const float dz = t.medalZ[j] - t.medalZ[i];
    const double ddx = dx, ddz = dz;
    // Only a distance known to be 30 or less: a non-finite position (read
    // from a damaged save) has no distance, and pushes nobody and is pushed
    // by nobody, rather than turning every medal of its layer into NaN.
    if (!(ddx * ddx + ddz * ddz <= kReachSquared)) return;
    applyPush(t, j, libraryDirection(ddx, ddz), rule);
}

bool pushesAsDropping(const SaveData& t, int i, int j) {
    return t.medalState[j] == MEDAL_DROPPING && j != i && t.medalY[j] >= kPushedHeight &&
           t.medalState[i] == MEDAL_DROPPING;
}

bool pushesInLayer(const SaveData& t, int i, int j, int layer) {
    return onTable(t.medalState[j]) && j != i && t.medalY[j] >= kPushedHeight && onTable(t.medalState[i]) &&
           t.medalLayer[i] == layer && t.medalLayer[j] == layer;
}

// Every pair tested, as the rules are written.
struct LiteralSearch {
    void begin(const SaveData&) {}
    void moved(const SaveData&, int) {}

    void pushDropping(SaveData& t, int i) {
        for (int j = 0; j < MEDAL_SLOTS; ++j)
            if (pushesAsDropping(t, i, j)) push(t, i, j, PushRule::Dropping);
    }

    void pushLayers(SaveData& t, int i) {
        for (int layer = 1; layer <= 3; ++layer) {
            const PushRule rule = layer == 3 ? PushRule::Layer3 : PushRule::Layers12;
            for (int j = 0; j < MEDAL_SLOTS; ++j)
                if (pushesInLayer(t, i, j, layer)) push(t, i, j, rule);
        }
    }
};

// Only the medals that the grid puts near. The grid's groups hold exactly
// the medals of one state and layer, and it leaves out the medals lower
// than the pushed height, so of the tests that decide a push only the exact
// reach remains.
//
// The pushes of one medal i never meet: a push moves only the medal j that
// it pushes, and whether and how j is pushed depends only on j and on i,
// which stands still during its own turn. So i pushes the same medals, by
// the same amounts, whatever the order: the pushes of i are worked out
// together from the positions before any of them, then stored, and leave
// the table exactly as in ascending j.
struct GridSearch {
    MedalGrid& grid;
    // The medals that may lie within reach of the pushing medal: their slots
    // and positions, then for each its direction, whether it is pushed, and
    // where it goes.
    static constexpr int kRoom = MEDAL_SLOTS + 4;
    alignas(16) std::int16_t slots[kRoom];
    alignas(16) float xs[kRoom], zs[kRoom];
    alignas(16) float cosines[kRoom], sines[kRoom];
    alignas(16) std::int32_t flags[kRoom];
    alignas(16) float newX[kRoom], newZ[kRoom];

    enum : std::int32_t { kPushed = 1, kIsSure = 2, kNonNegative = 4, kAtLeastThird = 8, kAtLeastOne = 16 };

    explicit GridSearch(MedalGrid& g) : grid(g) {}
    void begin(const SaveData& t) { grid.sync(t); }
    void moved(const SaveData& t, int slot) { grid.update(t, slot); }

    // The direction from (xi, zi) to each medal, and whether it is within
    // reach, first the quick way (dx / r, dz / r), then through the
    // library for the few that the quick way cannot settle. Returns whether
    // any medal is pushed.
    bool directions(int count, float xi, float zi) {
        std::int32_t unsure = 0, pushed = 0;
        for (int k = 0; k < count; ++k) {
            const double dx = static_cast<float>(xs[k] - xi), dz = static_cast<float>(zs[k] - zi);
            const double squared = dx * dx + dz * dz;
            const double inverse = 1 / std::sqrt(squared);
            const double cosine = dx * inverse, sine = dz * inverse;
            cosines[k] = static_cast<float>(cosine);
            sines[k] = static_cast<float>(sine);
            const bool sure = (static_cast<float>(cosine - kSure) == static_cast<float>(cosine + kSure)) &
                              (static_cast<float>(sine - kSure) == static_cast<float>(sine + kSure)) &
                              (std::abs(cosine) > 1e-6) & (std::abs(sine) > 1e-6) & (cosine < 1 - kSure) &
                              (std::abs(3 * cosine - 1) > 4 * kSure);
            const bool push = squared <= kReachSquared;
            const std::int32_t f = push * kPushed | sure * kIsSure | (cosine > 0) * kNonNegative |
                                   (3 * cosine > 1) * kAtLeastThird;
            flags[k] = f;
            unsure |= push & !sure;
            pushed |= push;
        }
        if (unsure)
            for (int k = 0; k < count; ++k) {
                if ((flags[k] & (kPushed | kIsSure)) != kPushed) continue;
                const Direction d = exactDirection(static_cast<float>(xs[k] - xi), static_cast<float>(zs[k] - zi));
                cosines[k] = d.cosine;
                sines[k] = d.sine;
                flags[k] = kPushed | d.cosineNonNegative * kNonNegative | d.cosineAtLeastThird * kAtLeastThird |
                           d.cosineAtLeastOne * kAtLeastOne;
            }
        return pushed != 0;
    }

    // Where each medal goes: as applyPush moves it, or nowhere.
    template <PushRule rule>
    void destinations(int count) {
        for (int k = 0; k < count; ++k) {
            const std::int32_t f = flags[k];
            const double moveCos = kPushStep * static_cast<double>(cosines[k]);
            const double moveSin = kPushStep * static_cast<double>(sines[k]);
            bool forward;
            if constexpr (rule == PushRule::Dropping)
                forward = (f & kAtLeastThird) != 0;
            else if constexpr (rule == PushRule::Layers12)
                forward = (f & kAtLeastOne) != 0 || ((f & kNonNegative) != 0 && zs[k] >= kRuleL12Back);
            else
                forward = (f & kNonNegative) != 0;
            const float x = sum(xs[k], moveCos);
            const float z = forward ? sum(zs[k], -moveCos) : sum(zs[k], moveSin);
            const bool push = (f & kPushed) != 0;
            newX[k] = push ? x : xs[k];
            newZ[k] = push ? z : zs[k];
        }
    }

    void pushNear(SaveData& t, int i, int group, PushRule rule) {
        const float xi = t.medalX[i], zi = t.medalZ[i];
        const int count = grid.gather(xi, zi, group, i, slots, xs, zs);
        if (count == 0 || !directions(count, xi, zi)) return;
        switch (rule) {
        case PushRule::Dropping: destinations<PushRule::Dropping>(count); break;
        case PushRule::Layers12: destinations<PushRule::Layers12>(count); break;
        case PushRule::Layer3: destinations<PushRule::Layer3>(count); break;
        }
        for (int k = 0; k < count; ++k) {
            const int j = slots[k];
            t.medalX[j] = newX[k];
            t.medalZ[j] = newZ[k];
            grid.moveTo(j, newX[k], newZ[k]);
        }
    }

    void pushDropping(SaveData& t, int i) {
        if (t.medalState[i] == MEDAL_DROPPING) pushNear(t, i, 0, PushRule::Dropping);
    }

    void pushLayers(SaveData& t, int i) {
        const int layer = t.medalLayer[i];
        if (!onTable(t.medalState[i]) || layer < 1 || layer > 3) return;
        pushNear(t, i, layer, layer == 3 ? PushRule::Layer3 : PushRule::Layers12);
    }
};

// Sub-step b: falling, landing, riding on the pusher, pushes among dropping medals.
template <class Search>
void dropping(SaveData& t, const PusherScene& p, PusherSink& sink, Search& search, int i) {
    float& x = t.medalX[i];
    float& y = t.medalY[i];
    float& z = t.medalZ[i];
    if (x <= kLaneLeft) x = kLaneLeft;
    if (x >= kLaneRight) x = kLaneRight;
    if (z >= kBackWall) z = kBackWall;
    if (y > kLandingHeight) {
        y -= kFallStep;
        search.moved(t, i);
        return;
    }
    if (static_cast<double>(z) <= static_cast<double>(p.pusherPos) + kTopEdge) {
        // In front of the pusher's top: onto the table, layer 3 only at the second draw.
        int layer = sink.randomInt(2) + 1;
        if (layer == 3) layer = sink.randomInt(2) + 1;
        t.medalLayer[i] = layer;
        t.medalState[i] = MEDAL_BACK;
    }
    // On the pusher's top a medal rides with it and creeps to the back wall,
    // which holds it at 900 while the pusher moves on beneath it.
    z = sum(z, static_cast<double>(p.pusherSpeed) + static_cast<double>(kCreep));
    search.moved(t, i);
    search.pushDropping(t, i);
}

// Sub-step c: in the pusher's lane, the face pushes it forward.
void back(SaveData& t, const PusherScene& p, int i) {
    float& x = t.medalX[i];
    float& z = t.medalZ[i];
    if (z >= kBackLine) {
        if (x <= kLaneLeft)
            x = kLaneLeft;
        else if (x >= kLaneRight)
            x = kLaneRight;
    }
    const double face = static_cast<double>(p.pusherPos) + kFace;
    if (static_cast<double>(z) >= face) z = static_cast<float>(face);
    if (z <= kBackLine) t.medalState[i] = MEDAL_FRONT;
}

// Sub-step d: the front edge with the pocket and the tray, the face, the
// open sides and the rails. All of it runs for a medal that began it in
// front, even once it was pocketed or won on the way.
void front(SaveData& t, PusherScene& p, PusherSink& sink, int i) {
    float& x = t.medalX[i];
    float& y = t.medalY[i];
    float& z = t.medalZ[i];
    if (z <= kFrontEdge) {
        if (x <= kTrayLeft) x -= kTrayDrift;
        if (x >= kTrayRight) x += kTrayDrift;
        y -= kEdgeFall;
        if (x >= kPocketLeft && x <= kPocketRight && y <= kPocketHeight) {
            ++p.slotStock;
            t.medalState[i] = MEDAL_FREE;
            x = kPocketedX;
            if (p.lotteryState == LOTTERY_BONUS) ++p.bonusEntered;
        }
        if (y <= kGoneHeight) {
            sink.playSound(PusherSound::TrayMedal);
            t.medalState[i] = MEDAL_FREE;
            addWonMedal(t);
        }
    }
    const double face = static_cast<double>(p.pusherPos) + kFace;
    if (static_cast<double>(z) >= face) z = static_cast<float>(face);
    if (x < kSideLeft || x > kSideRight) {
        y -= kEdgeFall;
        if (y <= kGoneHeight) {
            t.medalState[i] = MEDAL_FREE;
            y = 0;
        }
    }
    if (x <= kRailLeft && z <= kRailZ) {
        z = kRailZ;
        x -= kRailStep;
    }
    if (x >= kRailRight && z <= kRailZ) {
        z = kRailZ;
        x += kRailStep;
    }
}

// Sub-step e: down towards the layer's floor, or up onto it.
void settle(SaveData& t, int i) {
    const std::int32_t layer = t.medalLayer[i];
    const float x = t.medalX[i];
    if (t.medalState[i] == MEDAL_FREE || layer < 1 || layer > 3) return;
    if (!(t.medalZ[i] > kFrontEdge && x >= kSideLeft && x <= kSideRight)) return;
    float& y = t.medalY[i];
    if (y > kLayerFloor[layer])
        y -= kSettleStep;
    else
        y = kLayerFloor[layer];
}

template <class Search>
void pass(SaveData& t, PusherScene& p, PusherSink& sink, Search& search) {
    // Slot 0 is never free when the pass starts: whatever it holds moves as a back medal.
    t.medalState[0] = MEDAL_BACK;
    search.begin(t);
    for (int i = 0; i < MEDAL_SLOTS; ++i) {
        if (t.medalState[i] == MEDAL_FREE) continue;
        // The copy is drawn before it is placed: the picture shows where the
        // medal stood a frame ago. Keep the order.
        sink.drawMedal(i);
        sink.placeMedal(i, t.medalX[i], sum(t.medalY[i], 3.0 * t.medalLayer[i]), t.medalZ[i]);
        // Each step reads the state afresh: a medal may land, cross the
        // back line and fall over the edge in one pass.
        if (t.medalState[i] == MEDAL_DROPPING) dropping(t, p, sink, search, i);
        if (t.medalState[i] == MEDAL_BACK) back(t, p, i);
        if (t.medalState[i] == MEDAL_FRONT) front(t, p, sink, i);
        settle(t, i);
        search.moved(t, i);
        search.pushLayers(t, i);
    }
}

} // namespace

void medalPass(SaveData& table, PusherScene& scene, PusherSink& sink) {
    GridSearch search(scene.medalGrid);
    pass(table, scene, sink, search);
}

void medalPassLiteral(SaveData& table, PusherScene& scene, PusherSink& sink) {
    LiteralSearch search;
    pass(table, scene, sink, search);
}

int createMedal(SaveData& table, PusherSink& sink, float x, float z) {
    for (int slot = 0; slot < MEDAL_SLOTS; ++slot) {
        if (table.medalState[slot] != MEDAL_FREE) continue;
        table.medalState[slot] = MEDAL_DROPPING;
        table.medalKind[slot] = sink.randomInt(2);
        table.medalLayer[slot] = 0;
        table.medalY[slot] = 0;
        table.medalX[slot] = x;
        table.medalZ[slot] = z;
        return slot;
    }
    return -1;
}

void addWonMedal(SaveData& table) {
    if (table.medalsLeft < std::numeric_limits<std::int32_t>::max()) ++table.medalsLeft;
}
