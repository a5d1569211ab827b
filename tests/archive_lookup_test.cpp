// The asset path lookup: full paths, the candidate archives and their order,
// the last-archive cache, the archive and file tables, and the real disk.
#include "archive_test_support.h"

#include "asset_file.h"
#include "disk_files.h"
#include "lookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace archive;
using namespace archive_test;

// ---- full paths -------------------------------------------------------------------------

struct FullPathCase {
    // GoogleTest makes this the last part of the test's name, so it must be unique within the
    // suite and hold just letters, digits and underscores.
    const char* label;
    std::string workingDirectory;
    std::string path;
    // Holds nullopt when the path has no full form, which here means that it would be too long.
    std::optional<std::string> expected;
};

class BuildFullPath : public testing::TestWithParam<FullPathCase> {};

TEST_P(BuildFullPath, Normalises) {
    const FullPathCase& c = GetParam();
    // The path goes first and the working directory second, the reverse of the field order in
    // FullPathCase. Both are strings, so a swap would still compile.
    EXPECT_EQ(buildFullPath(c.path, c.workingDirectory), c.expected);
}

// The working directory counts towards the length: "C:\GAME\" is 8 characters, so 247 more give
// 255, which fits, and 248 give 256, which fails. In Shift-JIS the second byte of a character may
// equal a backslash (5C) or a letter; such a byte neither splits the path nor changes case, so in
// 82 'a' '\' 'b' just the b becomes B. The literals are split after \x82 and \x5C because a hex
// escape would take the following a as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Forms, BuildFullPath,
    testing::Values(
        FullPathCase{"Relative", "C:\\GAME", "image\\title\\han.png", "C:\\GAME\\IMAGE\\TITLE\\HAN.PNG"},
        FullPathCase{"RelativeWithSlashes", "C:\\GAME", "image/title/han.png", "C:\\GAME\\IMAGE\\TITLE\\HAN.PNG"},
        FullPathCase{"WorkingDirectoryUpperCased", "c:\\game", "x", "C:\\GAME\\X"},
        FullPathCase{"WorkingDirectoryTrailingSeparator", "C:\\GAME\\", "x", "C:\\GAME\\X"},
        FullPathCase{"WorkingDirectoryAtTheDriveRoot", "C:\\", "x", "C:\\X"},
        FullPathCase{"EmptyComponentsSkipped", "C:\\GAME", "image\\\\title//han.png", "C:\\GAME\\IMAGE\\TITLE\\HAN.PNG"},
        FullPathCase{"DotDropped", "C:\\GAME", ".\\image\\.\\han.png", "C:\\GAME\\IMAGE\\HAN.PNG"},
        FullPathCase{"DownUpAndDownAgain", "C:\\GAME", "image\\title\\..\\title\\han.png", "C:\\GAME\\IMAGE\\TITLE\\HAN.PNG"},
        FullPathCase{"UpIntoTheWorkingDirectoryParent", "C:\\GAME\\SUB", "..\\dat\\x.mqo", "C:\\GAME\\DAT\\X.MQO"},
        FullPathCase{"UpPastTheDriveStaysAtTheRoot", "C:\\GAME", "..\\..\\..\\image\\han.png", "C:\\IMAGE\\HAN.PNG"},
        FullPathCase{"RootOfTheWorkingDrive", "D:\\GAME", "\\image\\han.png", "D:\\IMAGE\\HAN.PNG"},
        FullPathCase{"OtherDrive", "C:\\GAME", "e:\\image\\han.png", "E:\\IMAGE\\HAN.PNG"},
        FullPathCase{"OtherDriveWithSlash", "C:\\GAME", "e:/image/han.png", "E:\\IMAGE\\HAN.PNG"},
        FullPathCase{"DriveRelative", "C:\\GAME", "e:image", "E:\\IMAGE"},
        FullPathCase{"DriveRootDotDot", "C:\\GAME", "e:\\..\\x", "E:\\X"},
        FullPathCase{"NetworkPath", "C:\\GAME", "\\\\server\\share\\x.png", "\\\\SERVER\\SHARE\\X.PNG"},
        FullPathCase{"ShiftJisSecondByte5CIsNoSeparator", "C:\\GAME", "\x95\x5C\\x", "C:\\GAME\\\x95\x5C\\X"},
        FullPathCase{"ShiftJisPartnerNotUpperCased", "C:\\GAME", "\x82" "a\\b", "C:\\GAME\\\x82" "a\\B"},
        FullPathCase{"ShiftJisInTheWorkingDirectory", "C:\\\x95\x5C" "a", "x", "C:\\\x95\x5C" "A\\X"},
        FullPathCase{"LongestThatFits", "C:\\GAME", std::string(255 - 8, 'a'), "C:\\GAME\\" + std::string(255 - 8, 'A')},
        FullPathCase{"TooLong", "C:\\GAME", std::string(255 - 7, 'a'), std::nullopt}),
    [](const testing::TestParamInfo<FullPathCase>& info) { return info.param.label; });

