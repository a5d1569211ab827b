// Packed streams: hand-made streams that pin the token format, corrupt
// streams that must be refused inside their buffers, and the packer's
// encoder round-tripping data of every shape.
#include "archive_test_support.h"

#include "pack_stream.h"
#include "unpack.h"

#include <gtest/gtest.h>

namespace {

using namespace archive;
using namespace archive_test;

// Lays out the header as the original size at 0, the whole stream's size with its header at 4, and
// the escape byte at 8, with the tokens after the header. The original size is taken as given and
// not checked against the tokens, which lets the corrupt cases state a wrong one.
Bytes stream(std::uint32_t originalSize, std::uint8_t escape, const Bytes& tokens) {
    Bytes s(kPackedStreamHeaderSize);
    store32(s.data(), originalSize);
    store32(s.data() + 4, static_cast<std::uint32_t>(s.size() + tokens.size()));
    s[8] = escape;
    s.insert(s.end(), tokens.begin(), tokens.end());
    return s;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A literal equal to the escape would have to be stored twice, so such bytes are replaced by the
// next value and the result can serve both as tokens and as expected output. With escape 10, each
// 10 becomes 11.
Bytes literalsAvoiding(std::size_t count, std::uint8_t escape) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(i % 251);
        if (out[i] == escape) out[i] = static_cast<std::uint8_t>(escape + 1);
    }
    return out;
}

std::optional<Bytes> unpack(const Bytes& s, std::size_t capacity) {
    Bytes out(capacity + 16, 0xEE); // room past the capacity shows any overrun
    std::int64_t n = unpackStream(s.data(), s.size(), out.data(), capacity);
    // The guard bytes are checked before the result is looked at, so a refused stream is also
    // caught if it wrote too far before it was refused.
    for (std::size_t i = capacity; i < out.size(); ++i)
        if (out[i] != 0xEE) ADD_FAILURE() << "wrote past the output buffer at " << i;
    if (n < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// ---- streams that unpack ---------------------------------------------------------------

struct StreamCase {
    const char* label;
    Bytes stream;
    Bytes expected;
};

class UnpackStream : public testing::TestWithParam<StreamCase> {};

TEST_P(UnpackStream, GivesTheOriginalBytes) {
    const StreamCase& c = GetParam();
    // The capacity is exactly the expected size, so a single byte too many lands in the guard
    // bytes.
    auto out = unpack(c.stream, c.expected.size());
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.expected);
    // Without an output buffer only the size is given.
    EXPECT_EQ(unpackStream(c.stream.data(), c.stream.size(), nullptr, 0), static_cast<std::int64_t>(c.expected.size()));
}

// Appends whole units and cuts the last one: "abc" to 23 bytes is 8 units, 24 bytes, less one. The
// unit must not be empty, or the loop would never end.
Bytes repeated(std::string_view unit, std::size_t total) {
    Bytes out;
    while (out.size() < total) out.insert(out.end(), unit.begin(), unit.end());
    out.resize(total);
    return out;
}

std::vector<StreamCase> streamCases() {
    // A match is the escape, a code, an optional extra length byte and the offset bytes. The code
    // holds the low five bits of length - 4 above bit 2, bit 2 for the extra byte, and the number
    // of offset bytes less one in the low two bits. The offset is distance - 1, low byte first.
    // The highest code used with this escape is 252, so no code here needs the adjustment for
    // skipping 0xFF.
    const std::uint8_t E = 0xFF;
    std::vector<StreamCase> cases = {
        {"LiteralsOnly", stream(5, E, bytesOf("HELLO")), bytesOf("HELLO")},
        {"Empty", stream(0, E, {}), {}},
        {"EscapeStoredTwice", stream(3, 'A', bytesOf("xAAy")), bytesOf("xAy")},
        // length 10: code (10 - 4) << 3, one offset byte 0 (distance 1)
        {"DistanceOneLengthTen", stream(11, E, {'a', E, 6 << 3, 0}), repeated("a", 11)},
        // length 100: 96 = 0 | 3 << 5, so the code is 4 (extra byte) and X = 3
        {"ExtraLengthByte", stream(102, E, {'a', 'b', E, 4, 3, 1}), repeated("ab", 102)},
        // The code skips the escape's own value: above it, the value is one less.
        {"CodeAboveEscape", stream(11, 0x10, {'a', 0x10, (6 << 3) + 1, 0}), repeated("a", 11)},
        {"CodeBelowEscape", stream(11, 0xC0, {'a', 0xC0, 6 << 3, 0}), repeated("a", 11)},
        {"OverlapLongerThanTwoPeriods", stream(23, E, {'a', 'b', 'c', E, 16 << 3, 2}), repeated("abc", 23)},
        // length 8195: 8191 = 31 | 255 << 5
        {"LongestMatch", stream(8196, E, {'z', E, (31 << 3) | 4, 255, 0}), repeated("z", 8196)},
        {"StreamShorterThanTheBuffer", [] {
             Bytes s = stream(2, E, bytesOf("ab"));
             s.push_back('c'); // past streamSize: not part of the stream
             return s;
         }(), bytesOf("ab")},
    };
    {
        // A two-byte offset: distance 300.
        Bytes lit = literalsAvoiding(300, E);
        Bytes expected = lit;
        // The distance equals all the output so far, so the copy begins at the very first byte.
        expected.insert(expected.end(), lit.begin(), lit.begin() + 8);
        // The code gives length 4 + 4 = 8 and two offset bytes. 299 is 43 + 1 * 256, so they are
        // 43 and 1.
        cases.push_back({"TwoByteOffset", stream(308, E, concat({lit, {E, (4 << 3) | 1, 299 & 0xFF, 299 >> 8}})), expected});
    }
    {
        // A three-byte offset: distance 70000, length 35.
        Bytes lit = literalsAvoiding(70000, E);
        Bytes expected = lit;
        // 35 is the longest match that needs no extra length byte: 31 + 4.
        expected.insert(expected.end(), lit.begin(), lit.begin() + 35);
        // Stored as 111, 17, 1, since 111 + 17 * 256 + 65536 = 69999. Anything above 65535 needs
        // the third byte.
        const std::uint32_t offset = 69999;
        cases.push_back({"ThreeByteOffset",
                         stream(70035, E,
                                concat({lit, {E, (31 << 3) | 2, static_cast<std::uint8_t>(offset),
                                              static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset >> 16)}})),
                         expected});
    }
    return cases;
}

