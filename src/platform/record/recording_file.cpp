#include "recording_file.h"

#include <zlib.h>

#include <cstring>
#include <string_view>

namespace kit {
namespace {

constexpr std::string_view kMagic{"MIRUREC\n", 8};
constexpr std::size_t kMaxPayload = std::size_t{1} << 20;
constexpr std::size_t kMaxSaveRecord = std::size_t{1} << 20;

// Event kinds: the top three bits of an event's first byte; the low five
// carry a small value, 31 meaning "a varint follows".
enum EventKind { Clock = 0, Keys = 1, KeyAnswer = 2, Mouse = 3, Buttons = 4, Messages = 5, RunEnd = 6 };
constexpr unsigned kInline = 31;

void putVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// An event whose value fits the first byte, or is written after it.
void putEvent(std::string& out, EventKind kind, std::uint64_t value) {
    if (value < kInline) {
        out += static_cast<char>(kind << 5 | value);
    } else {
        out += static_cast<char>(kind << 5 | kInline);
        putVarint(out, value);
    }
}

void putLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t checksum(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Reads values off a payload; every read fails once the bytes are used up.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return at_ >= bytes_.size(); }
    bool byte(unsigned& value) {
        if (atEnd()) return false;
        value = static_cast<unsigned char>(bytes_[at_++]);
        return true;
    }
    bool varint(std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            unsigned b;
            if (!byte(b)) return false;
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool little(std::uint64_t& value, int bytes) {
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            unsigned b;
            if (!byte(b)) return false;
            value |= static_cast<std::uint64_t>(b) << (8 * i);
        }
        return true;
    }
    bool take(std::size_t n, std::string_view& out) {
        if (bytes_.size() - at_ < n) return false;
        out = bytes_.substr(at_, n);
        at_ += n;
        return true;
    }
    std::string_view rest() const { return bytes_.substr(at_); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// An event's value: the inline one or the varint after it.
bool eventValue(Cursor& in, unsigned inlineValue, std::uint64_t& value) {
    if (inlineValue < kInline) {
        value = inlineValue;
        return true;
    }
    return in.varint(value);
}

bool fitsInt(std::int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

} // namespace

// ---- Writing ------------------------------------------------------------------

RecordingWriter::~RecordingWriter() = default;

bool RecordingWriter::open(const std::string& path, const RecordingHeader& header, std::string& why) {
    if (!file_.open(path, why)) return false;
    path_ = path;
    std::string payload;
    putVarint(payload, static_cast<std::uint64_t>(header.format));
    putVarint(payload, header.programVersion.size());
    payload += header.programVersion;
    putLittle(payload, header.assetDigest, 8);
    putLittle(payload, header.seed, 4);
    putVarint(payload, zigzag(header.startScene));
    // The magic goes with the header in one write.
    written_ = 0;
    pending_.clear();
    writeRecord('H', payload);
    if (failed_) {
        why = "cannot write to it";
        file_.close();
        return false;
    }
    return true;
}

void RecordingWriter::writeRecord(char type, const std::string& payload) {
    if (!file_.isOpen() || failed_) return;
    std::string record;
    if (written_ == 0) record += kMagic;
    const std::size_t start = record.size();
    record += type;
    putVarint(record, payload.size());
    record += payload;
    putLittle(record, checksum(std::string_view(record).substr(start)), 4);
    if (!file_.write(record.data(), record.size())) {
        // A full disk ends the recording; the game plays on, and what was
        // written before replays.
        failed_ = true;
        return;
    }
    written_ += record.size();
}

void RecordingWriter::writeSaveRecord(const void* bytes, std::size_t size) {
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, static_cast<const Bytef*>(bytes),
                  static_cast<uLong>(size), 9) != Z_OK)
        return;
    packed.resize(packedSize);
    std::string payload;
    putVarint(payload, size);
    payload += packed;
    writeRecord('S', payload);
}

void RecordingWriter::clockRead(int value) {
    putEvent(pending_, Clock, zigzag(static_cast<std::int64_t>(value) - lastClock_));
    lastClock_ = value;
}

void RecordingWriter::keysRead(const unsigned char keys[256]) {
    std::string changed;
    for (int k = 0; k < 256; ++k) {
        const unsigned char down = keys[k] ? 1 : 0;
        if (down != lastKeys_[k]) changed += static_cast<char>(k);
        lastKeys_[k] = down;
    }
    putEvent(pending_, Keys, changed.size());
    pending_ += changed;
}

void RecordingWriter::keyAnswered(int down) { putEvent(pending_, KeyAnswer, down ? 1 : 0); }

void RecordingWriter::mouseRead(int x, int y) {
    if (x == lastMouseX_ && y == lastMouseY_) {
        putEvent(pending_, Mouse, 0);
    } else {
        putEvent(pending_, Mouse, 1);
        putVarint(pending_, zigzag(static_cast<std::int64_t>(x) - lastMouseX_));
        putVarint(pending_, zigzag(static_cast<std::int64_t>(y) - lastMouseY_));
    }
    lastMouseX_ = x, lastMouseY_ = y;
}

void RecordingWriter::buttonsRead(int buttons) { putEvent(pending_, Buttons, static_cast<std::uint32_t>(buttons)); }

void RecordingWriter::messagesProcessed(int result, int inactiveMs) {
    if (result != 0) {
        putEvent(pending_, Messages, 1);
    } else if (inactiveMs > 0) {
        putEvent(pending_, Messages, 2);
        putVarint(pending_, static_cast<std::uint64_t>(inactiveMs));
    } else {
        putEvent(pending_, Messages, 0);
    }
    writeRecord('F', pending_);
    pending_.clear();
}

void RecordingWriter::finish() {
    if (!file_.isOpen()) return;
    if (!pending_.empty()) {
        putEvent(pending_, RunEnd, 0);
        writeRecord('F', pending_);
        pending_.clear();
    }
    file_.close();
}

// ---- Reading ------------------------------------------------------------------

bool RecordingReader::nextRecord(char& type, std::string_view& payload) {
    const std::string_view all(bytes_);
    if (offset_ >= all.size()) {
        stopReason_ = "it is cut short";
        return false;
    }
    Cursor in(all.substr(offset_));
    unsigned t;
    std::uint64_t length;
    if (!in.byte(t) || !in.varint(length) || length > kMaxPayload) {
        stopReason_ = in.atEnd() ? "its last record is cut short" : "a record is damaged";
        return false;
    }
    const std::size_t headLength = all.size() - offset_ - in.rest().size();
    std::string_view body;
    std::uint64_t sum;
    if (!in.take(static_cast<std::size_t>(length), body) || !in.little(sum, 4)) {
        stopReason_ = "its last record is cut short";
        return false;
    }
    if (checksum(all.substr(offset_, headLength + length)) != sum) {
        stopReason_ = "a record is damaged (its checksum is wrong)";
        return false;
    }
    type = static_cast<char>(t);
    payload = body;
    offset_ += headLength + length + 4;
    return true;
}

bool RecordingReader::start(std::string bytes, std::string& why) {
    bytes_ = std::move(bytes);
    offset_ = 0;
    if (bytes_.size() < kMagic.size() || std::string_view(bytes_).substr(0, kMagic.size()) != kMagic) {
        why = "not a recording of miruteka";
        return false;
    }
    offset_ = kMagic.size();
    char type;
    std::string_view payload;
    if (!nextRecord(type, payload) || type != 'H') {
        why = "its header is damaged or cut short";
        return false;
    }
    Cursor in(payload);
    std::uint64_t format, length, digest, seed, scene;
    std::string_view version;
    if (!in.varint(format)) {
        why = "its header is damaged";
        return false;
    }
    if (format != static_cast<std::uint64_t>(kRecordingFormat)) {
        why = "it is in recording format " + std::to_string(format) + ", this program reads format " +
              std::to_string(kRecordingFormat);
        return false;
    }
    if (!in.varint(length) || length > 256 || !in.take(static_cast<std::size_t>(length), version) ||
        !in.little(digest, 8) || !in.little(seed, 4) || !in.varint(scene) || !fitsInt(unzigzag(scene))) {
        why = "its header is damaged";
        return false;
    }
    header_.format = static_cast<int>(format);
    header_.programVersion = std::string(version);
    header_.assetDigest = digest;
    header_.seed = static_cast<std::uint32_t>(seed);
    header_.startScene = static_cast<int>(unzigzag(scene));
    return true;
}

bool RecordingReader::nextFrame(RecordedFrame& frame) {
    if (ended_) return false;
    frame = RecordedFrame{};
    while (true) {
        char type;
        std::string_view payload;
        const std::size_t recordStart = offset_;
        if (!nextRecord(type, payload)) {
            ended_ = true;
            return false;
        }
        auto damaged = [&](const char* what) {
            stopReason_ = what;
            offset_ = recordStart;
            ended_ = true;
            return false;
        };
        if (type == 'S') {
            Cursor in(payload);
            std::uint64_t size;
            if (!in.varint(size) || size > kMaxSaveRecord) return damaged("its save record is damaged");
            std::vector<unsigned char> save(static_cast<std::size_t>(size));
            uLongf got = static_cast<uLongf>(size);
            const std::string_view packed = in.rest();
            if (uncompress(save.data(), &got, reinterpret_cast<const Bytef*>(packed.data()),
                           static_cast<uLong>(packed.size())) != Z_OK ||
                got != size)
                return damaged("its save record is damaged");
            save_ = std::move(save);
            hasSave_ = true;
            continue;
        }
        if (type != 'F') return damaged("a record of an unknown kind");

        // Decoded into copies of the running state, kept only when the whole frame is good.
        int clock = lastClock_, mouseX = lastMouseX_, mouseY = lastMouseY_;
        std::array<unsigned char, 256> keys = lastKeys_;
        Cursor in(payload);
        bool ended = false;
        while (!in.atEnd() && !ended) {
            unsigned tag;
            in.byte(tag);
            const unsigned kind = tag >> 5, small = tag & kInline;
            std::uint64_t value;
            if (!eventValue(in, small, value)) return damaged("a frame record is damaged");
            switch (kind) {
            case Clock: {
                const std::int64_t next = static_cast<std::int64_t>(clock) + unzigzag(value);
                if (!fitsInt(next)) return damaged("a frame record is damaged");
                clock = static_cast<int>(next);
                frame.clockReadings.push_back(clock);
                break;
            }
            case Keys: {
                if (value > 256) return damaged("a frame record is damaged");
                for (std::uint64_t i = 0; i < value; ++i) {
                    unsigned code;
                    if (!in.byte(code)) return damaged("a frame record is damaged");
                    keys[code] ^= 1;
                }
                frame.keyReadings.push_back(keys);
                break;
            }
            case KeyAnswer:
                if (value > 1) return damaged("a frame record is damaged");
                frame.keyAnswers.push_back(static_cast<int>(value));
                break;
            case Mouse: {
                if (value > 1) return damaged("a frame record is damaged");
                if (value == 1) {
                    std::uint64_t dx, dy;
                    if (!in.varint(dx) || !in.varint(dy)) return damaged("a frame record is damaged");
                    const std::int64_t x = mouseX + unzigzag(dx), y = mouseY + unzigzag(dy);
                    if (!fitsInt(x) || !fitsInt(y)) return damaged("a frame record is damaged");
                    mouseX = static_cast<int>(x), mouseY = static_cast<int>(y);
                }
                frame.mouseReadings.push_back({mouseX, mouseY});
                break;
            }
            case Buttons:
                if (value > 0xFFFFFFFFu) return damaged("a frame record is damaged");
                frame.buttonReadings.push_back(static_cast<int>(static_cast<std::uint32_t>(value)));
                break;
            case Messages:
                if (value > 2) return damaged("a frame record is damaged");
                frame.end = value == 1 ? RecordedFrame::Closed : RecordedFrame::GoOn;
                if (value == 2) {
                    std::uint64_t ms;
                    if (!in.varint(ms) || ms > INT32_MAX) return damaged("a frame record is damaged");
                    frame.inactiveMs = static_cast<int>(ms);
                }
                ended = true;
                break;
            case RunEnd:
                if (value != 0) return damaged("a frame record is damaged");
                frame.end = RecordedFrame::RunEnded;
                ended = true;
                break;
            default:
                return damaged("a frame record is damaged");
            }
        }
        if (!ended || !in.atEnd()) return damaged("a frame record is damaged");
        lastClock_ = clock, lastMouseX_ = mouseX, lastMouseY_ = mouseY, lastKeys_ = keys;
        ++frames_;
        if (frame.end != RecordedFrame::GoOn) ended_ = true; // nothing may follow the end
        return true;
    }
}

bool looksLikeRecording(std::string_view bytes) { return bytes.substr(0, kMagic.size()) == kMagic; }

} // namespace kit
