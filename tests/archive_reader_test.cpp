// The archive reader: name search forms, scrambling keys, lookups by path,
// entry streams, and archives that are damaged on purpose.
#include "archive_test_support.h"

#include "archive_reader.h"
#include "disk_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace archive;
using namespace archive_test;

// ---- name search forms ----------------------------------------------------------------

struct NameCase {
    // Becomes the last part of the test's name through the generator lambda, so it has to be
    // unique within the suite and made of letters, digits and underscores, as GoogleTest requires.
    const char* label;
    std::string text;
    std::string upper; // the stored bytes, before padding
    // Bytes of text that belong to the first name, without the separator that ends it:
    // "title\\han.png" gives 5.
    std::size_t consumed;
    // Length of the padded name in four-byte units, consumed / 4 + 1. Three bytes fit one unit,
    // four already need a second, and an empty name still takes one, so at least one zero byte
    // always follows the name.
    std::size_t unitCount;
};

class NameSearchForm : public testing::TestWithParam<NameCase> {};

// Checks the whole record of one name: how far the text was read, the upper-cased bytes, the zero
// padding up to the unit boundary, and the byte sum.
TEST_P(NameSearchForm, MatchesTheStoredForm) {
    const NameCase& c = GetParam();
    NameSearch name = makeNameRecord(c.text);
    EXPECT_EQ(name.consumed, c.consumed);
    EXPECT_EQ(name.unitCount, c.unitCount);
    // An ASSERT, because the lines below index upperName up to this size; going on with a shorter
    // vector would read out of bounds.
    ASSERT_EQ(name.upperName.size(), c.unitCount * 4);
    EXPECT_EQ(std::string(name.upperName.begin(), name.upperName.begin() + c.upper.size()), c.upper);
    for (std::size_t i = c.upper.size(); i < name.upperName.size(); ++i) EXPECT_EQ(name.upperName[i], 0) << i;
    std::uint16_t sum = 0;
    // The cast to uint8_t matters where char is signed: 0x95 would otherwise be added as a
    // negative number. The sum covers the upper-cased bytes and wraps at 16 bits; "ABC" gives 65 +
    // 66 + 67 = 198. The zero padding would not change it.
    for (char ch : c.upper) sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(ch));
    EXPECT_EQ(name.byteSum, sum);
}

