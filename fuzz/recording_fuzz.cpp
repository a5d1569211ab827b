// Fuzz target: any bytes as a recording, read as a replay reads one: the
// header, then frame after frame until it ends or stops, and the save record
// it holds taken as the game takes a save file's. Nothing may crash, hang,
// read outside the bytes or take memory beyond the reader's bounds; every
// frame given keeps to those bounds, a save record taken holds nothing left
// to clear, and the same bytes read the same each time.
#include "recording_file.h"
#include "save_repair.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Reading {
    long long frames = 0;
    std::string stopReason;
    std::uint64_t stopOffset = 0;
    bool saveTaken = false; // the save record was taken, as a replay takes it at its first frame
};

Reading readAll(const std::string& bytes) {
    Reading result;
    kit::RecordingReader reader;
    std::string why;
    if (!reader.start(bytes, why)) {
        if (why.empty()) std::abort();
        result.stopReason = why;
        return result;
    }
    if (reader.header().programVersion.size() > kit::kMostVersionBytes) std::abort();
    kit::RecordedFrame frame;
    while (reader.nextFrame(frame)) {
        ++result.frames;
        const std::size_t readings = frame.clockReadings.size() + frame.keyReadings.size() + frame.keyAnswers.size() +
                                     frame.mouseReadings.size() + frame.buttonReadings.size();
        if (readings > kit::kMostFrameReadings || frame.keyReadings.size() > kit::kMostFrameKeyReadings) std::abort();
        for (const auto& keys : frame.keyReadings)
            for (unsigned char down : keys)
                if (down > 1) std::abort();
        for (int answer : frame.keyAnswers)
            if (answer != 0 && answer != 1) std::abort();
        if (frame.inactiveMs < 0) std::abort();
        const std::vector<unsigned char>* save = reader.saveRecord();
        if (save && !result.saveTaken) {
            result.saveTaken = true;
            if (save->size() > kit::kMostSaveRecordBytes) std::abort();
            auto record = std::make_unique<SaveData>();
            std::memset(record.get(), 0x5A, sizeof *record);
            takeSaveRecord(save->data(), save->size(), *record);
            auto again = std::make_unique<SaveData>(*record);
            clearImpossiblePusherState(*again);
            if (std::memcmp(again.get(), record.get(), sizeof *record) != 0) std::abort();
        }
        if (static_cast<std::size_t>(result.frames) > bytes.size()) std::abort(); // each frame has bytes of its own
    }
    if (reader.framesRead() != result.frames || reader.stopOffset() > bytes.size()) std::abort();
    result.stopReason = reader.stopReason();
    result.stopOffset = reader.stopOffset();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Reading first = readAll(bytes), second = readAll(bytes);
    if (first.frames != second.frames || first.stopReason != second.stopReason ||
        first.stopOffset != second.stopOffset)
        std::abort();
    return 0;
}
