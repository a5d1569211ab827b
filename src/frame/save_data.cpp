#include "save_data.h"

#include "file_read.h"
#include "file_replace.h"
#include "report.h"
#include "save_file.h"
#include "shared.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

// The record goes to the file as it lies in memory.
static_assert(std::endian::native == std::endian::little, "the save record is little-endian");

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

// A short file fills the record from its first byte on and leaves the rest
// as it was; a longer one gives only its first 49700 bytes, and what no play
// leaves behind is cleared from the medal pusher's part. A file that does not
// open, or is not a regular file (a FIFO must not hang the start), leaves the
// record alone.
void readSaveData(const SaveFile& file, SaveData& saveData) {
    const std::string& path = file.path;
    if (path.empty()) return;
    unsigned char bytes[sizeof(SaveData)];
    std::size_t n = 0;
    std::string why;
    kit::FileReadResult result = kit::readFileStart(path.c_str(), bytes, sizeof bytes, n, why);
    if (result == kit::FileReadResult::Read) takeSaveRecord(bytes, n, saveData);
    if (result == kit::FileReadResult::Failed)
        kit::reportProblem("save read", "cannot read the save file " + path + " (" + why +
                                            "): starting without the records it holds");
}

// The whole record, replacing the file only once the new copy is complete on
// disk, so that a failed or interrupted write keeps the previous record. On
// a failure the record stays in memory and the next write tries again.
bool writeSaveData(const SaveFile& file, const SaveData& saveData) {
    if (!prepareSaveFolder(file)) return false;
    const std::string& path = file.path;
    std::string why;
    if (kit::replaceFileContents(path.c_str(), &saveData, sizeof saveData, &why)) return true;
    kit::reportProblem("save write", "cannot write the save file " + path + " (" + why +
                                         "): the records are kept until the next save");
    return false;
}

void writeSaveData(const Shared& shared) {
    if (writeSaveData(shared.saveFile, shared.saveData) && shared.saveWritten) shared.saveWritten();
}
