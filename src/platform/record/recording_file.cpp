/*
 * Writes a run's inputs to a compact binary file and reads them back frame by frame. The writer
 * turns each reading into an event in pending_, with clock, keys and mouse as differences from the
 * reading before; messagesProcessed closes the frame and writes pending_ as one record. The reader
 * checks a record's length and checksum, then nextFrame decodes its events against a running state
 * of its own. Both sides must start from the same values and agree on the order of the fields. The
 * writer is opened, fed readings and finished; the reader is opened or started, then asked for
 * frames.
 */
#include "recording_file.h"

#include "report.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kit {
namespace {

constexpr std::string_view kMagic{"MIRUREC\n", 8};
// A 64-bit varint takes at most ten bytes of seven bits each.
constexpr std::size_t kMostRecordHead = 1 + 10; // the type and the payload's length
// The least asked of the file at a time, so that small records do not cost a read each.
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

// Event kinds: the top three bits of an event's first byte; the low five
// carry a small value, 31 meaning "a varint follows".
enum EventKind { Clock = 0, Keys = 1, KeyAnswer = 2, Mouse = 3, Buttons = 4, Messages = 5, RunEnd = 6 };
// The largest number five bits hold, so values 0 to 30 go inline and 31 itself already needs the
// varint.
constexpr unsigned kInline = 31;

// Seven bits to a byte, lowest first, the top bit set while more follow: 300 becomes AC 02, that
// is 44 with the top bit, then 2 (2 * 128 + 44).
void putVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Folds the sign into the lowest bit so that small steps either way stay small numbers: 0, -1, 1,
// -2 become 0, 1, 2, 3. Without it a step of -1 would fill a ten-byte varint.
std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// An event whose value fits the first byte, or is written after it.
void putEvent(std::string& out, EventKind kind, std::uint64_t value) {
    // The kind sits in the top three bits: Keys with the value 2 is the single byte 0x22. Steps of
    // -15 to 15 fold to at most 30, so a clock step of 15 takes one byte and one of 16 (folded to
    // 32) takes two, 1F 20.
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

// zlib takes the length as a uInt, so the bytes must number less than 4 GiB.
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
    // Fails when the bytes run out, and also when a tenth byte still claims that more follow: 64
    // bits are full by then. A failed read may leave part of a number in value.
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
    // Hands out a view, not a copy: it lasts no longer than the bytes the cursor was given.
    // Comparing with what is left, instead of adding n to at_, keeps a huge n from wrapping round.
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

namespace {

// A record: its type, its payload's length, the payload, and a CRC-32 of all three.
std::string recordBytes(char type, std::string_view payload) {
    // The checksum is worked out before its own four bytes are appended, so it covers everything
    // ahead of them. A payload of 5 bytes makes a record of 1 + 1 + 5 + 4 = 11.
    std::string record;
    record += type;
    putVarint(record, payload.size());
    record += payload;
    putLittle(record, checksum(record), 4);
    return record;
}

} // namespace

bool RecordingWriter::open(const std::string& path, const RecordingHeader& header, std::string& why) {
    std::string payload;
    // readHeader takes the fields in this order and these widths; a change to either needs the
    // same change there. The format comes first so that a reader can turn down another format
    // before it interprets the rest.
    putVarint(payload, static_cast<std::uint64_t>(header.format));
    putVarint(payload, header.programVersion.size());
    payload += header.programVersion;
    putLittle(payload, header.assetDigest, 8);
    putLittle(payload, header.seed, 4);
    putVarint(payload, zigzag(header.startScene));
    // The magic goes with the header, in the file's first bytes.
    const std::string head = std::string(kMagic) + recordBytes('H', payload);
    // The writer's own state is reset only once the file exists; a failed create leaves it as it
    // was.
    if (!file_.create(path, head, why)) return false;
    path_ = path;
    failed_ = false;
    framesWritten_ = 0;
    written_ = head.size();
    pending_.clear();
    return true;
}

// Does nothing without an open file or after a failed write: a record placed behind a half-written
// one could not be reached by the reader.
void RecordingWriter::writeRecord(char type, const std::string& payload) {
    if (!file_.isOpen() || failed_) return;
    const std::string record = recordBytes(type, payload);
    std::string error;
    if (!file_.write(record.data(), record.size(), &error)) {
        // A full disk ends the recording; the game plays on, and what was
        // written before replays. A part of the record may be on disk: the
        // reader takes it for a cut record.
        failed_ = true;
        // The first frame record holds the start-up's inputs and counts as frame 0, so three
        // written records mean the recording ends after frame 2. The max keeps a failure on the
        // very first one from naming frame -1.
        reportProblem("recording", "cannot write the recording " + path_ + " on (" + error +
                                       "): it ends after frame " +
                                       std::to_string(std::max(framesWritten_ - 1, 0LL)) +
                                       ", and the game goes on unrecorded");
        return;
    }
    // Counts whole records only; a part that a failed write left behind is not included.
    written_ += record.size();
    if (type == 'F') ++framesWritten_;
}

// Packs the save and puts its unpacked size in front, which tells the reader how large a buffer to
// make. pending_ is left alone: a save written midway through a frame lands ahead of that frame's
// record, so the reader has it by the time it returns the frame. If packing fails, no record is
// written.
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
    // Subtracted in 64 bits, since two ints can lie further apart than an int holds, as when the
    // clock wraps from its highest value to its lowest.
    putEvent(pending_, Clock, zigzag(static_cast<std::int64_t>(value) - lastClock_));
    lastClock_ = value;
}

// Writes how many keys changed, then the code of each, one byte apiece. Key 17 going down gives 21
// 11; the same keys read again give just 20. The comparison is on 0 or 1, because the reader
// rebuilds the state by flipping that one bit.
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
    // Value 0 stands for an unmoved mouse and has nothing after it; value 1 is followed by both
    // steps. From (10, 20) to (13, 19) the bytes are 61 06 01.
    if (x == lastMouseX_ && y == lastMouseY_) {
        putEvent(pending_, Mouse, 0);
    } else {
        putEvent(pending_, Mouse, 1);
        putVarint(pending_, zigzag(static_cast<std::int64_t>(x) - lastMouseX_));
        putVarint(pending_, zigzag(static_cast<std::int64_t>(y) - lastMouseY_));
    }
    lastMouseX_ = x, lastMouseY_ = y;
}

