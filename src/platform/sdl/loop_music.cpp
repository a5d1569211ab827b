/*
 * Plays music from Ogg Opus loops listed in a folder's loops.json. LoopMusic::make reads and
 * checks the list once; play looks the tune up by name, loads its whole file into memory and opens
 * it as an OpusLoop; render then pulls frames from it, through a rate converter when the output
 * rate is not kLoopRate. A damaged list means no music at all, while a missing or broken loop only
 * silences its tune. A null loop_ is what render takes for silence.
 */
#include "loop_music.h"

#include "plain_file.h"
#include "report.h"

#include <opusfile.h>

#include <cctype>
#include <cstdlib>

namespace kit::sdl {

namespace {

// The JSON the list is written in, as far as the list needs it: objects,
// strings without escapes, whole numbers; any other key's value is skipped
// when it is one of those.
class ListReader {
public:
    explicit ListReader(std::string_view text) : text_(text) {}

    bool done() {
        space();
        return at_ == text_.size();
    }
    bool take(char c) {
        space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Ends at the next quote and then refuses any backslash, so an escape is not misread: "a\"b"
    // stops after the backslash and fails.
    bool string(std::string& out) {
        if (!take('"')) return false;
        const std::size_t end = text_.find('"', at_);
        if (end == std::string_view::npos) return false;
        out.assign(text_.substr(at_, end - at_));
        at_ = end + 1;
        return out.find('\\') == std::string::npos;
    }
    bool number(long long& out) {
        space();
        const std::size_t from = at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
        // Fifteen digits fit a long long, so strtoll cannot overflow. A minus sign fails here as
        // no digit; in 1.5 the 1 is read and the caller then fails at the point.
        if (at_ == from || at_ - from > 15) return false;
        out = std::strtoll(std::string(text_.substr(from, at_ - from)).c_str(), nullptr, 10);
        return true;
    }
    // The members of an object, each handed to `member(key)`, which reads its value.
    template <class Member> bool object(Member&& member) {
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            std::string key;
            // A comma must be followed by another key, so {"a":1,} is refused.
            if (!string(key) || !take(':') || !member(key)) return false;
        } while (take(','));
        return take('}');
    }
    bool skipValue(int depth = 0) {
        space();
        // Bounds the recursion, so deeply nested input fails rather than using up the stack.
        if (depth > 8 || at_ == text_.size()) return false;
        std::string s;
        long long n = 0;
        if (text_[at_] == '"') return string(s);
        if (text_[at_] == '{') return object([&](const std::string&) { return skipValue(depth + 1); });
        return number(n);
    }

private:
    void space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<std::map<std::string, LoopEntry>> readLoopList(std::string_view json) {
    ListReader reader(json);
    long long rate = 0;
    std::map<std::string, LoopEntry> loops;
    const bool read = reader.object([&](const std::string& key) {
        if (key == "rate") return reader.number(rate);
        if (key != "tunes") return reader.skipValue();
        return reader.object([&](const std::string& tune) {
            LoopEntry entry;
            const bool ok = reader.object([&](const std::string& field) {
                if (field == "file") return reader.string(entry.file);
                if (field == "frames") return reader.number(entry.frames);
                return reader.skipValue();
            });
            // The name is joined to the folder later, so separators, colons and the two dot names
            // are refused: an entry can only name something directly in the folder.
            const bool plain = !entry.file.empty() && entry.file.find_first_of("/\\:") == std::string::npos &&
                               entry.file != "." && entry.file != "..";
            if (!ok || !plain || entry.frames <= 0) return false;
            // A tune listed twice keeps its last entry.
            loops[tune] = std::move(entry);
            return true;
        });
    });
    if (!read || !reader.done() || rate != kLoopRate) return std::nullopt;
    return loops;
}

std::unique_ptr<OpusLoop> OpusLoop::open(std::vector<unsigned char> bytes, long long frames, std::string& why) {
    // The bytes move into the object before opening, as opusfile reads from this memory for as
    // long as the stream is open.
    std::unique_ptr<OpusLoop> loop(new OpusLoop(std::move(bytes), frames));
    int error = 0;
    loop->file_ = op_open_memory(loop->bytes_.data(), loop->bytes_.size(), &error);
    if (!loop->file_) {
        why = "not an Ogg Opus stream that can be read (opusfile error " + std::to_string(error) + ")";
        return nullptr;
    }
    const ogg_int64_t total = op_pcm_total(loop->file_, -1);
    // A shorter stream is refused now, since read() would otherwise reach its end before the loop
    // point.
    if (total < frames) {
        why = "holds " + std::to_string(total) + " frames, fewer than the loop's " + std::to_string(frames);
        return nullptr;
    }
    return loop;
}

OpusLoop::~OpusLoop() {
    if (file_) op_free(file_);
}

bool OpusLoop::read(float* out, int count, std::string& why) {
    while (count > 0) {
        // The seek waits until more frames are wanted. With frames_ 100, at_ 90 and count 30, the
        // first pass asks for 10; once they are read, the next seeks to 0 and asks for 20.
        if (at_ == frames_) {
            const int sought = op_pcm_seek(file_, 0);
            if (sought != 0) {
                why = "cannot go back to its start (opusfile error " + std::to_string(sought) + ")";
                break;
            }
            at_ = 0;
        }
        const long long want = std::min<long long>(count, frames_ - at_);
        // The size is counted in floats over both channels, the result in frames; it may be fewer
        // than asked, so the loop goes on until count is 0.
        const int got = op_read_float_stereo(file_, out, static_cast<int>(2 * want));
        if (got <= 0) {
            why = got == 0 ? "ends before its loop does" : "cannot be decoded on (opusfile error " + std::to_string(got) + ")";
            break;
        }
        at_ += got;
        out += 2 * got;
        count -= got;
    }
    if (count == 0) return true;
    // The frames already decoded stay; only the rest becomes silence, so `out` is filled even on
    // failure.
    std::fill(out, out + 2 * count, 0.0f);
    return false;
}

std::unique_ptr<LoopMusic> LoopMusic::make(int rate, const std::string& folder) {
    std::string text, why;
    if (!readRegularFile(folder + "/loops.json", text, why, std::size_t{1} << 20)) {
        reportProblem("music list", "cannot read the music list " + folder + "/loops.json (" + why +
                                   "): playing without music");
        return nullptr;
    }
    std::optional<std::map<std::string, LoopEntry>> loops = readLoopList(text);
    if (!loops || rate <= 0) {
        reportProblem("music list", "the music list " + folder + "/loops.json is damaged: playing without music");
        return nullptr;
    }
    return std::unique_ptr<LoopMusic>(new LoopMusic(rate, folder, std::move(*loops)));
}

void LoopMusic::play(const Tune* tune) {
    // Dropped first, so each early return below leaves silence, and no converter state carries
    // over from the last tune.
    loop_.reset();
    converter_.reset();
    if (!tune) return;
    const auto entry = loops_.find(tune->name);
    if (entry == loops_.end()) {
        reportProblem("music " + tune->name, "no loop of the tune " + tune->name + " in " + folder_ +
                                                 "/loops.json: it plays silently");
        return;
    }
    const std::string path = folder_ + "/" + entry->second.file;
    std::string bytes, why;
    // A loop is a few hundred kB: 64 MiB is far past any.
    if (readRegularFile(path, bytes, why, std::size_t{64} << 20))
        loop_ = OpusLoop::open(std::vector<unsigned char>(bytes.begin(), bytes.end()), entry->second.frames, why);
    // Null after a failed read as well as a failed open; `why` comes from whichever failed.
    if (!loop_) {
        reportProblem("music " + path, "cannot play the music loop " + path + " (" + why + "): it plays silently");
        return;
    }
    if (rate_ != kLoopRate) converter_.emplace(kLoopRate, rate_);
}

void LoopMusic::render(float* out, int frames) {
    if (!loop_) {
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    std::string why;
    const bool ok = converter_ ? converter_->render(out, frames, [&](float* in, int n) { return loop_->read(in, n, why); })
                               : loop_->read(out, frames, why);
    if (!ok) {
        // One fixed key, so only the first loop to break in a run is told.
        reportProblem("music loop broke", "a music loop broke off (" + why + "): the tune plays silently");
        // Not tried again: later calls give silence until the next play().
        loop_.reset();
        converter_.reset();
    }
}

} // namespace kit::sdl