// The label becomes part of the test's name, so it must be unique in the suite and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Tokens, UnpackStream, testing::ValuesIn(streamCases()),
                         [](const testing::TestParamInfo<StreamCase>& info) { return info.param.label; });

// ---- corrupt streams -----------------------------------------------------------------

struct CorruptCase {
    const char* label;
    Bytes stream;
    // Chosen apart from the stream's original size. Where it is 100, the buffer has ample room, so
    // the refusal must come from the original size and not from the end of the buffer.
    std::size_t capacity;
};

class CorruptStream : public testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptStream, IsRefusedWithinItsBuffers) {
    const CorruptCase& c = GetParam();
    // Two things are checked: that the stream is refused, and, inside unpack, that nothing was
    // written past the capacity.
    EXPECT_FALSE(unpack(c.stream, c.capacity));
}

// The distance cases follow from offset = distance - 1: offset 0 with no output yet reaches one
// byte before the start, and offset 5 after two bytes asks for distance 6. In the match past the
// original size, one literal and a length of 10 make 11 bytes where 5 are declared.
std::vector<CorruptCase> corruptCases() {
    const std::uint8_t E = 0xFF;
    return {
        {"ShorterThanItsHeader", Bytes{5, 0, 0, 0, 9}, 5},
        {"StreamSizeBelowTheHeader", [] {
             Bytes s = stream(1, 0xFF, bytesOf("a"));
             // Overwrites the stream size with a value too small to cover even the header.
             store32(s.data() + 4, 5);
             return s;
         }(), 1},
        {"StreamSizePastTheBytes", [] {
             Bytes s = stream(1, 0xFF, bytesOf("a"));
             store32(s.data() + 4, 11);
             return s;
         }(), 1},
        {"OriginalSizePastTheBuffer", stream(6, E, bytesOf("abcdef")), 5},
        {"OffsetSizeThree", stream(9, E, {'a', E, 3, 0, 0, 0, 0}), 9},
        {"DistanceBeforeTheStart", stream(4, E, {E, 0, 0}), 4},
        {"DistanceBeyondTheOutput", stream(6, E, {'a', 'b', E, 0, 5}), 6},
        {"MatchPastOriginalSize", stream(5, E, {'a', E, 6 << 3, 0}), 100},
        {"LiteralPastOriginalSize", stream(2, E, bytesOf("abc")), 100},
        {"EscapedEscapePastOriginalSize", stream(1, 'A', bytesOf("xAA")), 100},
        {"DanglingEscape", stream(1, E, {'a', E}), 1},
        {"MissingOffsetByte", stream(5, E, {'a', E, 0}), 5},
        {"MissingSecondOffsetByte", stream(5, E, {'a', E, 1, 0}), 5},
        {"MissingExtraLengthByte", stream(40, E, {'a', E, 4}), 40},
        {"ShortOfOriginalSize", stream(10, E, bytesOf("abc")), 10},
    };
}

