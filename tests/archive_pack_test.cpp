// miruteka-pack: its commands, the round trip of every asset of the game
// and of random folders, and archives it must refuse to extract or verify.
#include "archive_test_support.h"

#include "disk_files.h"
#include "lookup.h"
#include "pack_tool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace archive;
using namespace archive_test;
namespace fs = std::filesystem;

// What one run of the tool left behind: its exit status and the text of each stream, kept apart so
// that a test can demand a message on the right one.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool inside the test process, with string streams in place of the console. The
// arguments begin with the command itself; no program name goes in front.
ToolRun runTool(std::vector<std::string> arguments) {
    std::ostringstream out, err;
    int status = runPackTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

// Every regular file under a folder, by its path relative to it.
std::map<std::string, Bytes> filesUnder(const fs::path& folder) {
    // A sorted map, so two trees compare equal whatever order the file system lists them in.
    // Folders get no key, so an empty one does not show up here and has to be checked on its own.
    // A folder that does not exist makes the iterator throw.
    std::map<std::string, Bytes> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files[fs::relative(item.path(), folder).generic_string()] = readFile(item.path());
    return files;
}

// Turns "title/han.png" into "title\han.png", the separator that the lookups in these tests use.
std::string backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// ---- the command line -------------------------------------------------------------------

TEST(PackTool, HelpAndUsageErrors) {
    ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.find("create ARCHIVE FOLDER"), std::string::npos);
    EXPECT_NE(help.out.find("verify ARCHIVE"), std::string::npos);
    // A bare "list" is a usage error, as a case below shows, but --help after it takes precedence
    // and the run succeeds.
    EXPECT_EQ(runTool({"list", "--help"}).status, kExitOk);

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each case must end with the usage status, name its own mistake and point to --help. The
    // first one passes no arguments at all.
    for (const Case& c : std::vector<Case>{{{}, "no command given"},
                                           {{"pack"}, "unknown command \"pack\""},
                                           {{"create", "a.pack"}, "create takes ARCHIVE and FOLDER"},
                                           {{"create", "a.pack", "dir", "--format-version", "7"}, "takes 0, 1, 2 or 3"},
                                           {{"create", "a.pack", "dir", "--exclude"}, "--exclude needs a value"},
                                           {{"create", "a.pack", "dir", "--fast"}, "unknown option \"--fast\""},
                                           {{"list"}, "list takes one ARCHIVE"},
                                           {{"verify", "a", "b"}, "verify takes one ARCHIVE"},
                                           {{"extract", "a.pack"}, "extract takes ARCHIVE and FOLDER"}}) {
        ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, kExitUsage) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos);
    }
}

TEST(PackTool, MissingOrForeignFilesAreFaultsWithAReason) {
    TempFolder temp;
    writeFile(temp.path() / "text.pack", bytesOf("just some text, no archive"));
    // Both reading commands must tell a file that cannot be opened from one that opens but holds
    // something else. The arguments are well formed, so the status is kExitFault and not
    // kExitUsage.
    for (std::string command : {"list", "verify"}) {
        ToolRun missing = runTool({command, temp / "none.pack"});
        EXPECT_EQ(missing.status, kExitFault);
        EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
        ToolRun foreign = runTool({command, temp / "text.pack"});
        EXPECT_EQ(foreign.status, kExitFault);
        EXPECT_NE(foreign.err.find("is not an archive"), std::string::npos) << foreign.err;
    }
    ToolRun noFolder = runTool({"create", temp / "x.pack", temp / "none"});
    EXPECT_EQ(noFolder.status, kExitFault);
    EXPECT_NE(noFolder.err.find("is not a folder"), std::string::npos);
    // A create that fails must not leave an archive behind, not even an empty one.
    EXPECT_FALSE(fs::exists(temp / "x.pack"));
}