// ---- a made-up disk ---------------------------------------------------------------------

struct Disk {
    // One folder below the drive, so a relative path has "C:" and "C:\GAME" as its outermost
    // candidates in the tests that keep this value.
    std::string workingDirectory = "C:\\GAME";
    std::map<std::string, Bytes> archives;     // by candidate path, as the lookup builds it
    std::map<std::string, std::string> loose;  // by the path as the caller gave it
    std::vector<std::string> probes;           // archive candidates asked for, in order
    std::vector<std::string> looseOpens;       // loose paths asked for
};

// Answers from a Disk it does not own. The table takes ownership of this object, while the test
// keeps the Disk and can add files or read the logs between two calls. The Disk must outlive the
// table.
class FakeFileSystem final : public FileSystem {
public:
    explicit FakeFileSystem(Disk& disk) : disk_(disk) {}
    std::string workingDirectory() override { return disk_.workingDirectory; }
    std::unique_ptr<ArchiveReader> openArchive(const std::string& candidate) override {
        // Logged before the search, so misses show up in the probes as well; the tests read the
        // order of the walk from them.
        disk_.probes.push_back(candidate);
        auto it = disk_.archives.find(candidate);
        // The search is by exact string: an archive must be stored under upper-case folders plus
        // the extension as it was set, such as "C:\GAME\IMAGE.pack". A null result tells the
        // lookup that there is no archive here.
        return it == disk_.archives.end() ? nullptr : openArchiveFromMemory(it->second);
    }
    std::FILE* openLoose(const char* path) override {
        disk_.looseOpens.push_back(path);
        auto it = disk_.loose.find(path);
        if (it == disk_.loose.end()) return nullptr;
        // The interface hands out a real FILE*, so the text goes into a temporary file that the C
        // library deletes once it is closed.
        std::FILE* f = std::tmpfile();
        std::fwrite(it->second.data(), 1, it->second.size(), f);
        // Writing left the position at the end of the file; without this the first read would find
        // no data.
        std::rewind(f);
        return f;
    }

private:
    Disk& disk_;
};

class Lookup : public testing::Test {
protected:
    // The extension stays in lower case while the folders are upper-cased, hence candidates such
    // as "C:\GAME\IMAGE.pack".
    Lookup() : table(std::make_unique<FakeFileSystem>(disk)) { table.setArchiveExtension("pack"); }

    // Reads a whole asset in pieces of up to 256 bytes until a read returns 0. A failed open gives
    // nullopt, which differs from "" for an empty file. The handle is closed before returning, so
    // the archive that served the file is idle again unless something else holds it.
    std::optional<std::string> readThrough(const char* path) {
        int file = table.openAssetFile(path);
        if (!file) return std::nullopt;
        std::string out;
        char chunk[256];
        while (std::size_t n = table.readAssetFile(file, chunk, sizeof chunk)) out.append(chunk, n);
        EXPECT_EQ(table.closeAssetFile(file), 0);
        return out;
    }

    // Meant to stand at C:\GAME\IMAGE.pack. The archive takes the place of the IMAGE folder, so
    // its root starts with what follows in the path: TITLE, then the file.
    static Bytes imageArchive() {
        return build(root({folder("TITLE", {file("HAN.PNG", "han from the archive"),
                                             file("SCREEN_01.JPG", "screen from the archive")})}));
    }

    // Must be declared before the table: members are built in this order and destroyed in reverse,
    // and the table's file system refers to the disk.
    Disk disk;
    AssetFileTable table;
};

// The walk for C:\GAME\IMAGE\TITLE\HAN.PNG: one candidate for each leading part of the path, from
// the drive down to the file's own folder. The file name itself gives none.
const std::vector<std::string> kHanCandidates = {"C:.pack", "C:\\GAME.pack", "C:\\GAME\\IMAGE.pack",
                                                 "C:\\GAME\\IMAGE\\TITLE.pack"};

TEST_F(Lookup, WithNoArchiveEveryFolderIsTriedOutermostFirstThenTheLooseFile) {
    disk.loose["image\\title\\han.png"] = "loose han";
    EXPECT_EQ(readThrough("image\\title\\han.png"), "loose han");
    EXPECT_EQ(disk.probes, kHanCandidates);
    EXPECT_EQ(disk.looseOpens, std::vector<std::string>{"image\\title\\han.png"}); // as given, not normalised
}