INSTANTIATE_TEST_SUITE_P(Faults, CorruptStream, testing::ValuesIn(corruptCases()),
                         [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.label; });

// ---- the encoder ----------------------------------------------------------------------

// Runs of literals, copies from near and far, long single-byte runs and
// small alphabets, mixed at random: every kind of token.
Bytes mixed(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        switch (random() % 4) {
        case 0:
            for (unsigned n = 1 + random() % 50; n--;) out.push_back(static_cast<std::uint8_t>(random()));
            break;
        case 1:
            // With no output yet there is nothing to copy and the modulus would be zero, so this
            // round adds nothing and the loop draws again.
            if (!out.empty()) {
                // Distances up to 100000 call for one, two or three offset bytes, and never reach
                // before the start.
                std::size_t distance = 1 + random() % std::min<std::size_t>(out.size(), 100000);
                // Lengths can pass 8195, the longest single match, so the encoder has to split
                // some copies.
                std::size_t length = 1 + random() % 9000;
                // The source position moves on as the output grows, so a copy may overlap itself:
                // distance 3 and length 10 repeats the last three bytes.
                for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
            }
            break;
        case 2: out.insert(out.end(), 1 + random() % 20000, static_cast<std::uint8_t>(random())); break;
        default:
            for (unsigned n = 1 + random() % 3000; n--;) out.push_back(static_cast<std::uint8_t>('a' + random() % 3));
        }
    }
    // The last piece may run over, so the data is cut to the size asked for.
    out.resize(size);
    return out;
}

struct EncodeCase {
    const char* label;
    // A plain function pointer, so the lambdas below cannot capture anything. The data is built
    // when the test runs, not when the cases are registered.
    Bytes (*make)();
    bool shrinks;
};

class PackStreamRoundTrip : public testing::TestWithParam<EncodeCase> {};

