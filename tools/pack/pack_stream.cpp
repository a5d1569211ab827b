#include "pack_stream.h"

#include "archive_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace archive {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

std::size_t offsetBytes(std::size_t distance) {
    const std::size_t offset = distance - 1;
    return offset < 0x100 ? 1 : offset < 0x10000 ? 2 : 3;
}

// Bytes a match token takes: escape, code, the extra length byte when the
// length needs more than five bits, and the offset.
std::size_t tokenCost(std::size_t length, std::size_t distance) {
    return 2 + (length - kMinMatch >= 32 ? 1 : 0) + offsetBytes(distance);
}

std::size_t matchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (n + 8 <= limit) {
            std::uint64_t x, y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y) return n + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
            n += 8;
        }
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
    long gain = 0; // bytes saved against writing the same bytes as literals
};

// Hash chains over every four-byte sequence seen so far, newest first.
class MatchFinder {
public:
    MatchFinder(const std::uint8_t* data, std::size_t size, int maxChain)
        : data_(data), size_(size), maxChain_(maxChain),
          bits_(std::clamp(static_cast<int>(std::bit_width(size)), 10, 22)),
          head_(std::size_t{1} << bits_, kNone), previous_(size, kNone) {}

    void insert(std::size_t at) {
        if (at + kMinMatch > size_) return;
        std::uint32_t& h = head_[hashAt(at)];
        previous_[at] = h;
        h = static_cast<std::uint32_t>(at);
    }

    Match find(std::size_t at) const {
        Match best;
        if (at + kMinMatch > size_) return best;
        const std::size_t limit = std::min(kMaxMatch, size_ - at);
        int chain = maxChain_;
        for (std::uint32_t candidate = head_[hashAt(at)]; candidate != kNone && chain-- > 0;
             candidate = previous_[candidate]) {
            const std::size_t distance = at - candidate;
            if (distance > kMaxDistance) break;
            // Candidates come nearest first, so only a longer match can do
            // better; the byte just past the best length must agree.
            if (best.length && data_[candidate + best.length] != data_[at + best.length]) continue;
            const std::size_t length = matchLength(data_ + candidate, data_ + at, limit);
            if (length >= kMinMatch) {
                const long gain = static_cast<long>(length) - static_cast<long>(tokenCost(length, distance));
                if (gain > best.gain) best = {length, distance, gain};
            }
            if (length == limit) break;
        }
        return best;
    }

private:
    std::size_t hashAt(std::size_t at) const {
        std::uint32_t v;
        std::memcpy(&v, data_ + at, 4);
        return (v * 2654435761u) >> (32 - bits_);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    int maxChain_;
    int bits_;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> previous_;
};

class TokenWriter {
public:
    TokenWriter(std::vector<std::uint8_t>& out, std::uint8_t escape) : out_(out), escape_(escape) {}

    void literal(std::uint8_t b) {
        out_.push_back(b);
        if (b == escape_) out_.push_back(b); // E stands for itself as E E
    }

    void match(std::size_t length, std::size_t distance) {
        const std::size_t offset = distance - 1;
        const std::size_t bytes = offsetBytes(distance);
        const std::size_t lengthCode = length - kMinMatch;
        unsigned value = static_cast<unsigned>(bytes - 1);
        if (lengthCode < 32) {
            value |= static_cast<unsigned>(lengthCode << 3);
        } else {
            value |= static_cast<unsigned>(((lengthCode & 31) << 3) | 4);
        }
        // The code skips the escape's own value, which E E takes.
        out_.push_back(escape_);
        out_.push_back(static_cast<std::uint8_t>(value >= escape_ ? value + 1 : value));
        if (lengthCode >= 32) out_.push_back(static_cast<std::uint8_t>(lengthCode >> 5));
        for (std::size_t i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint8_t escape_;
};

} // namespace

std::uint8_t chooseEscapeCode(const std::uint8_t* data, std::size_t size) {
    std::array<std::size_t, 256> counts{};
    for (std::size_t i = 0; i < size; ++i) ++counts[data[i]];
    return static_cast<std::uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
}

std::vector<std::uint8_t> packStream(const std::uint8_t* data, std::size_t size, const PackStreamOptions& options) {
    const std::uint8_t escape = chooseEscapeCode(data, size);
    std::vector<std::uint8_t> out(kPackedStreamHeaderSize);
    out.reserve(kPackedStreamHeaderSize + size + size / 64);
    TokenWriter writer(out, escape);
    MatchFinder finder(data, size, std::max(1, options.maxChain));

    std::size_t at = 0;
    Match current;
    bool haveCurrent = false;
    std::size_t literals = 0; // literals since the last match
    while (at < size) {
        // Where nothing has matched for a while (incompressible data) look
        // for matches at fewer positions, up to every eighth; every position
        // still goes into the chains, so a copy is found a few bytes late at worst.
        const std::size_t step = 1 + std::min<std::size_t>(literals / 128, 7);
        if (!haveCurrent) current = literals % step == 0 ? finder.find(at) : Match{};
        haveCurrent = false;
        finder.insert(at);
        if (current.gain <= 0) {
            writer.literal(data[at++]);
            ++literals;
            continue;
        }
        literals = 0;
        if (options.lazy && at + 1 < size) {
            // A literal now and a better match one byte on?
            Match next = finder.find(at + 1);
            const long literalGain = data[at] == escape ? -1 : 0;
            if (next.gain + literalGain > current.gain) {
                writer.literal(data[at++]);
                current = next;
                haveCurrent = true;
                continue;
            }
        }
        writer.match(current.length, current.distance);
        for (std::size_t i = at + 1; i < at + current.length; ++i) finder.insert(i);
        at += current.length;
    }

    store32(out.data(), static_cast<std::uint32_t>(size));
    store32(out.data() + 4, static_cast<std::uint32_t>(out.size()));
    out[8] = escape;
    return out;
}

} // namespace archive