// Literals such as "\x82" "a" are split on purpose: a hex escape takes every hex digit that
// follows, so "\x82a" would be read as a single escape. Where the next character is no hex digit,
// as in "\x5Cx", no split is needed.
INSTANTIATE_TEST_SUITE_P(
    Names, NameSearchForm,
    testing::Values(
        NameCase{"ThreeBytesOneUnit", "abc", "ABC", 3, 1},
        NameCase{"FourBytesTwoUnits", "ABCD", "ABCD", 4, 2},
        NameCase{"EmptyName", "", "", 0, 1},
        NameCase{"StopsAtBackslash", "title\\han.png", "TITLE", 5, 2},
        NameCase{"StopsAtSlash", "title/han.png", "TITLE", 5, 2},
        NameCase{"DigitsAndDotsUnchanged", "screen_01.jpg", "SCREEN_01.JPG", 13, 4},
        // 0x95 0x5C is one Shift-JIS character: its second byte is no separator.
        NameCase{"LeadByteKeepsA5CSecondByte", "\x95\x5Cx\\y", "\x95\x5CX", 3, 1},
        // A lead byte's partner is copied unchanged, even a lower-case letter.
        NameCase{"LeadBytePartnerNotUpperCased", "\x82" "a", "\x82" "a", 2, 1},
        // Half-width katakana are single bytes: the letter after one is upper-cased.
        NameCase{"HalfWidthKatakanaIsSingleByte", "\xB1" "a", "\xB1" "A", 2, 1},
        NameCase{"LeadByteAtTheEnd", "x\xE0", "X\xE0", 2, 1}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// Ties the two keys to their definitions: byte i of the default key is the operation for position
// i applied to one common fill byte, while the fallback key is its own fill byte repeated. They
// must differ, or trying the second key after the first would tell the reader nothing.
TEST(ArchiveKeys, DefaultKeyIsBuiltFromTheFillByteAndDiffersFromTheFallback) {
    const ArchiveKey key = makeDefaultKey();
    for (std::size_t i = 0; i < kKeySize; ++i) EXPECT_EQ(key[i], defaultKeyOperation(i, kDefaultKeyFill));
    EXPECT_NE(key, makeFallbackKey());
    for (std::uint8_t b : makeFallbackKey()) EXPECT_EQ(b, kFallbackKeyFill);
}

// Feeds all 256 byte values through the operation of each key position. If no two inputs share an
// output, the operation is a permutation of the byte values and loses no information.
TEST(ArchiveKeys, DefaultKeyOperationsAreInvertible) {
    for (std::size_t position = 0; position < kKeySize; ++position) {
        // Cleared for each position, since different positions may well map to the same output.
        bool seen[256] = {};
        for (int b = 0; b < 256; ++b) {
            std::uint8_t out = defaultKeyOperation(position, static_cast<std::uint8_t>(b));
            EXPECT_FALSE(seen[out]) << "position " << position << " maps two bytes to " << int(out);
            seen[out] = true;
        }
    }
}

TEST(Descramble, DependsOnlyOnTheAbsoluteOffset) {
    const ArchiveKey key = makeDefaultKey();
    Bytes whole = randomBytes(100, 3);
    Bytes scrambled = whole;
    // The same call scrambles and descrambles: applied to plain bytes it gives the scrambled form,
    // and applied again with the same offsets and key it gives the plain bytes back. The tests
    // below rely on this too.
    descramble(scrambled.data(), scrambled.size(), 0, key);
    // Any run, starting anywhere, descrambles with its own absolute offset.
    for (std::size_t start : {0u, 1u, 5u, 11u, 12u, 13u, 40u}) {
        for (std::size_t length : {0u, 1u, 7u, 12u, 25u, 60u}) {
            // Keeps the iterators inside the buffer. With the present values the longest run, 40 +
            // 60, ends exactly at byte 100, so adding larger values is what would make this skip.
            if (start + length > whole.size()) continue;
            Bytes run(scrambled.begin() + start, scrambled.begin() + start + length);
            // The offset passed is the run's place in the whole buffer, not 0. With 0, a run
            // starting at byte 5 would be matched with the key bytes meant for byte 0.
            descramble(run.data(), run.size(), start, key);
            EXPECT_EQ(run, Bytes(whole.begin() + start, whole.begin() + start + length)) << start << "+" << length;
        }
    }
}

// ---- lookups --------------------------------------------------------------------------

PackNode lookupTree() {
    // The names are picked to collide. HAN.PNG exists in the root and in TITLE with different
    // contents, so the text read back shows which directory was searched, and SAME is both a file
    // and a folder. Names of three and four bytes sit on either side of the unit boundary, and the
    // rest hold lead bytes or half-width katakana.
    return root({
        file("HAN.PNG", "0123456789"),
        file("abc", "three"),
        file("ABCD", "four"),
        file("\xB1" "a.txt", "katakana"),
        file("\x82" "a.txt", "lead byte"),
        file("\x95\x5C.txt", "five-c"),
        file("SAME", "the file SAME"),
        folder("SAME", {file("INNER.TXT", "inside SAME")}),
        folder("TITLE", {file("han.png", "title han"), folder("SUB", {file("deep.txt", "deep")})}),
    });
}

struct LookupCase {
    const char* label;
    // Inner path as a caller would give it, in either case and with either separator.
    std::string path;
    std::optional<std::string> contents; // none: the lookup finds nothing
};

class ArchiveLookup : public testing::TestWithParam<LookupCase> {};

// Opens a fresh archive for each path and compares the contents, not just success, so that finding
// the wrong entry of the same name also fails.
TEST_P(ArchiveLookup, FindsWhatThePathNames) {
    const LookupCase& c = GetParam();
    auto reader = openArchiveFromMemory(build(lookupTree()));
    ASSERT_TRUE(reader);
    auto contents = readAll(*reader, c.path);
    if (c.contents) {
        // Has to stop the test here, because the next line dereferences the optional.
        ASSERT_TRUE(contents) << c.path;
        EXPECT_EQ(textOf(*contents), *c.contents);
    } else {
        EXPECT_FALSE(contents) << c.path;
    }
    EXPECT_EQ(reader->currentDirectory, 0u); // back at the root whatever happened
}

// Letters match in either case except the partner of a lead byte, which must equal the stored
// byte: "\x82" "a.TXT" finds the file, "\x82" "A.TXT" does not. A last name that is a folder, or
// an empty one after a trailing separator, finds nothing, and a name missing from a folder is not
// looked for in the root.
INSTANTIATE_TEST_SUITE_P(
    Paths, ArchiveLookup,
    testing::Values(
        LookupCase{"Exact", "HAN.PNG", "0123456789"},
        LookupCase{"LowerCase", "han.png", "0123456789"},
        LookupCase{"ThreeByteName", "ABC", "three"},
        LookupCase{"FourByteName", "abcd", "four"},
        LookupCase{"HalfWidthKatakanaThenLowerLetter", "\xB1" "a.txt", "katakana"},
        LookupCase{"HalfWidthKatakanaThenUpperLetter", "\xB1" "A.TXT", "katakana"},
        LookupCase{"LeadBytePartnerAsStored", "\x82" "a.TXT", "lead byte"},
        LookupCase{"LeadBytePartnerComparedExactly", "\x82" "A.TXT", std::nullopt},
        LookupCase{"SecondByte5CInsideAName", "\x95\x5C.txt", "five-c"},
        LookupCase{"BareNameOpensTheFile", "same", "the file SAME"},
        LookupCase{"NameAndMoreLooksInTheFolder", "SAME\\INNER.TXT", "inside SAME"},
        LookupCase{"SlashSeparators", "same/inner.txt", "inside SAME"},
        LookupCase{"TwoLevels", "title\\sub\\DEEP.TXT", "deep"},
        LookupCase{"LeadingSeparatorIsTheRoot", "\\TITLE\\HAN.PNG", "title han"},
        LookupCase{"MissingFolder", "MISSING\\HAN.PNG", std::nullopt},
        LookupCase{"MissingFile", "TITLE\\NONE.PNG", std::nullopt},
        LookupCase{"PathNamingAFolder", "TITLE", std::nullopt},
        LookupCase{"PathNamingANestedFolder", "TITLE\\SUB", std::nullopt},
        LookupCase{"TrailingSeparator", "TITLE\\", std::nullopt},
        LookupCase{"FileUsedAsFolder", "HAN.PNG\\X", std::nullopt},
        LookupCase{"RootFileNotInSubfolder", "TITLE\\ABC", std::nullopt}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.label; });

// ---- versions, packing and keys --------------------------------------------------------

TEST(ArchiveVersions, EveryVersionReadsTheSameTree) {
    // A.TXT is repetitive enough to be packed where the version allows it, and B.BIN sits in a
    // folder, so each version also has to get directory records and nested entries right.
    const PackNode tree = root({file("A.TXT", repetitive(3000)), folder("D", {file("B.BIN", randomBytes(500, 7))})});
    for (std::uint16_t version = 0; version <= 3; ++version) {
        WriterOptions options;
        options.version = version;
        auto reader = openArchiveFromMemory(build(tree, options));
        ASSERT_TRUE(reader) << version;
        EXPECT_EQ(reader->header().version, version);
        // Versions 2 and 3 add the four-byte packedSize to each entry. A wrong stride would shift
        // every entry after the first.
        EXPECT_EQ(reader->entryStride(), version < 2 ? 40u : 44u);
        auto entry = findEntry(*reader, "A.TXT");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->isPacked(), version >= 2) << version; // versions 0 and 1 are never packed
        EXPECT_EQ(readAll(*reader, "a.txt"), repetitive(3000)) << version;
        EXPECT_EQ(readAll(*reader, "d/b.bin"), randomBytes(500, 7)) << version;
    }
}

TEST(ArchiveVersions, Version1IgnoresWhatFollowsA40ByteEntry) {
    // In version 1 the four bytes after each 40-byte entry are the next
    // entry's name offset, never a packedSize.
    WriterOptions options;
    options.version = 1;
    // Two files are needed: A must have an entry right behind it whose first bytes could be
    // mistaken for its packedSize.
    auto reader = openArchiveFromMemory(build(root({file("A", repetitive(100)), file("B", "bee")}), options));
    ASSERT_TRUE(reader);
    auto a = findEntry(*reader, "A");
    ASSERT_TRUE(a);
    // Version 1 has no such field on disk, so the reader has to fill in this value itself.
    EXPECT_EQ(a->packedSize, kNotPacked);
    // B is the second entry, so reading it also shows that the table was walked in steps of 40
    // bytes and not 44.
    EXPECT_EQ(readAll(*reader, "B"), bytesOf("bee"));
}

TEST(ArchiveVersions, PackedSizeAllOnesIsPlain) {
    WriterOptions options;
    // Repetitive contents of this size would otherwise be packed, so the option is what makes the
    // entry plain.
    options.packFiles = false;
    auto reader = openArchiveFromMemory(build(root({file("A", repetitive(5000))}), options));
    ASSERT_TRUE(reader);
    auto entry = findEntry(*reader, "A");
    ASSERT_TRUE(entry);
    // Written as a literal instead of kNotPacked, to pin the value stored in the archive and not
    // merely the constant's agreement with itself.
    EXPECT_EQ(entry->packedSize, 0xFFFFFFFFu);
    EXPECT_EQ(readAll(*reader, "A"), repetitive(5000));
}

// Edits the version in the descrambled bytes and scrambles them again. Setting it back to 3 on the
// same archive shows that the version alone caused the refusal.
TEST(ArchiveVersions, HigherVersionIsNotAnArchive) {
    PlainArchive plain(build(root({file("A", "a")})));
    plain.set16(header_field::version, 4);
    EXPECT_FALSE(openArchiveFromMemory(plain.scrambled()));
    plain.set16(header_field::version, 3);
    EXPECT_TRUE(openArchiveFromMemory(plain.scrambled()));
}

// The key that uncovers the signature has to serve for the header, the table and the file data
// alike, which is why both a packed and a plain file are read back.
TEST(ArchiveKeys, FallbackKeyArchiveIsReadWhollyWithIt) {
    WriterOptions options;
    options.fallbackKey = true;
    Bytes bytes = build(root({file("A.TXT", repetitive(2000)), file("B.TXT", "plain bee")}), options);
    auto reader = openArchiveFromMemory(bytes);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->key(), makeFallbackKey());
    EXPECT_EQ(readAll(*reader, "A.TXT"), repetitive(2000));
    EXPECT_EQ(readAll(*reader, "B.TXT"), bytesOf("plain bee"));
    // Under the default key its header shows no signature.
    Bytes header(bytes.begin(), bytes.begin() + kHeaderSize);
    // Works on a copy of the header at offset 0, where the header lies in the archive, so the key
    // lines up as it does in the reader.
    descramble(header.data(), header.size(), 0, makeDefaultKey());
    EXPECT_NE(load16(header.data()), kSignature);
}