TEST_F(Lookup, TheFirstArchiveFoundServesTheRestOfThePath) {
    disk.archives["C:\\GAME\\IMAGE.pack"] = imageArchive();
    disk.loose["image\\title\\han.png"] = "loose han";
    EXPECT_EQ(readThrough("image\\title\\han.png"), "han from the archive");
    // The walk stops at the third candidate, so the one for TITLE is not asked for.
    EXPECT_EQ(disk.probes, std::vector<std::string>(kHanCandidates.begin(), kHanCandidates.begin() + 3));
    EXPECT_TRUE(disk.looseOpens.empty());
}

TEST_F(Lookup, TheCacheServesTheSameFolderWithoutProbingAndOtherFoldersWalkAgain) {
    disk.archives["C:\\GAME\\IMAGE.pack"] = imageArchive();
    ASSERT_TRUE(readThrough("image\\title\\han.png"));
    // Drops the three probes of the first read, so that the check below sees those of the second
    // alone.
    disk.probes.clear();
    EXPECT_EQ(readThrough("image\\title\\screen_01.jpg"), "screen from the archive");
    EXPECT_TRUE(disk.probes.empty());

    disk.loose["dat\\p_dai.mqo"] = "table model";
    EXPECT_EQ(readThrough("dat\\p_dai.mqo"), "table model");
    // DAT lies outside the cached IMAGE folder, so the walk starts again at the drive, misses
    // three times and ends at the loose file.
    EXPECT_EQ(disk.probes, (std::vector<std::string>{"C:.pack", "C:\\GAME.pack", "C:\\GAME\\DAT.pack"}));
}

TEST_F(Lookup, AnArchiveLackingTheFileFailsEvenWithTheLooseFilePresent) {
    // A valid archive with the right folder but without HAN.PNG. Once found, an archive stands for
    // its whole folder, so a file it lacks is a failure and the loose one is not tried.
    disk.archives["C:\\GAME\\IMAGE.pack"] = build(root({folder("TITLE", {file("CR.PNG", "cr")})}));
    disk.loose["image\\title\\han.png"] = "loose han";
    EXPECT_EQ(table.openAssetFile("image\\title\\han.png"), 0);
    EXPECT_TRUE(disk.looseOpens.empty());
    // The archive stays open for later files, but nothing uses it.
    ASSERT_EQ(table.openArchiveCount(), 1);
    // The test does not presume which slot was taken; archivePathOf gives nothing for a free one.
    for (int slot = 0; slot < kMaxArchives; ++slot)
        if (table.archivePathOf(slot)) {
            // The failed open has given back its hold on the archive, so the archive may be closed
            // when a slot is needed.
            EXPECT_EQ(table.archiveRefCount(slot), 0);
        }
}

TEST_F(Lookup, AFileNameAloneIsLookedForInTheWorkingDirectoryAndItsAncestors) {
    disk.loose["readme.txt"] = "loose";
    EXPECT_EQ(readThrough("readme.txt"), "loose");
    // The full path is C:\GAME\README.TXT, which has two leading parts and so two candidates.
    EXPECT_EQ(disk.probes, (std::vector<std::string>{"C:.pack", "C:\\GAME.pack"}));

    disk.probes.clear();
    // Added after a walk that found nothing. The misses were not remembered, so the same path is
    // now served from here, ahead of the loose file that is still present.
    disk.archives["C:\\GAME.pack"] = build(root({file("README.TXT", "from the game folder's archive")}));
    EXPECT_EQ(readThrough("readme.txt"), "from the game folder's archive");
}

TEST_F(Lookup, TheDriveItselfCanBeAnArchive) {
    // With the drive as the archive, the entry has to carry the whole path below it, GAME and
    // IMAGE included.
    disk.archives["C:.pack"] = build(root({folder("GAME", {folder("IMAGE", {file("X.PNG", "from the drive")})})}));
    EXPECT_EQ(readThrough("image\\x.png"), "from the drive");
    EXPECT_EQ(disk.probes, std::vector<std::string>{"C:.pack"});
}

TEST_F(Lookup, LetterCaseAndSeparatorsDoNotMatter) {
    disk.archives["C:\\GAME\\IMAGE.pack"] = imageArchive();
    // Each form normalises to C:\GAME\IMAGE\TITLE\HAN.PNG. The table is shared by the rounds, so
    // after the first one the cached archive can serve the others.
    for (const char* path : {"image\\title\\han.png", "IMAGE/TITLE/HAN.PNG", "Image/title\\Han.Png",
                             "image\\title\\..\\title\\han.png", "./image//title/han.png", "C:\\GAME\\image\\title\\han.png",
                             "\\game\\image\\title\\han.png"}) {
        EXPECT_EQ(readThrough(path), "han from the archive") << path;
    }
}

TEST_F(Lookup, DotDotAtTheDriveRootStaysThere) {
    disk.archives["C:\\IMAGE.pack"] = build(root({file("HAN.PNG", "root image archive")}));
    // The first ".." leaves GAME and the other two have no effect at the root, so the path becomes
    // C:\IMAGE\HAN.PNG, with two candidates.
    EXPECT_EQ(readThrough("..\\..\\..\\image\\han.png"), "root image archive");
    EXPECT_EQ(disk.probes, (std::vector<std::string>{"C:.pack", "C:\\IMAGE.pack"}));
}