TEST_P(PackStreamRoundTrip, UnpacksToTheSameBytes) {
    const EncodeCase& c = GetParam();
    const Bytes data = c.make();
    const Bytes packed = packStream(data.data(), data.size());
    // This must stop the test, because the header reads below would run past a shorter result.
    ASSERT_GE(packed.size(), kPackedStreamHeaderSize);
    EXPECT_EQ(load32(packed.data()), data.size());
    EXPECT_EQ(load32(packed.data() + 4), packed.size());
    EXPECT_EQ(packed[8], chooseEscapeCode(data.data(), data.size()));
    auto out = unpack(packed, data.size());
    ASSERT_TRUE(out);
    EXPECT_TRUE(*out == data); // not EXPECT_EQ: a failure would print megabytes
    if (c.shrinks) {
        // For the 180000 bytes of CopiesFromAfar the limit is 99000. The random first half alone
        // takes about 90000, so the second half must be stored almost wholly as matches.
        EXPECT_LT(packed.size(), data.size() * 55 / 100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PackStreamRoundTrip,
    testing::Values(
        EncodeCase{"Empty", [] { return Bytes{}; }, false},
        EncodeCase{"OneByte", [] { return Bytes{42}; }, false},
        EncodeCase{"Random", [] { return randomBytes(100000, 1); }, false},
        EncodeCase{"Zeros", [] { return Bytes(300000, 0); }, true},
        EncodeCase{"Text", [] { return repetitive(200000); }, true},
        EncodeCase{"EveryByteEquallyOften",
                   [] {
                       Bytes b;
                       // 7 is odd, so v * 7 + round takes each of the 256 byte values once per
                       // round. After 40 rounds all are equally frequent and the escape is settled
                       // by the tie rule alone.
                       for (int round = 0; round < 40; ++round)
                           for (int v = 0; v < 256; ++v) b.push_back(static_cast<std::uint8_t>(v * 7 + round));
                       return b;
                   },
                   true},
        EncodeCase{"PeriodThree", [] { return repeated("xyz", 50000); }, true},
        EncodeCase{"CopiesFromAfar",
                   [] {
                       // The repeat lies 90000 bytes back, beyond what two offset bytes can
                       // express.
                       Bytes block = randomBytes(90000, 2);
                       Bytes b = block;
                       b.insert(b.end(), block.begin(), block.end());
                       return b;
                   },
                   true},
        EncodeCase{"Mixed1", [] { return mixed(500000, 1); }, true},
        EncodeCase{"Mixed2", [] { return mixed(500000, 2); }, true},
        EncodeCase{"Mixed3", [] { return mixed(300000, 3); }, true}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.label; });

TEST(PackStreamRoundTrip, MatchesReachExactly16MiBBack) {
    // The farthest distance a match can have: three offset bytes hold at most 0xFFFFFF, and the
    // offset is the distance less one.
    constexpr std::size_t kFar = std::size_t{16} << 20;
    // The size makes room for the copy of block B, which ends exactly at the last byte: 100001 +
    // 60000 = 160001 past the 16 MiB mark.
    Bytes data = randomBytes(kFar + 160001, 9);
    // Block A repeats exactly 16 MiB later: a match can reach it.
    std::copy(data.begin(), data.begin() + 60000, data.begin() + kFar);
    // Block B repeats one byte further: no match can reach it.
    std::copy(data.begin() + 100000, data.begin() + 160000, data.begin() + kFar + 100001);
    const Bytes packed = packStream(data.data(), data.size());
    auto out = unpack(packed, data.size());
    ASSERT_TRUE(out);
    EXPECT_TRUE(*out == data);
    // As literals the data would take its size plus one byte per escape byte.
    const std::size_t escapes = static_cast<std::size_t>(std::count(data.begin(), data.end(), packed[8]));
    const std::size_t asLiterals = kPackedStreamHeaderSize + data.size() + escapes;
    // Each block is 60000 bytes. Matching A costs only a few bytes for every 8195 copied, so it
    // saves nearly all of them; matching B as well would save about 120000 and break the second
    // limit. The 1000 either way leaves room for the match tokens and for chance matches in random
    // data.
    EXPECT_LT(packed.size(), asLiterals - 59000); // A matched
    EXPECT_GT(packed.size(), asLiterals - 61000); // B not
}

TEST(EscapeCode, IsTheLeastFrequentByteTheLowestOfEquals) {
    Bytes data;
    for (int v = 0; v < 256; ++v) data.insert(data.end(), v == 0x37 ? 1 : 3, static_cast<std::uint8_t>(v));
    EXPECT_EQ(chooseEscapeCode(data.data(), data.size()), 0x37);
    Bytes missing(1000, 0);
    // The values run from 0 to 254, so the one absent byte is also the highest, and the count must
    // win over the preference for low values.
    for (std::size_t i = 0; i < missing.size(); ++i) missing[i] = static_cast<std::uint8_t>(i % 255); // no 0xFF
    EXPECT_EQ(chooseEscapeCode(missing.data(), missing.size()), 0xFF);
    // With no data all counts are equal at zero, so the lowest byte is chosen.
    EXPECT_EQ(chooseEscapeCode(nullptr, 0), 0);
}

} // namespace
