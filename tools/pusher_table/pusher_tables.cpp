/*
 * Scatters medals over a table from a seeded generator, then runs the pusher and medal rules on it
 * frame by frame, topping it up after each pass.
 */
#include "pusher_tables.h"

#include "medal_pass.h"

void fillRandomTable(SaveData& table, std::uint64_t seed, int medals) {
    TableRandom random(seed);
    // Slots from `medals` up keep what they held; a count above MEDAL_SLOTS stops at the last
    // slot.
    for (int slot = 0; slot < medals && slot < MEDAL_SLOTS; ++slot) {
        table.medalKind[slot] = random.upTo(2);
        if (random.upTo(3) == 0) {
            table.medalState[slot] = MEDAL_DROPPING;
            table.medalLayer[slot] = 0;
            table.medalX[slot] = random.range(150, 485);
            table.medalY[slot] = random.upTo(1) == 0 ? -238.0f : random.range(-238, 0);
            table.medalZ[slot] = random.range(700, 900);
        } else {
            const float z = random.range(380, 760);
            table.medalState[slot] = z > 620 ? MEDAL_BACK : MEDAL_FRONT;
            table.medalLayer[slot] = 1 + random.upTo(2);
            table.medalX[slot] = random.range(65, 570);
            // Layers lie 3 units apart: layer 1 gives -295, layer 3 gives -289.
            table.medalY[slot] = -295.0f + 3.0f * static_cast<float>(table.medalLayer[slot] - 1);
            table.medalZ[slot] = z;
        }
    }
}

void playTableFull(SaveData& table, PusherState& scene, PusherSink& sink, std::uint64_t seed, int frames) {
    TableRandom shooter(seed);
    for (int frame = 0; frame < frames; ++frame) {
        movePusher(scene);
        medalPass(table, scene, sink);
        // Runs after the pass, so slots freed there are refilled within the same frame; a negative
        // result ends it. Positions step by 5, from 145 to 490 and 795 to 905.
        while (createMedal(table, sink, static_cast<float>(145 + 5 * shooter.upTo(69)),
                           static_cast<float>(795 + 5 * shooter.upTo(22))) >= 0) {
        }
    }
}

int medalsInUse(const SaveData& table) {
    int count = 0;
    for (int slot = 0; slot < MEDAL_SLOTS; ++slot) count += table.medalState[slot] != MEDAL_FREE;
    return count;
}