TEST_F(Lookup, NetworkPathsWalkFromTheServer) {
    disk.loose["\\\\server\\share\\x.png"] = "remote";
    EXPECT_EQ(readThrough("\\\\server\\share\\x.png"), "remote");
    // The server name takes the place of the drive as the outermost part; the leading backslashes
    // alone give no candidate.
    EXPECT_EQ(disk.probes, (std::vector<std::string>{"\\\\SERVER.pack", "\\\\SERVER\\SHARE.pack"}));
}

struct ExtensionCase {
    const char* label;
    std::string extension;
    // What archiveExtension() reports afterwards, and the ending the candidates must carry.
    std::string inForce;
};

// Lookup is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ArchiveExtension : public Lookup, public testing::WithParamInterface<ExtensionCase> {};

TEST_P(ArchiveExtension, NamesTheCandidates) {
    const ExtensionCase& c = GetParam();
    // The setter returns 0 even when it puts the default in place of what it was given; the next
    // check tells which one is in force.
    EXPECT_EQ(table.setArchiveExtension(c.extension.c_str()), 0);
    EXPECT_EQ(table.archiveExtension(), c.inForce);
    // Nothing is stored under this name, so the open fails after the full walk. The probes are
    // what counts.
    table.openAssetFile("x");
    EXPECT_EQ(disk.probes, (std::vector<std::string>{"C:." + c.inForce, "C:\\GAME." + c.inForce}));
}

// The limit lies between 63 characters, which are kept, and 64, which are not cut short but
// replaced by the default.
INSTANTIATE_TEST_SUITE_P(Rules, ArchiveExtension,
                         testing::Values(ExtensionCase{"Pack", "pack", "pack"},
                                         ExtensionCase{"EmptyMeansDefault", "", "DXA"},
                                         ExtensionCase{"SixtyThreeCharactersKept", std::string(63, 'e'), std::string(63, 'e')},
                                         ExtensionCase{"SixtyFourCharactersMeanDefault", std::string(64, 'e'), "DXA"}),
                         [](const testing::TestParamInfo<ExtensionCase>& info) { return info.param.label; });

TEST_F(Lookup, ChangingTheExtensionForgetsTheCachedArchive) {
    disk.archives["C:\\GAME\\IMAGE.pack"] = imageArchive();
    ASSERT_TRUE(readThrough("image\\title\\han.png"));
    // The cached IMAGE.pack would otherwise go on serving its folder without a probe, although it
    // no longer has the extension in force.
    table.setArchiveExtension("other");
    disk.probes.clear();
    disk.loose["image\\title\\han.png"] = "loose han";
    EXPECT_EQ(readThrough("image\\title\\han.png"), "loose han");
    // The full walk of four candidates, now ending in ".other"; the disk holds nothing under those
    // names.
    EXPECT_EQ(disk.probes.size(), 4u);
}

TEST_F(Lookup, ArchivesCountTheirOpenFilesAndStayOpenAtZero) {
    disk.archives["C:\\GAME\\IMAGE.pack"] = imageArchive();
    int a = table.openAssetFile("image\\title\\han.png");
    int b = table.openAssetFile("image\\title\\screen_01.jpg");
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // Two handles on one archive: it takes a single slot, and that slot counts both.
    EXPECT_NE(a, b);
    int slot = -1;
    for (int i = 0; i < kMaxArchives; ++i)
        if (table.archivePathOf(i)) slot = i;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(*table.archivePathOf(slot), "C:\\GAME\\IMAGE.pack");
    EXPECT_EQ(table.archiveRefCount(slot), 2);
    EXPECT_EQ(table.closeAssetFile(a), 0);
    EXPECT_EQ(table.archiveRefCount(slot), 1);
    EXPECT_EQ(table.closeAssetFile(b), 0);
    EXPECT_EQ(table.archiveRefCount(slot), 0);
    // A count of 0 makes the archive idle but does not close it, so later files of the folder need
    // no new open.
    EXPECT_EQ(table.openArchiveCount(), 1);
    EXPECT_EQ(table.closeAssetFile(b), -1); // already closed
    // Closes idle archives too, which closing their last file did not do.
    table.closeAll();
    EXPECT_EQ(table.openArchiveCount(), 0);
}

