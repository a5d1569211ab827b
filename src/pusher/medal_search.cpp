// The literal search's every-pair tests and the grid search's pushes.
#include "medal_search.h"

#include "medal_kernels.h"

#include <cstdint>

namespace medal {

namespace {

constexpr float kPushedHeight = -295;   // only medals at least this high are pushed

bool onTable(std::int32_t state) { return state == MEDAL_BACK || state == MEDAL_FRONT; }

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

} // namespace

void LiteralSearch::pushDropping(SaveData& t, int i) {
    for (int j = 0; j < MEDAL_SLOTS; ++j)
        if (pushesAsDropping(t, i, j)) push(t, i, j, PushRule::Dropping);
}

void LiteralSearch::pushLayers(SaveData& t, int i) {
    for (int layer = 1; layer <= 3; ++layer) {
        const PushRule rule = layer == 3 ? PushRule::Layer3 : PushRule::Layers12;
        for (int j = 0; j < MEDAL_SLOTS; ++j)
            if (pushesInLayer(t, i, j, layer)) push(t, i, j, rule);
    }
}

void GridSearch::pushNear(SaveData& t, int i, int group, PushRule rule) {
    const float xi = t.medalX[i], zi = t.medalZ[i];
    const int count = grid.gather(xi, zi, group, i, near);
    if (count == 0) return;
    pushFound(grid.simd(), rule, near, count, xi, zi, newX, newZ);
    grid.moveFound(near, newX, newZ);
}

void GridSearch::pushDropping(SaveData& t, int i) {
    if (t.medalState[i] == MEDAL_DROPPING) pushNear(t, i, 0, PushRule::Dropping);
}

void GridSearch::pushLayers(SaveData& t, int i) {
    const int layer = t.medalLayer[i];
    if (!onTable(t.medalState[i]) || layer < 1 || layer > 3) return;
    pushNear(t, i, layer, layer == 3 ? PushRule::Layer3 : PushRule::Layers12);
}

} // namespace medal