TEST(ArchiveKeys, NoSignatureUnderEitherKeyIsNotAnArchive) {
    Bytes unscrambled = build(root({file("A", "a")}));
    descramble(unscrambled.data(), unscrambled.size(), 0, makeDefaultKey()); // now plain: no key fits
    EXPECT_FALSE(openArchiveFromMemory(unscrambled));
}

// ---- entry streams ------------------------------------------------------------------

struct ReadCase {
    const char* label;
    bool packed;
    // Must lie between readSize and twice readSize: the test expects the first read to be full and
    // the second to reach the end. 10 bytes in reads of 8 give 8, then 2, then 0.
    std::size_t size;
    // At least 3, because the buffer of this size is used again for the three-byte read at the
    // end.
    std::size_t readSize;
};

class EntryReads : public testing::TestWithParam<ReadCase> {};

// Walks one stream through a full read, a short read, a read at the end and a seek back. The end
// flag depends on a read that finds nothing left, as with feof, and not on the position alone.
// Plain and packed entries must behave the same.
TEST_P(EntryReads, ClampAtTheEndAndSetEndFlagOnTheReadAfter) {
    const ReadCase& c = GetParam();
    const Bytes contents = c.packed ? repetitive(c.size) : randomBytes(c.size, 11);
    auto reader = openArchiveFromMemory(build(root({file("F", contents)})));
    ASSERT_TRUE(reader);
    // Makes sure the writer stored the entry the way the case says; otherwise a packed case could
    // pass without unpacking anything.
    ASSERT_EQ(findEntry(*reader, "F")->isPacked(), c.packed);
    auto stream = openEntry(*reader, "F");
    ASSERT_TRUE(stream);

    Bytes buffer(c.readSize);
    EXPECT_EQ(readEntry(*stream, buffer.data(), c.readSize), c.readSize);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(contents.begin(), contents.begin() + c.readSize));
    const std::size_t rest = c.size - c.readSize;
    EXPECT_EQ(readEntry(*stream, buffer.data(), c.readSize), rest);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + rest), Bytes(contents.begin() + c.readSize, contents.end()));
    EXPECT_FALSE(entryAtEnd(*stream)); // ending exactly at the end does not set it
    EXPECT_EQ(tellEntry(*stream), c.size);
    EXPECT_EQ(readEntry(*stream, buffer.data(), c.readSize), 0u);
    EXPECT_TRUE(entryAtEnd(*stream));
    // Reading again after the flag is set must go on returning 0.
    EXPECT_EQ(readEntry(*stream, buffer.data(), c.readSize), 0u);

    // A seek clears the end flag and makes the contents readable from the start again, for a
    // packed entry as well.
    EXPECT_EQ(seekEntry(*stream, 0, 0), 0);
    EXPECT_FALSE(entryAtEnd(*stream));
    EXPECT_EQ(tellEntry(*stream), 0u);
    EXPECT_EQ(readEntry(*stream, buffer.data(), 3), 3u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), Bytes(contents.begin(), contents.begin() + 3));
}