TEST_F(Lookup, FilesReadSeekAndReportTheEndLikeEntryStreams) {
    // The same ten bytes once packed and once loose, so that one loop can hold both kinds of file
    // to the same answers.
    disk.archives["C:\\GAME\\IMAGE.pack"] = build(root({file("TEN.BIN", "0123456789")}));
    disk.loose["dat\\ten.bin"] = "0123456789";
    for (const char* path : {"image\\ten.bin", "dat\\ten.bin"}) {
        int file = table.openAssetFile(path);
        ASSERT_NE(file, 0) << path;
        char buffer[8];
        EXPECT_EQ(table.readAssetFile(file, buffer, 8), 8u) << path;
        // Ten bytes in pieces of 8: first 8, then the 2 that remain, then 0. A short read is no
        // error.
        EXPECT_EQ(table.readAssetFile(file, buffer, 8), 2u) << path;
        EXPECT_EQ(table.readAssetFile(file, buffer, 8), 0u) << path;
        EXPECT_EQ(table.assetFileAtEnd(file), 1) << path;
        // Origin 2 counts from the end: 10 - 3 = 7, which is also the digit read next. A
        // successful seek clears the end mark.
        EXPECT_EQ(table.seekAssetFile(file, -3, 2), 0) << path;
        EXPECT_EQ(table.assetFileAtEnd(file), 0) << path;
        EXPECT_EQ(table.tellAssetFile(file), 7) << path;
        EXPECT_EQ(table.readAssetFile(file, buffer, 1), 1u) << path;
        EXPECT_EQ(buffer[0], '7') << path;
        // There is no origin 5, so the seek is refused; the file can still be closed normally.
        EXPECT_EQ(table.seekAssetFile(file, 0, 5), -1) << path;
        EXPECT_EQ(table.closeAssetFile(file), 0) << path;
    }
    // 0 is what a failed open returns, so using it as a handle must do no harm: the read gives 0
    // bytes.
    EXPECT_EQ(table.readAssetFile(0, nullptr, 0), 0u);
    EXPECT_EQ(table.tellAssetFile(513), -1);
}

