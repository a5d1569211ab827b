// The medal pass's rules, one medal after another: falling, landing, riding
// on the pusher's top, the pusher's face, the front edge with the pocket and
// the tray, the sides and rails, settling onto its layer; the pushes among
// medals go through a search (medal_search.h).
#include "medal_pass.h"

#include "medal_search.h"

#include <cstdint>
#include <limits>

using medal::GridSearch;
using medal::LiteralSearch;
using medal::sum;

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

// The floor of each table layer; other layers have none.
constexpr float kLayerFloor[4] = {0, -295, -292, -289};

// Sub-step b: falling, landing, riding on the pusher, pushes among dropping medals.
template <class Search>
void dropping(SaveData& t, const PusherState& p, PusherSink& sink, Search& search, int i) {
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
void back(SaveData& t, const PusherState& p, int i) {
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
void front(SaveData& t, PusherState& p, PusherSink& sink, int i) {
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
void pass(SaveData& t, PusherState& p, PusherSink& sink, Search& search) {
    // Slot 0 is never free when the pass starts: whatever it holds moves as a back medal.
    t.medalState[0] = MEDAL_BACK;
    search.begin(t);
    for (int i = 0; i < MEDAL_SLOTS; ++i) {
        if (t.medalState[i] == MEDAL_FREE) continue;
        search.fetch(t, i);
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
    search.end(t);
}

} // namespace

void medalPass(SaveData& table, PusherState& state, PusherSink& sink) {
    GridSearch search(state.medalGrid);
    pass(table, state, sink, search);
}

void medalPassLiteral(SaveData& table, PusherState& state, PusherSink& sink) {
    LiteralSearch search;
    pass(table, state, sink, search);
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