INSTANTIATE_TEST_SUITE_P(Sizes, EntryReads,
                         testing::Values(ReadCase{"PlainTenBytesReadsOfEight", false, 10, 8},
                                         ReadCase{"PackedThousandBytesReadsOfEightHundred", true, 1000, 800}),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.label; });

struct SeekCase {
    const char* label;
    // Position set by a first seek from the start, so that the seeks relative to the current
    // position have a known base.
    std::int64_t start;
    std::int64_t offset;
    // Numbered as in fseek: 0 is the start, 1 the current position, 2 the end.
    int origin;
    // Position after clamping to 0..10, the length of the contents; 10 itself is allowed and means
    // the end.
    std::uint64_t expected;
};

class EntrySeeks : public testing::TestWithParam<SeekCase> {};

// A seek outside the contents still succeeds with 0 and lands on the nearest bound; it is not
// refused.
TEST_P(EntrySeeks, AreClampedToTheContents) {
    const SeekCase& c = GetParam();
    auto reader = openArchiveFromMemory(build(root({file("F", "0123456789")})));
    ASSERT_TRUE(reader);
    auto stream = openEntry(*reader, "F");
    ASSERT_TRUE(stream);
    ASSERT_EQ(seekEntry(*stream, c.start, 0), 0);
    std::uint8_t b;
    EXPECT_EQ(seekEntry(*stream, c.offset, c.origin), 0);
    EXPECT_EQ(tellEntry(*stream), c.expected);
    // At position 10 there is no byte left to read, so only the position is checked there.
    if (c.expected < 10) {
        ASSERT_EQ(readEntry(*stream, &b, 1), 1u);
        // Each digit of the contents equals its own offset, so the byte read at position 7 must be
        // '7'.
        EXPECT_EQ(b, '0' + c.expected);
    }
}