TEST_F(Lookup, AtMost512FilesAreOpen) {
    disk.loose["x"] = "x";
    std::vector<int> handles;
    for (int i = 0; i < kMaxAssetFiles; ++i) {
        int h = table.openAssetFile("x");
        ASSERT_NE(h, 0) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(table.openAssetFile("x"), 0);
    // Closing one file, here from the middle, makes its place available again, so the next open
    // succeeds.
    table.closeAssetFile(handles[100]);
    EXPECT_NE(table.openAssetFile("x"), 0);
}

TEST_F(Lookup, AFullArchiveTableLetsGoOfArchivesNoFileUses) {
    // 512 archives in use: a 513th cannot be had.
    for (int i = 0; i <= kMaxArchives; ++i)
        disk.archives["A" + std::to_string(i)] = build(root({file("F", std::to_string(i))}));
    // The second argument is a hint, the slot where the archive may already be; -1 means none. A
    // new table fills its slots in order, so "A7" lies in slot 7, which the checks below rely on.
    for (int i = 0; i < kMaxArchives; ++i) ASSERT_GE(table.acquireArchive("A" + std::to_string(i), -1), 0) << i;
    EXPECT_EQ(table.acquireArchive("A512", -1), -1);
    // Already open ones are shared, found by path or by the hint.
    EXPECT_EQ(table.acquireArchive("A7", -1), 7);
    // One hold from the filling loop and one from the call just above.
    EXPECT_EQ(table.archiveRefCount(7), 2);
    EXPECT_EQ(table.acquireArchive("A7", 7), 7);
    EXPECT_EQ(table.acquireArchive("A8", 7), 8); // a hint naming another archive is ignored
    // Once two are idle, the next new archive closes both and takes a slot.
    table.releaseArchive(3);
    table.releaseArchive(5);
    disk.probes.clear();
    int slot = table.acquireArchive("A512", -1);
    // Both slots are free by then, and either is a right answer.
    EXPECT_TRUE(slot == 3 || slot == 5) << slot;
    // 512 open, less the two idle ones, plus the new one: 511. So all idle archives are closed,
    // not just as many as are needed.
    EXPECT_EQ(table.openArchiveCount(), kMaxArchives - 1);
    EXPECT_EQ(disk.probes, std::vector<std::string>{"A512"});
}

TEST_F(Lookup, ACachedArchiveThatCannotBeHadAgainMeansNoArchive) {
    disk.archives["C:\\GAME\\IMAGE.pack"] = imageArchive();
    ASSERT_TRUE(readThrough("image\\title\\han.png")); // cached; idle afterwards
    // Fill every other slot with archives in use, then one more: the idle
    // IMAGE archive is closed to make room.
    for (int i = 0; i < kMaxArchives; ++i) disk.archives["A" + std::to_string(i)] = build(root({file("F", "f")}));
    // 511 archives in use plus the idle IMAGE fill the 512 slots. None of the 511 is released, so
    // IMAGE is the one that can be closed.
    for (int i = 0; i < kMaxArchives - 1; ++i) ASSERT_GE(table.acquireArchive("A" + std::to_string(i), -1), 0);
    ASSERT_GE(table.acquireArchive("A511", -1), 0);
    disk.probes.clear();
    disk.loose["image\\title\\screen_01.jpg"] = "loose screen";
    // The cache names IMAGE; it cannot be opened again (no free slot), and the
    // walk is not tried: the loose file is read.
    EXPECT_EQ(readThrough("image\\title\\screen_01.jpg"), "loose screen");
    // Not even IMAGE.pack itself was asked for: with no slot to be had, the file system is left
    // alone.
    EXPECT_TRUE(disk.probes.empty());
}

TEST_F(Lookup, AnArchiveThatIsNotValidIsForgottenAndTriedAgain) {
    // Unlike a valid archive that lacks the file, one that cannot be read counts as absent: the
    // walk passes it by and the loose file is reached.
    disk.archives["C:\\GAME\\IMAGE.pack"] = bytesOf("not an archive at all, just text");
    disk.loose["image\\title\\han.png"] = "loose han";
    EXPECT_EQ(readThrough("image\\title\\han.png"), "loose han");
    // The failed attempt gave its slot back and left nothing in the cache, so the valid archive
    // put there next is found by a new walk.
    EXPECT_EQ(table.openArchiveCount(), 0);
    disk.archives["C:\\GAME\\IMAGE.pack"] = imageArchive();
    EXPECT_EQ(readThrough("image\\title\\han.png"), "han from the archive");
}

TEST_F(Lookup, PathsTooLongFail) {
    std::string path = "image\\" + std::string(300, 'a') + ".png";
    // The loose file is there, so the failure comes from the length and not from a missing file.
    disk.loose[path] = "x";
    EXPECT_EQ(table.openAssetFile(path.c_str()), 0);
    EXPECT_EQ(table.openAssetFile(nullptr), 0);
}

// ---- the real disk ----------------------------------------------------------------------

class RealDisk : public testing::Test {
protected:
    // The temporary folder acts as the working directory. The constructor uses temp to build the
    // table, so temp must be declared first.
    RealDisk() : table(std::make_unique<DiskFileSystem>(temp.path().string())) { table.setArchiveExtension("pack"); }

    std::optional<std::string> readThrough(const char* path) {
        int file = table.openAssetFile(path);
        if (!file) return std::nullopt;
        std::string out;
        char chunk[256];
        while (std::size_t n = table.readAssetFile(file, chunk, sizeof chunk)) out.append(chunk, n);
        table.closeAssetFile(file);
        return out;
    }

    TempFolder temp;
    AssetFileTable table;
};

// What `body` writes on stderr.
template <class Body> std::string stderrOf(Body body) {
    // Text still buffered belongs to the real stderr and must go out before the descriptor is
    // switched.
    std::fflush(stderr);
    // A writable array and not a pointer to a literal, because mkstemp puts the real name in place
    // of the X's.
    char errPath[] = "/tmp/lookup-err-XXXXXX";
    int errFd = mkstemp(errPath);
    // Keeps the real stderr on a second descriptor. Swapping descriptor 2 itself catches output
    // whichever way it is written. The body has to return normally, as the swap is undone after
    // it.
    int saved = dup(2);
    dup2(errFd, 2);
    body();
    // Must come before the switch back, or buffered text would go to the real stderr and be
    // missing from the result.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(errFd);
    std::ifstream in(errPath);
    std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    unlink(errPath);
    return said;
}

// The whole of an asset through `table`; "" when it cannot be opened.
std::string readAll(AssetFileTable& table, const char* path) {
    std::string contents;
    if (int file = table.openAssetFile(path)) {
        char chunk[64];
        while (std::size_t n = table.readAssetFile(file, chunk, sizeof chunk)) contents.append(chunk, n);
        table.closeAssetFile(file);
    }
    return contents;
}

TEST_F(RealDisk, WorkingDirectoryTakesTheLookupForm) {
    DiskFileSystem fs("/work/Game");
    // The host path gets the drive C: and backslashes but keeps its letter case; buildFullPath
    // does the upper-casing.
    EXPECT_EQ(fs.workingDirectory(), "C:\\work\\Game");
    auto full = buildFullPath("image\\han.png", fs.workingDirectory());
    EXPECT_EQ(full, "C:\\WORK\\GAME\\IMAGE\\HAN.PNG");
}

TEST_F(RealDisk, ArchiveNamesMatchWithoutRegardToCase) {
    // The lookup asks for a name ending in IMAGE.pack, so neither the name nor the extension
    // matches this file letter for letter.
    writeFile(temp.path() / "Image.PACK", build(root({folder("title", {file("han.png", "packed han")})})));
    EXPECT_EQ(readThrough("image\\title\\han.png"), "packed han");
}

TEST_F(RealDisk, LoosePathsOpenAsGivenOrMatchedWithoutRegardToCase) {
    writeFile(temp.path() / "dat" / "Savedata.dat", bytesOf("exact"));
    writeFile(temp.path() / "Image" / "Title" / "Han.png", bytesOf("mixed case"));
    EXPECT_EQ(readThrough("dat\\Savedata.dat"), "exact");
    EXPECT_EQ(readThrough("dat/Savedata.dat"), "exact");
    EXPECT_EQ(readThrough("image\\title\\han.png"), "mixed case");
    EXPECT_EQ(readThrough("IMAGE/TITLE/HAN.PNG"), "mixed case");
    EXPECT_FALSE(readThrough("image\\title\\none.png"));
    EXPECT_FALSE(readThrough("image\\title")); // a folder is no file
}

TEST_F(RealDisk, ExactNamesWinOverOthersOfAnotherCase) {
    // Needs a file system that tells letter case apart; otherwise the next line would overwrite
    // this file.
    writeFile(temp.path() / "A.txt", bytesOf("upper"));
    writeFile(temp.path() / "a.txt", bytesOf("lower"));
    EXPECT_EQ(readThrough("a.txt"), "lower");
    EXPECT_EQ(readThrough("A.txt"), "upper");
    // Neither name matches exactly. "A.txt" comes first because A (0x41) sorts before a (0x61).
    EXPECT_EQ(readThrough("A.TXT"), "upper"); // of several, the first in byte order
}

TEST_F(RealDisk, FoldersAreReadOnceUntilTheLookupShutsDown) {
    writeFile(temp.path() / "Image" / "Title" / "Han.png", bytesOf("first"));
    EXPECT_EQ(readThrough("image\\title\\han.png"), "first");
    // A name of another case made since is not seen while the folder's
    // names are remembered; a loose path is still opened as it is written.
    std::filesystem::rename(temp.path() / "Image" / "Title" / "Han.png", temp.path() / "Image" / "Title" / "HAN.PNG");
    // The path as written does not exist, and the remembered name Han.png no longer leads to a
    // file.
    EXPECT_FALSE(readThrough("image\\title\\han.png"));
    EXPECT_EQ(readThrough("Image\\Title\\HAN.PNG"), "first");
    // Also drops the remembered folder names, so the next read lists the folder again and finds
    // HAN.PNG.
    table.closeAll();
    EXPECT_EQ(readThrough("image\\title\\han.png"), "first");
}

TEST_F(RealDisk, AFifoOfAnArchiveNameIsNoArchiveAndDoesNotHang) {
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here: a plain
    // open would stop the test for good.
    ASSERT_EQ(::mkfifo((temp / "image.pack").c_str(), 0644), 0);
    writeFile(temp.path() / "image" / "han.png", bytesOf("loose"));
    EXPECT_EQ(readThrough("image\\han.png"), "loose");
    // The same for a loose path: a FIFO is not a regular file, so the open fails instead of
    // waiting.
    ASSERT_EQ(::mkfifo((temp / "image/pipe.png").c_str(), 0644), 0);
    EXPECT_FALSE(readThrough("image\\pipe.png"));
}

// A game started below a folder that others may write (/tmp, a shared
// folder): an archive planted there would serve every asset below it. Only
// archives of this user or root that no one else may write are used; any
// other is passed over as if absent, and said so once on stderr.
TEST_F(RealDisk, ArchivesOthersCouldHavePlantedAreNotUsed) {
    const auto shared = temp.path() / "shared";
    const auto game = shared / "game";
    writeFile(game / "image" / "han.png", bytesOf("loose"));
    std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    // Lies beside the game folder, so its candidate comes before those inside it, and the archive
    // would stand for the whole of game. That is why it holds image and han.png.
    const std::string planted = (shared / "game.pack").string();

    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        const char* said; // "" when the archive is used
    };
    const Case cases[] = {
        {"private to this user", 0644, false, ""},
        {"writable by the group", 0664, false, "group or others may write it"},
        {"writable by everyone", 0666, false, "group or others may write it"},
        {"another user's", 0644, true, "it belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && geteuid() != 0) continue; // only root can give a file away
        writeFile(planted, build(root({folder("image", {file("han.png", "planted")})})));
        // Set after writing, so the mode is exact whatever umask the test runs under.
        ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
        }

        // A new table and file system for each case: the path is the same every time, and what the
        // last case remembered about it must not carry over.
        AssetFileTable fresh(std::make_unique<DiskFileSystem>(game.string()));
        fresh.setArchiveExtension("pack");
        std::string contents;
        const std::string said = stderrOf([&] {
            for (int round = 0; round < 2; ++round) { // told once, however often passed over
                // Leaves the contents of the second round alone for the check, so a passed-over
                // archive must stay passed over.
                contents.clear();
                if (int file = fresh.openAssetFile("image\\han.png")) {
                    char chunk[64];
                    while (std::size_t n = fresh.readAssetFile(file, chunk, sizeof chunk)) contents.append(chunk, n);
                    fresh.closeAssetFile(file);
                }
            }
        });

        EXPECT_EQ(contents, *c.said ? "loose" : "planted");
        // One line for two rounds; an archive that is used says nothing.
        EXPECT_EQ(said, *c.said ? "miruteka: not using the archive " + planted + ": " + c.said + "\n" : "");
        std::filesystem::remove(planted);
    }
}