// Goes through 32 unsigned bits so that a negative value takes five varint bytes, not ten, and
// stays within the limit nextFrame sets.
void RecordingWriter::buttonsRead(int buttons) { putEvent(pending_, Buttons, static_cast<std::uint32_t>(buttons)); }

// Ends the frame, so it has to come after the frame's other readings. The value is 1 for a closed
// window, 2 for going on after a time inactive, with the milliseconds behind it, and 0 for plainly
// going on. Inactive time is not kept when the window closed.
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

// Readings made since the last messagesProcessed still become a frame, closed by RunEnd, since the
// reader refuses a frame without an ending. A second call finds the file closed and returns.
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

bool RecordingReader::have(std::size_t n) {
    // Brings in bytes until n are waiting or the file gives no more. Erasing and resizing move the
    // buffer, so views into it, a record's payload among them, must not be used after a call that
    // reads.
    while (available() < n && !fileEnded_) {
        // What was let go of leaves the buffer before more comes in: it
        // never holds much more than the record under way.
        if (at_ > 0) {
            buffer_.erase(0, at_);
            at_ = 0;
        }
        // The buffer is grown first, read into, then cut back to what arrived. A failed read
        // returns a negative count, which must be taken as 0 before it becomes a size.
        const std::size_t before = buffer_.size();
        buffer_.resize(before + std::max(kReadChunk, n - available()));
        std::string error;
        const long long got = file_.read(buffer_.data() + before, buffer_.size() - before, error);
        buffer_.resize(before + static_cast<std::size_t>(std::max(got, 0LL)));
        if (got <= 0) {
            fileEnded_ = true;
            if (got < 0) readError_ = "it cannot be read on (" + error + ")";
        }
    }
    return available() >= n;
}

// Returns false so that callers can return its result directly; with ended_ set, nextFrame gives
// nothing more.
bool RecordingReader::stop(const std::string& why, std::uint64_t at) {
    stopReason_ = why;
    stopOffset_ = at;
    ended_ = true;
    return false;
}