// From the end, -3 gives 10 - 3 = 7. The two huge offsets start at 5 so that INT64_MAX + 5 would
// overflow if it were simply added; they must end at 10 and 0.
INSTANTIATE_TEST_SUITE_P(
    Origins, EntrySeeks,
    testing::Values(SeekCase{"FromStart", 0, 4, 0, 4}, SeekCase{"FromStartBeforeZero", 5, -3, 0, 0},
                    SeekCase{"FromStartPastEnd", 0, 99, 0, 10}, SeekCase{"FromCurrentForward", 3, 4, 1, 7},
                    SeekCase{"FromCurrentBack", 6, -2, 1, 4}, SeekCase{"FromCurrentBeforeZero", 2, -9, 1, 0},
                    SeekCase{"FromEndBack", 0, -3, 2, 7}, SeekCase{"FromEndPast", 0, 5, 2, 10},
                    SeekCase{"HugeOffsetDoesNotWrap", 5, INT64_MAX, 1, 10},
                    SeekCase{"HugeNegativeOffsetDoesNotWrap", 5, INT64_MIN, 1, 0}),
    [](const testing::TestParamInfo<SeekCase>& info) { return info.param.label; });

TEST(EntrySeeks, UnknownOriginFails) {
    auto reader = openArchiveFromMemory(build(root({file("F", "0123456789")})));
    auto stream = openEntry(*reader, "F");
    ASSERT_TRUE(stream);
    // The offset 3 would be valid from any of the known origins' bounds, so the failure comes from
    // the origin. The position must stay where it was.
    EXPECT_EQ(seekEntry(*stream, 3, 3), -1);
    EXPECT_EQ(tellEntry(*stream), 0u);
}

