#include "save_repair.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMedalSlots = 2000; // elements 2000..2019 of the medal arrays are carried through untouched

// The medal states and layers the machine knows: -1 dropping, 0 free, 1 back,
// 2 front; layer 0 while dropping, 1 to 3 on the table.
bool knownState(std::int32_t state) { return state >= -1 && state <= 2; }
bool knownLayer(std::int32_t layer) { return layer >= 0 && layer <= 3; }

// True when no play of the game leaves a medal with these numbers in `slot`.
// Heights run from 0 (the shooter and the payout chute) down to some -620
// (a falling medal is counted at -600), a dropping medal lands at -238, and
// x and z stay within a few hundred of the machine. Slot 0 is the exception:
// every pass takes it up again wherever it lies, so it may drift left beside
// the rail or keep falling past the win tray for as long as nobody shoots;
// only its numbers must be finite.
bool impossibleMedal(int slot, std::int32_t state, std::int32_t layer, float x, float y, float z) {
    if (!knownState(state) || !knownLayer(layer)) return true;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return true;
    if (slot == 0) return false;
    if (std::fabs(x) > 10000 || std::fabs(z) > 10000 || y < -700 || y > 100) return true;
    return state == -1 && y < -300; // below its landing height no other medal reaches it
}

} // namespace

void clearImpossiblePusherState(SaveData& s) {
    for (int i = 0; i < kMedalSlots; ++i) {
        if (!impossibleMedal(i, s.medalState[i], s.medalLayer[i], s.medalX[i], s.medalY[i], s.medalZ[i])) continue;
        s.medalState[i] = 0;
        s.medalLayer[i] = 0;
        s.medalKind[i] = 0;
        s.medalX[i] = s.medalY[i] = s.medalZ[i] = 0;
    }
    // The pusher swings between 3 and 144 at a speed within about 3.
    const bool motionKnown = (s.savedPusherDir == 0 || s.savedPusherDir == 1) && std::isfinite(s.savedPusherPos) &&
                             std::isfinite(s.savedPusherSpeed) && std::fabs(s.savedPusherPos) <= 1000 &&
                             std::fabs(s.savedPusherSpeed) <= 10;
    if (!motionKnown) {
        s.savedPusherDir = 0;
        s.savedPusherPos = 0;
        s.savedPusherSpeed = 0;
    }
}

void takeSaveRecord(const unsigned char* bytes, std::size_t size, SaveData& saveData) {
    size = std::min(size, sizeof saveData);
    if (bytes && size > 0) std::memcpy(&saveData, bytes, size);
    clearImpossiblePusherState(saveData);
}

