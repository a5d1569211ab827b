// Where the medals that a search found near a pushing medal go: each one
// within reach is pushed, as the rules push it; the others stay. Three ways
// with the same results: the plain loop, and, where the compiler targets
// x86-64, SSE2 (four medals at a time, two in each half of a register; every
// x86-64 processor has it) and AVX2 (four in one register, where the
// processor has it) (MedalGrid::Simd; the tests hold each to the literal
// pass).
#pragma once

#include "medal_grid.h"
#include "medal_push.h"

namespace medal {

// The first `count` medals of `near` (which may be padded past them) pushed
// by the medal at (xi, zi) under `rule`: their new x and z in newX, newZ.
void pushFound(MedalGrid::Simd simd, PushRule rule, MedalGrid::Near& near, int count, float xi, float zi, float* newX,
               float* newZ);

} // namespace medal