TEST(EntryStreams, ReadsFromAFileOnDisk) {
    // Declared first, so it is destroyed after the reader and the stream that use the file in it.
    TempFolder temp;
    const Bytes big = randomBytes(200000, 5);
    writeFile(temp.path() / "x.pack", build(root({file("BIG", big), file("SMALL", repetitive(9000))})));
    auto reader = openArchive(temp / "x.pack");
    ASSERT_TRUE(reader);
    // In pieces, from the start and after a seek back.
    auto stream = openEntry(*reader, "big");
    ASSERT_TRUE(stream);
    Bytes got(big.size());
    std::size_t done = 0;
    // The request is capped at the room left in got. 200000 bytes take 25 reads of 7777 and one of
    // 5575; then the request is 0 bytes, the call returns 0 and the loop ends. An early 0 would
    // also end it, and the comparison below would catch the gap.
    while (std::size_t n = readEntry(*stream, got.data() + done, std::min<std::size_t>(7777, got.size() - done)))
        done += n;
    EXPECT_EQ(got, big);
    seekEntry(*stream, 1000, 0);
    std::uint8_t piece[10];
    ASSERT_EQ(readEntry(*stream, piece, 10), 10u);
    EXPECT_EQ(0, std::memcmp(piece, big.data() + 1000, 10));
    EXPECT_EQ(readAll(*reader, "SMALL"), repetitive(9000));
}

// Three ways of failing to open: no such file, a folder in place of a file, and a file of two
// bytes, too short to hold a header. Each must give an empty result.
TEST(EntryStreams, MissingFileOrNonArchiveDoesNotOpen) {
    TempFolder temp;
    EXPECT_FALSE(openArchive(temp / "none.pack"));
    EXPECT_FALSE(openArchive(temp.path().string())); // a folder
    writeFile(temp.path() / "short.pack", bytesOf("DX"));
    EXPECT_FALSE(openArchive(temp / "short.pack"));
}

// ---- damaged archives ------------------------------------------------------------------

PackNode damageTree() {
    // One plain file, one packed file and one file in a folder, so each kind of damage has a
    // target, plus GOOD.TXT. The contents are repeated in the list in the test below and have to
    // be changed in both places.
    return root({
        file("GOOD.TXT", "still served"),
        file("PLAIN.BIN", randomBytes(300, 21)),
        file("PACKED.TXT", repetitive(4000)),
        folder("DIR", {file("IN.TXT", "in the folder")}),
    });
}

struct DamageCase {
    const char* label;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they work
    // only on the archive they are given.
    void (*damage)(PlainArchive&);
    // False when the damage must make opening itself fail; failing is then not looked at.
    bool stillAnArchive;
    // Compared exactly with the paths listed in the test, so case and separator have to match:
    // "DIR\\IN.TXT", not "dir/in.txt".
    std::vector<std::string> failing; // inner paths that must fail to open
};

class DamagedArchive : public testing::TestWithParam<DamageCase> {};

// Damages the descrambled bytes, scrambles them again and opens the result, so the damage reaches
// the reader as real field values. If the archive opens, the listed paths must fail and every
// other file must still read back in full.
TEST_P(DamagedArchive, IsRefusedOrLosesOnlyTheDamagedEntries) {
    const DamageCase& c = GetParam();
    PlainArchive plain(build(damageTree()));
    c.damage(plain);
    auto reader = openArchiveFromMemory(plain.scrambled());
    if (!c.stillAnArchive) {
        EXPECT_FALSE(reader);
        return;
    }
    ASSERT_TRUE(reader);
    const std::vector<std::pair<std::string, Bytes>> all = {{"GOOD.TXT", bytesOf("still served")},
                                                            {"PLAIN.BIN", randomBytes(300, 21)},
                                                            {"PACKED.TXT", repetitive(4000)},
                                                            {"DIR\\IN.TXT", bytesOf("in the folder")}};
    for (const auto& [path, contents] : all) {
        const bool fails = std::find(c.failing.begin(), c.failing.end(), path) != c.failing.end();
        auto got = readAll(*reader, path);
        if (fails) {
            EXPECT_FALSE(got) << path;
        } else {
            EXPECT_EQ(got, contents) << path;
        }
    }
    // A lookup that fails inside or on the way to a folder must also put the current directory
    // back, or later lookups would start in the wrong place.
    EXPECT_EQ(reader->currentDirectory, 0u);
}

