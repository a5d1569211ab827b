// The pusher's swing.
#pragma once

#include "pusher_state.h"

// One frame of the pusher's swing. Each sum is a single rounding of two
// floats, so single-precision arithmetic gives the stored values exactly.
void movePusher(PusherState& state);