// Another account links <parent>/game.pack to the player's own archive in a
// folder it may write: the file at the end is trusted, but the link is not
// the player's, and followed it would stand for the whole game folder. A
// link is followed only when it belongs to this user or to root.
TEST_F(RealDisk, ALinkAnotherUserPlantedIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a link away";
    const auto shared = temp.path() / "shared";
    const auto game = shared / "game";
    writeFile(game / "image" / "han.png", bytesOf("loose"));
    // Followed through the link, this archive stands for the game folder itself: p_dai.mqo is then
    // found at its root, while image\han.png is missing from it and fails.
    writeFile(game / "dat.pack", build(root({file("p_dai.mqo", "model")}))); // the player's own, mode 0644
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    const std::string planted = (shared / "game.pack").string();

    struct Case {
        const char* what;
        uid_t linkOwner;
        const char* said; // "" when the link is followed
    };
    const Case cases[] = {
        {"another user's link", 65534, "it is a link that belongs to another user"},
        {"a link of root's", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is relative to the folder of the link, so it leads to shared/game/dat.pack.
        ASSERT_EQ(::symlink("game/dat.pack", planted.c_str()), 0);
        // lchown changes the link itself; chown would follow it and change the owner of dat.pack,
        // which must stay the same in both cases.
        ASSERT_EQ(::lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);

        AssetFileTable fresh(std::make_unique<DiskFileSystem>(game.string()));
        fresh.setArchiveExtension("pack");
        std::string loose, model;
        const std::string said = stderrOf([&] {
            for (int round = 0; round < 2; ++round) { // told once
                loose = readAll(fresh, "image\\han.png");
                model = readAll(fresh, "p_dai.mqo");
            }
        });
        if (*c.said) {
            EXPECT_EQ(loose, "loose") << "the game folder's files are its own";
            // Without the link nothing offers the model: dat.pack is a candidate for paths below
            // dat, not for a file directly in the game folder.
            EXPECT_EQ(model, "");
            EXPECT_EQ(said, "miruteka: not using the archive " + planted + ": " + c.said + "\n");
        } else {
            EXPECT_EQ(loose, "") << "the archive stands for the folder";
            EXPECT_EQ(model, "model");
            EXPECT_EQ(said, "");
        }
        // Removes the link and not its target, so dat.pack is still there for the next case, which
        // makes its link under the same name.
        std::filesystem::remove(planted);
    }
}

TEST_F(RealDisk, OtherDrivesAndNetworkPathsAreNotOnThisDisk) {
    DiskFileSystem fs(temp.path().string());
    EXPECT_FALSE(fs.hostPathOf("D:\\x.pack"));
    EXPECT_FALSE(fs.hostPathOf("\\\\SERVER.pack"));
    // The drive C: stands for the root of the host's disk; other drives and network names have no
    // host path.
    EXPECT_EQ(fs.hostPathOf("C:\\"), "/");
}

// A table over another disk (a test's, a tool's) reads whole files through
// the archives as the game's does, and closing it lets go of everything.
TEST(AssetFileLayer, ATableOverAnotherDiskReadsWholeFiles) {
    Disk disk;
    disk.archives["C:\\GAME\\IMAGE.pack"] = build(root({file("A.TXT", "through the layer")}));
    AssetFileTable table(std::make_unique<FakeFileSystem>(disk));
    table.setArchiveExtension("pack");
    std::vector<unsigned char> contents;
    ASSERT_TRUE(readWholeAssetFile(table, "image\\a.txt", contents));
    EXPECT_EQ(std::string(contents.begin(), contents.end()), "through the layer");
    EXPECT_FALSE(readWholeAssetFile(table, "image\\none.txt", contents));
    // A valid archive was found but lacks the file, so the message names that archive, without its
    // folder.
    EXPECT_NE(table.lastOpenFailure().find("not in the archive IMAGE.pack"), std::string::npos) << table.lastOpenFailure();
    // Left open on purpose, so that closeAll has both a file and an archive to close.
    int file = table.openAssetFile("image\\a.txt");
    ASSERT_NE(file, 0);
    EXPECT_EQ(table.openFileCount(), 1);
    table.closeAll();
    EXPECT_EQ(table.openFileCount(), 0);
    EXPECT_EQ(table.openArchiveCount(), 0);
}

} // namespace