// Overwrites one 32-bit field of the named entry, file or folder. The entry's index is turned into
// its byte position first, and field is the offset inside the entry.
void setEntry32(PlainArchive& p, const char* name, std::size_t field, std::uint32_t value) {
    p.set32(p.entryAt(p.entryNamed(name)) + field, value);
}

// Damage to the header's table fields must refuse the archive, while damage to an entry, a name or
// a directory count costs only the paths that depend on it. A root directory 8 bytes before the
// table's end is refused because its record, with a count at offset 8, cannot fit, but a wrong
// root count still opens and makes every lookup fail.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedArchive,
    testing::Values(
        DamageCase{"TableOffsetPastTheEnd",
                   [](PlainArchive& p) { p.setHeader32(header_field::tableOffset, static_cast<std::uint32_t>(p.bytes.size())); },
                   false, {}},
        DamageCase{"TableRunsPastTheEnd",
                   [](PlainArchive& p) { p.setHeader32(header_field::tableSize, p.header32(header_field::tableSize) + 1); },
                   false, {}},
        DamageCase{"HugeTableSize", [](PlainArchive& p) { p.setHeader32(header_field::tableSize, 0xFFFFFFF0u); }, false, {}},
        DamageCase{"TableOffsetWraps",
                   [](PlainArchive& p) {
                       // Added in 32 bits, 0xFFFFFFFF + 2 wraps to 1, which would seem to lie
                       // inside the file, so the bounds check must not depend on that sum.
                       p.setHeader32(header_field::tableOffset, 0xFFFFFFFFu);
                       p.setHeader32(header_field::tableSize, 2);
                   },
                   false, {}},
        DamageCase{"FileTablePastTheTable",
                   [](PlainArchive& p) { p.setHeader32(header_field::fileTableOffset, p.header32(header_field::tableSize) + 1); },
                   false, {}},
        DamageCase{"RootDirectoryPastTheTable",
                   [](PlainArchive& p) { p.setHeader32(header_field::directoryTableOffset, p.header32(header_field::tableSize) - 8); },
                   false, {}},
        DamageCase{"NameOffsetPastTheTable",
                   [](PlainArchive& p) { setEntry32(p, "GOOD.TXT", entry_field::nameOffset, 0x7FFFFFF0u); }, true,
                   {"GOOD.TXT"}},
        DamageCase{"NameUnitCountPastTheTable",
                   [](PlainArchive& p) {
                       // The name offset is the entry's first field and counts from the start of
                       // the table, so it is read at the entry's own position.
                       std::size_t record = p.tableStart() + p.get32(p.entryAt(p.entryNamed("GOOD.TXT")));
                       // The record begins with its 16-bit unit count. 0xFFFF units of four bytes
                       // are 262140 bytes, far more than this small table holds.
                       p.set16(record, 0xFFFF);
                   },
                   true, {"GOOD.TXT"}},
        DamageCase{"PlainDataPastTheEnd",
                   [](PlainArchive& p) { setEntry32(p, "PLAIN.BIN", entry_field::dataOffset, 0xFFFFFF00u); }, true,
                   {"PLAIN.BIN"}},
        DamageCase{"PlainSizePastTheEnd",
                   [](PlainArchive& p) { setEntry32(p, "PLAIN.BIN", entry_field::dataSize, 0x10000000u); }, true,
                   {"PLAIN.BIN"}},
        DamageCase{"PackedStreamPastTheEnd",
                   [](PlainArchive& p) { setEntry32(p, "PACKED.TXT", entry_field::packedSize, 0x7FFFFFFFu); }, true,
                   {"PACKED.TXT"}},
        DamageCase{"PackedSizeShorterThanItsHeader",
                   [](PlainArchive& p) { setEntry32(p, "PACKED.TXT", entry_field::packedSize, 5); }, true,
                   {"PACKED.TXT"}},
        DamageCase{"DataSizeNoStreamOfThisLengthGives",
                   [](PlainArchive& p) { setEntry32(p, "PACKED.TXT", entry_field::dataSize, 0xFFFFFFF0u); }, true,
                   {"PACKED.TXT"}},
        DamageCase{"DataSizeOtherThanTheStreamGives",
                   [](PlainArchive& p) { setEntry32(p, "PACKED.TXT", entry_field::dataSize, 3999); }, true,
                   {"PACKED.TXT"}},
        DamageCase{"StreamLongerThanPackedSize",
                   [](PlainArchive& p) {
                       std::size_t i = p.entryNamed("PACKED.TXT");
                       // The packed stream carries its own length in the four bytes at offset 4.
                       // One more than packedSize makes the two disagree while both values still
                       // look plausible.
                       p.set32(p.dataOf(i) + 4, p.get32(p.entryAt(i) + entry_field::packedSize) + 1);
                   },
                   true, {"PACKED.TXT"}},
        DamageCase{"StreamTokenBroken",
                   [](PlainArchive& p) {
                       // Every byte of the tokens an escape: each match's distance
                       // reaches before the start, or an escape dangles.
                       std::size_t i = p.entryNamed("PACKED.TXT");
                       std::size_t at = p.dataOf(i);
                       // The escape byte is at offset 8 of the stream and the tokens start at 9,
                       // so the stream's header stays intact and only the tokens are damaged.
                       std::uint8_t escape = p.bytes[at + 8];
                       std::size_t end = at + p.get32(p.entryAt(i) + entry_field::packedSize);
                       for (std::size_t k = at + 9; k < end; ++k) p.bytes[k] = escape;
                       // Flipping one bit gives a value sure to differ from the escape, whatever
                       // that is. The first token is then an escape followed by another byte, at a
                       // point where nothing has been unpacked that a match could copy.
                       p.bytes[at + 10] = static_cast<std::uint8_t>(escape ^ 1);
                   },
                   true, {"PACKED.TXT"}},
        DamageCase{"FolderRecordPastTheTable",
                   [](PlainArchive& p) { setEntry32(p, "DIR", entry_field::dataOffset, 0x7FFFFFF0u); }, true,
                   {"DIR\\IN.TXT"}},
        DamageCase{"FolderCountRunsPastTheTable", [](PlainArchive& p) { p.set32(p.directoryAt(1) + 8, 0x10000000u); },
                   true, {"DIR\\IN.TXT"}},
        DamageCase{"RootCountRunsPastTheTable", [](PlainArchive& p) { p.set32(p.directoryAt(0) + 8, 0x0FFFFFFFu); },
                   true, {"GOOD.TXT", "PLAIN.BIN", "PACKED.TXT", "DIR\\IN.TXT"}},
        DamageCase{"FolderLoopsToTheRoot",
                   [](PlainArchive& p) { setEntry32(p, "DIR", entry_field::dataOffset, 0); }, true, {"DIR\\IN.TXT"}}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.label; });

