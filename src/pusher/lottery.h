// The slot lottery, once per frame: pocketed medals fill a stock of up to
// four spins; an idle lottery with stock starts a spin, draws the outcome
// after a second, slows and stops the reels left, right, centre, and turns
// the outcome into a stream of medals from the chute, a 60-second bonus
// that pays 5 for every medal pocketed during it, or one more lamp of the
// jackpot counter, whose fifth lamp pays 3000 in bursts of three.
#pragma once

#include "pusher_state.h"
#include "pusher_sink.h"
#include "save_record.h"

// The stock check, the states from spin to bonus in ascending order (a
// state entered on the way is handled in the same frame), then the reel wrap.
void lotteryStep(SaveData& table, PusherState& state, PusherSink& sink);