TEST(PackTool, CreateListExtractVerifyRoundTrip) {
    TempFolder temp;
    const fs::path source = temp.path() / "image";
    // The contents differ in kind on purpose: random bytes, repeating ones and an empty file, so
    // that packing meets input that suits it and input that does not.
    writeFile(source / "title" / "han.png", randomBytes(5000, 1));
    writeFile(source / "title" / "setumei_01.png", repetitive(20000));
    writeFile(source / "sounds" / "Kouka_01.wav", repetitive(7000, 4));
    writeFile(source / "empty.bin", {});
    // A folder without files. The comparison of files further down cannot see it, hence the
    // separate is_directory check after extraction.
    fs::create_directories(source / "nothing here");
    ::utimensat(AT_FDCWD, (source / "empty.bin").c_str(),
                std::array<timespec, 2>{timespec{1000000000, 0}, timespec{1000000000, 0}}.data(), 0);

    ToolRun created = runTool({"create", temp / "image.pack", source.string()});
    ASSERT_EQ(created.status, kExitOk) << created.err;
    // The folders are title, sounds and "nothing here"; the source folder itself is not counted.
    EXPECT_NE(created.out.find("4 files in 3 folders"), std::string::npos) << created.out;
    for (const auto& item : fs::directory_iterator(temp.path()))
        EXPECT_EQ(item.path().filename().string().find(".tmp"), std::string::npos) << item.path(); // none left

    ToolRun listed = runTool({"list", temp / "image.pack"});
    ASSERT_EQ(listed.status, kExitOk) << listed.err;
    // No --format-version was given to create, so this also pins the default version, 2.
    EXPECT_NE(listed.out.find("format version 2, 4 files in 3 folders"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("title/"), std::string::npos);
    EXPECT_NE(listed.out.find("    setumei_01.png"), std::string::npos); // indented under title/
    // empty.bin was given the time 1000000000 seconds after the epoch, which is 2001-09-09
    // 01:46:40 in UTC. Listing local time would make this check depend on the machine's time zone.
    EXPECT_NE(listed.out.find("2001-09-09 01:46:40  empty.bin"), std::string::npos) << listed.out;

    ToolRun verified = runTool({"verify", temp / "image.pack"});
    EXPECT_EQ(verified.status, kExitOk) << verified.err;
    EXPECT_NE(verified.out.find("4 files in 3 folders read back, no faults"), std::string::npos);

    ToolRun extracted = runTool({"extract", temp / "image.pack", temp / "out"});
    ASSERT_EQ(extracted.status, kExitOk) << extracted.err;
    EXPECT_EQ(filesUnder(temp.path() / "out"), filesUnder(source));
    EXPECT_TRUE(fs::is_directory(temp.path() / "out" / "nothing here"));
    struct stat info {};
    // Extraction has to put the stored modification time back on the file. The comparison is in
    // whole seconds.
    ASSERT_EQ(::stat((temp / "out/empty.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
}

TEST(PackTool, CreateOptions) {
    TempFolder temp;
    writeFile(temp.path() / "dat" / "p_dai.mqo", repetitive(30000));
    // The exclusion below spells this name in capitals, so it must match without regard to letter
    // case.
    writeFile(temp.path() / "dat" / "Savedata.dat", Bytes(49700, 0));
    writeFile(temp.path() / "dat" / "sub" / "skip.txt", bytesOf("skip"));

    // An exclusion may also be a path inside the folder, written with backslashes: "sub\skip.txt"
    // leaves out that one file.
    ASSERT_EQ(runTool({"create", temp / "a.pack", temp / "dat", "--exclude", "SAVEDATA.DAT", "--exclude", "sub\\skip.txt"})
                  .status,
              kExitOk);
    auto a = openArchive(temp / "a.pack");
    ASSERT_TRUE(a);
    // The same repetitive file is the probe for two runs: packed by default here, left unpacked
    // with --store below. The result of findEntry is used without a check, so the name must be in
    // the archive.
    EXPECT_TRUE(findEntry(*a, "p_dai.mqo")->isPacked());
    EXPECT_FALSE(findEntry(*a, "Savedata.dat"));
    EXPECT_FALSE(findEntry(*a, "sub\\skip.txt"));

    // The option stands before the two paths here and after them in the other runs; both orders
    // must be accepted.
    ASSERT_EQ(runTool({"create", "--store", temp / "b.pack", temp / "dat"}).status, kExitOk);
    auto b = openArchive(temp / "b.pack");
    ASSERT_TRUE(b);
    EXPECT_FALSE(findEntry(*b, "p_dai.mqo")->isPacked());

    ASSERT_EQ(runTool({"create", temp / "c.pack", temp / "dat", "--format-version", "1", "--fallback-key"}).status, kExitOk);
    auto c = openArchive(temp / "c.pack");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->header().version, 1);
    EXPECT_EQ(c->key(), makeFallbackKey());
    // verify is told nothing about the key, so an archive made with the fallback key must be
    // readable without an extra option.
    EXPECT_EQ(runTool({"verify", temp / "c.pack"}).status, kExitOk);
}

TEST(PackTool, RefusesToStoreNamesThatCouldNotBeFoundAgain) {
    struct Case {
        const char* label;
        std::vector<std::string> names;
        std::string message;
    };
    // The first case needs a file system that keeps letter case apart; elsewhere the second write
    // would replace the first file and nothing would clash. The last name ends in the byte 0x82
    // with no second byte after it.
    for (const Case& c : std::vector<Case>{
             {"DifferOnlyInCase", {"han.png", "HAN.png"}, "differ only in letter case"},
             {"Backslash", {"a\\b.png"}, "take '\\' in a name for a separator"},
             {"EndsInALeadByte", {"x\x82"}, "starts a two-byte character"}}) {
        // A fresh folder for each case, so that one case's names cannot cause the refusal expected
        // of the next.
        TempFolder temp;
        for (const std::string& name : c.names) writeFile(temp.path() / "in" / name, bytesOf("x"));
        ToolRun run = runTool({"create", temp / "x.pack", temp / "in"});
        EXPECT_EQ(run.status, kExitFault) << c.label;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
        EXPECT_FALSE(fs::exists(temp / "x.pack")) << c.label;
    }
    // A file and a folder may share a name.
    TempFolder temp;
    // The two names also differ in case, which is refused between two files. Here one is a file
    // and the other a folder, so create must accept them.
    writeFile(temp.path() / "in" / "same", bytesOf("file"));
    writeFile(temp.path() / "in" / "SAME" / "x", bytesOf("inside"));
    EXPECT_EQ(runTool({"create", temp / "x.pack", temp / "in"}).status, kExitOk);
}

TEST(PackTool, SkipsLinksWithAWarning) {
    TempFolder temp;
    writeFile(temp.path() / "in" / "real.txt", bytesOf("real"));
    // The link leads to the parent of "in", so following it would come back to "in" again and
    // again through in/loop/in/loop.
    fs::create_directory_symlink(temp.path(), temp.path() / "in" / "loop");
    ToolRun run = runTool({"create", temp / "x.pack", temp / "in"});
    // A skipped link is a warning: the text goes to the error stream, but the run still counts as
    // a success.
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_NE(run.err.find("skipping"), std::string::npos);
    auto reader = openArchive(temp / "x.pack");
    ASSERT_TRUE(reader);
    EXPECT_TRUE(findEntry(*reader, "real.txt"));
}

// A link planted at the name an archive's temporary file once had does not
// steer the write elsewhere, and the archive is made so that no one else may
// write it (the game would pass it over otherwise), whatever the umask.
TEST(PackTool, CreateWritesThroughNoPlantedLinkAndForNoOneElse) {
    TempFolder temp;
    writeFile(temp.path() / "in" / "a.txt", bytesOf("packed"));
    writeFile(temp.path() / "victim", bytesOf("untouched"));
    // The planted name is the archive's own name with ".tmp" added, and it points at a file whose
    // contents are checked afterwards.
    fs::create_symlink(temp.path() / "victim", temp.path() / "new.pack.tmp");
    // With a mask of 0 the system takes no permission bits away, so the mode checked below must
    // come from the tool. Under a common mask of 022, a file asked for with 0666 would end up as
    // 0644 as well and the check would prove nothing. The mask belongs to the whole process, so it
    // is put back before the first ASSERT can leave the test.
    const mode_t oldMask = ::umask(0);
    ToolRun run = runTool({"create", temp / "new.pack", temp / "in"});
    ::umask(oldMask);
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(readFile(temp.path() / "victim"), bytesOf("untouched"));
    // The planted link must still be there: the tool may neither write through it nor take it over
    // as its own temporary file.
    EXPECT_TRUE(fs::is_symlink(temp.path() / "new.pack.tmp"));
    EXPECT_FALSE(fs::is_symlink(temp.path() / "new.pack"));
    struct stat info {};
    ASSERT_EQ(::stat((temp / "new.pack").c_str(), &info), 0);
    // The mask 0777 drops the file type bits, leaving owner read and write, and read for the rest.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(runTool({"verify", temp / "new.pack"}).status, kExitOk);
}

// A tree deeper than the tool follows is named for what it is.
TEST(PackTool, TooDeepATreeIsNamedSo) {
    TempFolder temp;
    PackNode deepest = file("bottom.txt", "deep");
    // Each pass wraps the tree so far in one more folder "d". The result is 300 folders deep, past
    // the limit of 255 that the message names.
    for (int level = 0; level < 300; ++level) deepest = folder("d", {std::move(deepest)});
    writeFile(temp.path() / "deep.pack", build(root({std::move(deepest)})));
    for (const char* command : {"list", "verify", "extract"}) {
        SCOPED_TRACE(command);
        // extract needs a destination as a second path; the other two commands take the archive
        // alone and would reject it as a usage error.
        ToolRun run = std::string(command) == "extract" ? runTool({command, temp / "deep.pack", temp / "out"})
                                                        : runTool({command, temp / "deep.pack"});
        EXPECT_EQ(run.status, kExitFault);
        EXPECT_NE(run.err.find("the folder lies more than 255 folders deep, deeper than miruteka-pack follows"),
                  std::string::npos)
            << run.err.substr(0, 400);
        // "refers back" belongs to the message for a folder loop. A tree that is merely deep must
        // not be reported as one.
        EXPECT_EQ(run.err.find("refers back"), std::string::npos);
    }
}

// ---- archives that must not be extracted or that fail to verify --------------------------

TEST(PackTool, ExtractRefusesNamesThatLandOutsideTheFolder) {
    TempFolder temp;
    // A name holding a separator cannot be written; make one by hand.
    PlainArchive plain(build(root({file("..", "dot dot"), folder("..", {file("escaped.txt", "out")}), file(".", "dot"),
                                   file("a_b", "slash"), file("fine.txt", "fine")})));
    // The first 32 bits of an entry give the offset of its name record, counted from the start of
    // the table.
    std::size_t record = plain.tableStart() + plain.get32(plain.entryAt(plain.entryNamed("a_b")));
    // Skips 4 bytes of record header and the 4 bytes that hold the search form of this
    // three-letter name, then 1 more to reach the underscore of the original. The search form
    // itself stays as it was.
    plain.bytes[record + 4 + 4 + 1] = '/'; // the original name becomes "a/b"
    writeFile(temp.path() / "evil.pack", plain.scrambled());

    fs::create_directories(temp.path() / "target");
    ToolRun run = runTool({"extract", temp / "evil.pack", temp / "target"});
    // The run reports a fault although fine.txt comes out: a refused entry is passed over and the
    // rest is still extracted.
    EXPECT_EQ(run.status, kExitFault);
    for (const char* refused : {"refusing \"..\"", "refusing \".\"", "refusing \"a/b\""})
        EXPECT_NE(run.err.find(refused), std::string::npos) << refused << " in " << run.err;
    EXPECT_NE(run.err.find("would land outside"), std::string::npos);
    EXPECT_EQ(filesUnder(temp.path() / "target"), (std::map<std::string, Bytes>{{"fine.txt", bytesOf("fine")}}));
    // This is where target/../escaped.txt would have landed, had the folder ".." been followed.
    EXPECT_FALSE(fs::exists(temp.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(temp.path() / "a"));
}

TEST(PackTool, ExtractNeverWritesThroughLinksAlreadyThere) {
    TempFolder temp;
    fs::create_directories(temp.path() / "elsewhere");
    fs::create_directories(temp.path() / "target");
    // Two kinds of link are planted: a folder link where the archive has a folder, and further
    // down a file link where it has a file. They are treated differently: the first is refused,
    // the second replaced.
    fs::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "target" / "sub");
    writeFile(temp.path() / "elsewhere" / "victim.txt", bytesOf("untouched"));
    fs::create_symlink(temp.path() / "elsewhere" / "victim.txt", temp.path() / "target" / "top.txt");
    writeFile(temp.path() / "x.pack",
              build(root({folder("sub", {file("new.txt", "new")}), file("top.txt", "replaced")})));

    ToolRun run = runTool({"extract", temp / "x.pack", temp / "target"});
    EXPECT_EQ(run.status, kExitFault); // the folder link is refused
    EXPECT_FALSE(fs::exists(temp.path() / "elsewhere" / "new.txt"));
    EXPECT_EQ(readFile(temp.path() / "elsewhere" / "victim.txt"), bytesOf("untouched"));
    // The link itself gives way to a regular file, while the file it pointed at keeps its
    // contents. The refusal of "sub" does not keep top.txt from being written.
    EXPECT_FALSE(fs::is_symlink(temp.path() / "target" / "top.txt"));
    EXPECT_EQ(readFile(temp.path() / "target" / "top.txt"), bytesOf("replaced"));
}

// One way to damage an archive and what the tool must say about it. The label becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct VerifyCase {
    const char* label;
    // A plain function pointer, so the lambdas below cannot capture anything; whatever they need
    // they look up in the archive they are given.
    void (*damage)(PlainArchive&);
    std::string message;
    // False where the damage spoils lookup by name but leaves the contents and the original name
    // intact, as in UnreachableName.
    bool extractFails;
};

class PackToolVerify : public testing::TestWithParam<VerifyCase> {};

TEST_P(PackToolVerify, ReportsTheFaultAndFails) {
    const VerifyCase& c = GetParam();
    TempFolder temp;
    // The damage functions rely on this tree: A.TXT repeats so that it is stored packed, B.TXT
    // differs from it by one letter, and D gives a second folder record beside the root's.
    PlainArchive plain(build(root({file("A.TXT", repetitive(5000)), file("B.TXT", "bee"),
                                   folder("D", {file("C.TXT", "sea")})})));
    // The damage is done to the unscrambled bytes, where offsets can be read and set directly;
    // scrambled() then gives the form that goes to disk.
    c.damage(plain);
    writeFile(temp.path() / "x.pack", plain.scrambled());
    ToolRun run = runTool({"verify", temp / "x.pack"});
    EXPECT_EQ(run.status, kExitFault);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Extracting it ends too, and fails where the damage is in the way.
    EXPECT_EQ(runTool({"extract", temp / "x.pack", temp / "out"}).status, c.extractFails ? kExitFault : kExitOk);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PackToolVerify,
    testing::Values(
        VerifyCase{"CorruptPackedStream",
                   [](PlainArchive& p) {
                       // The escape byte of a packed stream is read from offset 8 of the data, and
                       // the tokens start right after it. Nothing has been unpacked at the first
                       // token, so a match there has nothing to copy from.
                       std::size_t i = p.entryNamed("A.TXT");
                       // The first token a match, reaching back before the start.
                       const std::uint8_t escape = p.bytes[p.dataOf(i) + 8];
                       p.bytes[p.dataOf(i) + 9] = escape;
                       // Flipping the lowest bit gives a byte that is sure to differ from the
                       // escape, whatever its value: 0x41 would become 0x40.
                       p.bytes[p.dataOf(i) + 10] = static_cast<std::uint8_t>(escape ^ 1);
                   },
                   "\"A.TXT\": its contents lie outside the archive or do not unpack", true},
        VerifyCase{"FolderLoop", [](PlainArchive& p) { p.set32(p.entryAt(p.entryNamed("D")) + entry_field::dataOffset, 0); },
                   "\"D\": the folder refers back to one already listed", true},
        VerifyCase{"NameOutsideTheTable",
                   [](PlainArchive& p) { p.set32(p.entryAt(p.entryNamed("B.TXT")) + entry_field::nameOffset, 0x70000000); },
                   "has its name outside the table", true},
        VerifyCase{"UnreachableName",
                   [](PlainArchive& p) {
                       // B.TXT's search form made equal to A.TXT's: the lookup finds A.TXT first.
                       std::size_t b = p.tableStart() + p.get32(p.entryAt(p.entryNamed("B.TXT")));
                       // The search form starts 4 bytes into the name record. The original name
                       // further on is left alone, which is why the message still says "B.TXT".
                       p.bytes[b + 4] = 'A';
                       // The 16 bits at offset 2 must go down with the letter, as a sum of the
                       // characters does: 66+46+84+88+84 = 368 for B.TXT becomes 367, the sum for
                       // A.TXT.
                       p.set16(b + 2, static_cast<std::uint16_t>(p.get32(b) >> 16) - 1);
                   },
                   "\"B.TXT\": a lookup of its own name does not find it", false},
        VerifyCase{"FoldersSharingEntries",
                   [](PlainArchive& p) {
                       // D's record made to list the root's own entries.
                       const std::uint32_t record = p.get32(p.entryAt(p.entryNamed("D")) + entry_field::dataOffset);
                       // A folder's dataOffset counts from the first folder record, so 0 means the
                       // root, which is what FolderLoop uses. Here D keeps a record of its own and
                       // takes over just the root's first entry offset, so the fault is shared
                       // entries and not a loop.
                       p.set32(p.directoryAt(0) + record + directory_field::firstEntryOffset,
                               p.get32(p.directoryAt(0) + directory_field::firstEntryOffset));
                   },
                   "\"D\": the folder's entries are another folder's too", true},
        VerifyCase{"FolderRecordOutsideTheTable",
                   [](PlainArchive& p) { p.set32(p.entryAt(p.entryNamed("D")) + entry_field::dataOffset, 0x7000000); },
                   "\"D\": its folder record or entries lie outside the table", true}),
    [](const testing::TestParamInfo<VerifyCase>& info) { return info.param.label; });

// ---- round trips ------------------------------------------------------------------------

// Packs a folder with the tool, verifies it, and checks that every file reads
// back the same: from the archive directly, and through the asset file layer
// with the archive standing in for the folder.
void roundTrip(const fs::path& folder, const std::string& archiveName) {
    // The archive goes into a folder of its own, outside the one being packed, so it cannot turn
    // up among its own files.
    TempFolder temp;
    const std::map<std::string, Bytes> files = filesUnder(folder);
    ToolRun created = runTool({"create", temp / (archiveName + ".pack"), folder.string()});
    // An ASSERT leaves this function but not the test that called it, so a caller that loops goes
    // on to its next folder.
    ASSERT_EQ(created.status, kExitOk) << created.err;
    ToolRun verified = runTool({"verify", temp / (archiveName + ".pack")});
    ASSERT_EQ(verified.status, kExitOk) << verified.err;

    auto reader = openArchive(temp / (archiveName + ".pack"));
    ASSERT_TRUE(reader);
    // At this point the disk folder holds the archive and no folder named archiveName, so a path
    // such as "dat\file1.bin" can be served from dat.pack alone.
    AssetFileTable table(std::make_unique<DiskFileSystem>(temp.path().string()));
    table.setArchiveExtension("pack");
    for (const auto& [relative, contents] : files) {
        // EXPECT_TRUE on a comparison, not EXPECT_EQ, so that a mismatch in a large file does not
        // print its bytes.
        EXPECT_TRUE(readAll(*reader, backslashed(relative)) == contents) << relative;
        const std::string assetPath = archiveName + "\\" + backslashed(relative);
        int file = table.openAssetFile(assetPath.c_str());
        ASSERT_NE(file, 0) << assetPath;
        // One byte more than expected, so that a read that returns too much is noticed: for 5000
        // bytes the buffer takes 5001, and n would come out as 5001. It also leaves room of one
        // byte for an empty file.
        Bytes got(contents.size() + 1);
        std::size_t n = table.readAssetFile(file, got.data(), got.size());
        got.resize(n);
        EXPECT_TRUE(got == contents) << assetPath;
        table.closeAssetFile(file);
    }

    ToolRun extracted = runTool({"extract", temp / (archiveName + ".pack"), temp / "out"});
    ASSERT_EQ(extracted.status, kExitOk) << extracted.err;
    // Comparing the whole maps catches missing and surplus files as well as changed contents.
    EXPECT_TRUE(filesUnder(temp.path() / "out") == files);
}

TEST(PackRoundTrip, EveryAssetOfTheGame) {
    const fs::path game = MIRUTEKA_GAME_DIR;
    bool any = false;
    for (const char* folder : {"image", "dat"}) {
        // The order matters: filesUnder throws on a folder that does not exist, so is_directory
        // has to be asked first.
        if (!fs::is_directory(game / folder) || filesUnder(game / folder).empty()) continue;
        any = true;
        SCOPED_TRACE(folder);
        roundTrip(game / folder, folder);
    }
    // Without assets the test counts as skipped and not as passed, so a run that checked nothing
    // stands out.
    if (!any) GTEST_SKIP() << "no game assets in " << game << " (build the game_assets target first)";
}

TEST(PackRoundTrip, RandomFolders) {
    // The standard fixes the output of mt19937, and the code takes remainders instead of using
    // library distributions, so a seed that fails makes the same choices again on the next run.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        TempFolder temp;
        std::mt19937 random(seed);
        const fs::path source = temp.path() / "dat";
        std::vector<fs::path> folders = {source};
        fs::create_directories(source);
        for (int i = 0; i < 30; ++i) {
            // This reference points into the vector and may dangle once push_back makes it grow.
            // The branch below therefore goes on with folders.back() and ends the pass with
            // continue.
            const fs::path& parent = folders[random() % folders.size()];
            if (random() % 5 == 0) {
                // The loop counter in the name keeps names unique, so no two files or folders
                // collide. A folder that is never drawn as a parent stays empty.
                folders.push_back(parent / ("folder" + std::to_string(i)));
                fs::create_directories(folders.back());
                continue;
            }
            // About one file in four may reach 199999 bytes; the others stay below 3000. Either
            // draw can give 0, an empty file.
            const std::size_t size = random() % 4 == 0 ? random() % 200000 : random() % 3000;
            Bytes contents;
            switch (random() % 3) {
            case 0: contents = randomBytes(size, random()); break;
            case 1: contents = repetitive(size, random()); break;
            // The extreme case for packing: one byte value repeated over the whole file.
            default: contents.assign(size, static_cast<std::uint8_t>(random()));
            }
            writeFile(parent / ("file" + std::to_string(i) + (random() % 2 ? ".bin" : ".TXT")), contents);
        }
        // The name passed here becomes both the archive's file name and the first part of the
        // asset paths.
        roundTrip(source, "dat");
    }
}

} // namespace