// With DIR leading back to the root, each DIR in the path enters the same directory again. The
// walk still ends because each step uses up one name of the path: three steps back to the root,
// then GOOD.TXT is found there, or NONE is not.
TEST(DamagedArchive, FolderLoopEndsWithThePath) {
    PlainArchive plain(build(damageTree()));
    setEntry32(plain, "DIR", entry_field::dataOffset, 0); // DIR is the root again
    auto reader = openArchiveFromMemory(plain.scrambled());
    ASSERT_TRUE(reader);
    EXPECT_EQ(readAll(*reader, "DIR\\DIR\\DIR\\GOOD.TXT"), bytesOf("still served"));
    EXPECT_FALSE(readAll(*reader, "DIR\\DIR\\DIR\\NONE"));
    EXPECT_EQ(reader->currentDirectory, 0u);
}

// Tries every length from 0 to one byte short of the whole, so a cut falls inside every structure
// of the archive at some point. None may open, and none may make the reader read past the bytes it
// has.
TEST(DamagedArchive, TruncatedFilesAreNeverArchivesNorCrash) {
    const Bytes whole = build(damageTree());
    for (std::size_t size = 0; size < whole.size(); ++size) {
        auto reader = openArchiveFromMemory(Bytes(whole.begin(), whole.begin() + size));
        if (!reader) continue;
        // The table lies at the end, so any cut that still opens must keep it.
        ADD_FAILURE() << "an archive cut to " << size << " bytes opened";
    }
}

} // namespace