// On success the payload is a view into buffer_, good until the next call. On failure the reason
// and the record's offset are kept and the position does not move.
bool RecordingReader::nextRecord(char& type, std::string_view& payload) {
    // A cut that is a read error is told as such.
    auto cut = [&](const char* what) { return stop(readError_.empty() ? what : readError_, offset_); };
    if (!have(1)) return cut("it is cut short");
    // May come up short without harm: a small last record can be shorter than the longest head.
    have(kMostRecordHead);
    Cursor in(std::string_view(buffer_).substr(at_, std::min(available(), kMostRecordHead)));
    unsigned t;
    std::uint64_t length;
    if (!in.byte(t) || !in.varint(length)) {
        // A head that ran out where the file did is a cut; one that ran out with all eleven bytes
        // there has a length that never ends, which is damage.
        if (in.atEnd() && available() < kMostRecordHead) return cut("its last record is cut short");
        return stop("a record is damaged", offset_);
    }
    // Tested before the length is used: a damaged one could otherwise have the reader buffer a
    // vast amount or overflow the sum below.
    if (length > kMostRecordBytes)
        return stop("a record is damaged (it claims " + std::to_string(length) + " bytes, more than " +
                        std::to_string(kMostRecordBytes) + " a record may hold)",
                    offset_);
    // What the cursor used of the bytes it was given. It must be worked out before the next have,
    // which may move the buffer under the cursor.
    const std::size_t headLength = std::min(available(), kMostRecordHead) - in.rest().size();
    const std::size_t whole = headLength + static_cast<std::size_t>(length) + 4;
    if (!have(whole)) return cut("its last record is cut short");
    const std::string_view record = std::string_view(buffer_).substr(at_, whole);
    Cursor sum(record.substr(whole - 4));
    std::uint64_t expected;
    sum.little(expected, 4);
    if (checksum(record.substr(0, whole - 4)) != expected)
        return stop("a record is damaged (its checksum is wrong)", offset_);
    type = static_cast<char>(t);
    payload = record.substr(headLength, static_cast<std::size_t>(length));
    // at_ counts within the buffer and falls back to 0 when the front is erased; offset_ counts
    // from the start of the file and is what problems are reported with.
    at_ += whole;
    offset_ += whole;
    return true;
}

bool RecordingReader::open(const std::string& path, std::string& why) {
    if (!file_.open(path, why)) return false;
    buffer_.clear();
    at_ = 0;
    offset_ = 0;
    fileEnded_ = false;
    readError_.clear();
    return readHeader(why);
}

bool RecordingReader::start(std::string bytes, std::string& why) {
    file_.close();
    buffer_ = std::move(bytes);
    at_ = 0;
    offset_ = 0;
    // With the file marked as ended, have never tries to read and the given bytes are all there
    // is.
    fileEnded_ = true;
    readError_.clear();
    return readHeader(why);
}

