// The medals' motion, once per frame: medals drop from the shooter or the
// chute, ride on the pusher's top, land on the table in one of three layers,
// are pushed by the pusher's face and by one another, and leave the table
// over its front edge (into the centre pocket or the win tray) or off its
// sides. Positions and speeds are 32-bit floats; every sum, difference and
// product is formed in double precision and rounded once, when it is stored.
//
// Two passes with identical results: medalPassLiteral tests every pair of
// slots, as the rules are written (about 12 million tests on a full table);
// medalPass finds the medals within reach through MedalGrid. Both push in
// ascending i and, for each i, in ascending j, at the positions of that
// moment. The game runs medalPass; the literal one is kept as the reference
// that the tests and the benchmark hold the fast one to.
#pragma once

#include "pusher_state.h"
#include "pusher_sink.h"
#include "save_record.h"

void medalPass(SaveData& table, PusherState& state, PusherSink& sink);
void medalPassLiteral(SaveData& table, PusherState& state, PusherSink& sink);

// Fills the lowest free slot with a new dropping medal at (x, 0, z), its
// kind drawn at random 0..2. Returns the slot, or -1 when all are in use.
int createMedal(SaveData& table, PusherSink& sink, float x, float z);

// medalsLeft + 1, held at INT32_MAX rather than running over.
void addWonMedal(SaveData& table);
