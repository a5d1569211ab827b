// The two ways the medal pass finds whom a medal pushes: LiteralSearch
// tests every pair of slots, GridSearch asks MedalGrid. The pass tells a
// search where it stands (begin, fetch, moved, end) and has it push
// (pushDropping, pushLayers); both leave the table the same.
#pragma once

#include "medal_grid.h"
#include "medal_push.h"
#include "pusher_state.h"
#include "save_record.h"

namespace medal {

// Every pair tested, as the rules are written.
struct LiteralSearch {
    void begin(const SaveData&) {}
    void fetch(SaveData&, int) {}
    void moved(const SaveData&, int) {}
    void end(SaveData&) {}

    void pushDropping(SaveData& t, int i);
    void pushLayers(SaveData& t, int i);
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
    // The medals that may lie within reach of the pushing medal, then where
    // each goes (where it is, if it is not pushed).
    MedalGrid::Near near;
    alignas(32) float newX[MedalGrid::Near::kRoom];
    alignas(32) float newZ[MedalGrid::Near::kRoom];

    explicit GridSearch(MedalGrid& g) : grid(g) {}
    // The pushes move the grid's copies only; the table learns a medal's
    // position before its turn and everybody's at the end of the pass.
    void begin(const SaveData& t) { grid.sync(t); }
    void fetch(SaveData& t, int slot) { grid.fetch(t, slot); }
    void moved(const SaveData& t, int slot) { grid.update(t, slot); }
    void end(SaveData& t) {
        grid.storeAll(t);
        grid.remember(t);
    }

    void pushDropping(SaveData& t, int i);
    void pushLayers(SaveData& t, int i);

private:
    void pushNear(SaveData& t, int i, int group, PushRule rule);
};

} // namespace medal