bool RecordingReader::readHeader(std::string& why) {
    header_ = RecordingHeader{};
    save_.clear();
    hasSave_ = ended_ = false;
    frames_ = 0;
    stopReason_.clear();
    stopOffset_ = 0;
    // The differences in the first frame are taken from these zeros, with all keys up.
    lastClock_ = lastMouseX_ = lastMouseY_ = 0;
    lastKeys_ = {};
    have(kMagic.size());
    if (available() < kMagic.size() || std::string_view(buffer_).substr(at_, kMagic.size()) != kMagic) {
        why = readError_.empty() ? "not a recording of miruteka" : readError_;
        return false;
    }
    at_ += kMagic.size();
    offset_ += kMagic.size();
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
    // The version's length is held to its limit before any bytes are taken. header_ is filled in
    // below only when all fields have been read, so a damaged header leaves it at its defaults.
    if (!in.varint(length) || length > kMostVersionBytes || !in.take(static_cast<std::size_t>(length), version) ||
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
        // Kept because nextRecord moves offset_ past a whole record, while damage found inside it
        // is reported at its start.
        const std::uint64_t recordStart = offset_;
        if (!nextRecord(type, payload)) return false;
        auto damaged = [&](const std::string& what) {
            frame = RecordedFrame{};
            return stop(what, recordStart);
        };
        // A save record is no frame: it is stored and the loop goes on to the next record. A later
        // save replaces an earlier one.
        if (type == 'S') {
            Cursor in(payload);
            std::uint64_t size;
            if (!in.varint(size)) return damaged("its save record is damaged");
            if (size > kMostSaveRecordBytes)
                return damaged("its save record is damaged (it claims " + std::to_string(size) + " bytes, more than " +
                               std::to_string(kMostSaveRecordBytes) + " a save record may hold)");
            std::vector<unsigned char> save(static_cast<std::size_t>(size));
            // Goes in as the room available and comes back as the bytes unpacked. More data than
            // claimed makes uncompress fail; less is caught by comparing the two.
            uLongf got = static_cast<uLongf>(size);
            const std::string_view packed = in.rest();
            // Nothing to unpack into: zlib is handed a byte of its own.
            unsigned char none = 0;
            if (uncompress(size > 0 ? save.data() : &none, &got, reinterpret_cast<const Bytef*>(packed.data()),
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
        std::size_t readings = 0;
        const char* const kDamaged = "a frame record is damaged";
        while (!in.atEnd() && !ended) {
            unsigned tag;
            in.byte(tag);
            const unsigned kind = tag >> 5, small = tag & kInline;
            std::uint64_t value;
            if (!eventValue(in, small, value)) return damaged(kDamaged);
            // Kinds up to Buttons are readings; Messages and RunEnd only close the frame and do
            // not count.
            if (kind <= Buttons && ++readings > kMostFrameReadings)
                return damaged("a frame record holds more than " + std::to_string(kMostFrameReadings) +
                               " readings, more than a frame of the game makes");
            switch (kind) {
            case Clock: {
                const std::int64_t next = static_cast<std::int64_t>(clock) + unzigzag(value);
                if (!fitsInt(next)) return damaged(kDamaged);
                clock = static_cast<int>(next);
                frame.clockReadings.push_back(clock);
                break;
            }
            case Keys: {
                if (value > 256) return damaged(kDamaged);
                // Has a limit of its own because a reading with no changes is one byte in the file
                // but 256 in memory.
                if (frame.keyReadings.size() >= kMostFrameKeyReadings)
                    return damaged("a frame record reads the keyboard more than " +
                                   std::to_string(kMostFrameKeyReadings) + " times, more than a frame of the game does");
                for (std::uint64_t i = 0; i < value; ++i) {
                    unsigned code;
                    if (!in.byte(code)) return damaged(kDamaged);
                    keys[code] ^= 1;
                }
                frame.keyReadings.push_back(keys);
                break;
            }
            case KeyAnswer:
                if (value > 1) return damaged(kDamaged);
                frame.keyAnswers.push_back(static_cast<int>(value));
                break;
            case Mouse: {
                if (value > 1) return damaged(kDamaged);
                if (value == 1) {
                    std::uint64_t dx, dy;
                    if (!in.varint(dx) || !in.varint(dy)) return damaged(kDamaged);
                    const std::int64_t x = mouseX + unzigzag(dx), y = mouseY + unzigzag(dy);
                    if (!fitsInt(x) || !fitsInt(y)) return damaged(kDamaged);
                    mouseX = static_cast<int>(x), mouseY = static_cast<int>(y);
                }
                frame.mouseReadings.push_back({mouseX, mouseY});
                break;
            }
            case Buttons:
                if (value > 0xFFFFFFFFu) return damaged(kDamaged);
                frame.buttonReadings.push_back(static_cast<int>(static_cast<std::uint32_t>(value)));
                break;
            case Messages:
                if (value > 2) return damaged(kDamaged);
                // Values 0 and 2 both go on; 2 also carries the inactive time.
                frame.end = value == 1 ? RecordedFrame::Closed : RecordedFrame::GoOn;
                if (value == 2) {
                    std::uint64_t ms;
                    if (!in.varint(ms) || ms > INT32_MAX) return damaged(kDamaged);
                    frame.inactiveMs = static_cast<int>(ms);
                }
                ended = true;
                break;
            case RunEnd:
                if (value != 0) return damaged(kDamaged);
                frame.end = RecordedFrame::RunEnded;
                ended = true;
                break;
            default:
                return damaged(kDamaged);
            }
        }
        // A frame needs its closing event, and that event must be the payload's last: an empty
        // payload and bytes left over are both damage.
        if (!ended || !in.atEnd()) return damaged(kDamaged);
        lastClock_ = clock, lastMouseX_ = mouseX, lastMouseY_ = mouseY, lastKeys_ = keys;
        ++frames_;
        // The stop reason stays empty here, which tells a proper end from a cut or damaged
        // recording.
        if (frame.end != RecordedFrame::GoOn) ended_ = true; // nothing may follow the end
        return true;
    }
}

// Looks at the magic alone, so a match does not mean that the header can be read. Input shorter
// than the magic simply compares unequal.
bool looksLikeRecording(std::string_view bytes) { return bytes.substr(0, kMagic.size()) == kMagic; }

} // namespace kit
