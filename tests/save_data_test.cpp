// The save record's file: byte-exact round trips, short and long files,
// writes that fail or are killed part-way without losing the stored record,
// two writers at once, and whatever may sit at the file's name.
#include "file_replace.h"
#include "save_data.h"
#include "scene_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kSaveFile = "dat/Savedata.dat";

// The temporary files of the save file now in dat/.
std::vector<std::string> temporaries() {
    std::vector<std::string> found;
    const std::string prefix = fs::path(kit::temporaryFilePrefix(kSaveFile)).filename().string();
    for (const auto& item : fs::directory_iterator("dat"))
        if (item.path().filename().string().rfind(prefix, 0) == 0) found.push_back(item.path().string());
    return found;
}

std::vector<unsigned char> fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const char* path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<unsigned char> recordBytes(const SaveData& record) {
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    return {p, p + sizeof record};
}

// A record in which every byte differs from its neighbours, reserved bytes
// and the unused array elements 2000..2019 included, except that the medal
// pusher's slots 0..1999 and its motion hold numbers a play of the game
// leaves (a record read back keeps them as they are).
std::vector<unsigned char> patterned(unsigned seed) {
    std::vector<unsigned char> bytes(sizeof(SaveData));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + seed * 7 + i / 251);
    SaveData r;
    std::memcpy(&r, bytes.data(), sizeof r);
    for (int i = 0; i < 2000; ++i) {
        const unsigned v = static_cast<unsigned>(r.medalState[i]) >> 3;
        r.medalState[i] = static_cast<std::int32_t>(v % 4) - 1;
        r.medalLayer[i] = r.medalState[i] == -1 ? 0 : static_cast<std::int32_t>(1 + v % 3);
        r.medalX[i] = 60.25f + static_cast<float>((i * 7 + seed) % 515);
        r.medalY[i] = r.medalState[i] == -1 ? -7.0f * static_cast<float>(v % 35) : -295.5f - static_cast<float>(v % 300);
        r.medalZ[i] = 370.5f + static_cast<float>((i * 13 + seed) % 530);
    }
    r.savedPusherDir = static_cast<std::int32_t>(seed % 2);
    r.savedPusherPos = 3.0f + static_cast<float>(seed);
    r.savedPusherSpeed = -2.8f;
    std::memcpy(bytes.data(), &r, sizeof r);
    return bytes;
}

void setRecord(SaveData& record, const std::vector<unsigned char>& bytes) {
    std::memcpy(&record, bytes.data(), sizeof record);
}

// Lowers the file size limit for the current process and puts it back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

// Runs `body` in a child process with its stderr going to a file, ended
// after `seconds` if it hangs.
struct ChildRun {
    bool exited = false; // ended by itself (not by a signal)
    int status = -1;     // its exit status, or the signal that ended it
    std::string err;     // what it wrote on stderr
};

template <class Body> ChildRun inChild(Body body, unsigned seconds = 10) {
    char errPath[] = "/tmp/miruteka-save-err-XXXXXX";
    int errFd = mkstemp(errPath);
    ChildRun run;
    if (errFd < 0) return run;
    pid_t child = fork();
    if (child == 0) {
        dup2(errFd, 2);
        std::signal(SIGXFSZ, SIG_DFL);
        std::signal(SIGALRM, SIG_DFL);
        alarm(seconds);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    std::ifstream in(errPath);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    close(errFd);
    unlink(errPath);
    return run;
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class SaveDataTest : public ::testing::Test {
protected:
    SceneHarness h; // a fresh working directory with an empty dat/
    Shared& shared = h.shared();
};

TEST_F(SaveDataTest, RoundTripIsByteIdentical) {
    const auto written = patterned(1);
    setRecord(shared.saveData, written);
    writeSaveData(shared);
    EXPECT_EQ(fileBytes(kSaveFile), written);
    EXPECT_TRUE(temporaries().empty());

    std::memset(&shared.saveData, 0, sizeof shared.saveData);
    readSaveData(shared.saveFile, shared.saveData);
    EXPECT_EQ(recordBytes(shared.saveData), written);
}

TEST_F(SaveDataTest, FieldsLieAtTheirFileOffsets) {
    shared.saveData.bestSinkeiSeconds = 0x01020304;
    shared.saveData.bestWakaremiti = 300;
    shared.saveData.medalX[2019] = 1.5f;
    shared.saveData.savedPusherSpeed = -2.0f;
    writeSaveData(shared);
    const auto bytes = fileBytes(kSaveFile);
    ASSERT_EQ(bytes.size(), 49700u);
    EXPECT_EQ((std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8)),
              (std::vector<unsigned char>{0x04, 0x03, 0x02, 0x01, 0x2C, 0x01, 0, 0}));
    EXPECT_EQ((std::vector<unsigned char>(bytes.begin() + 33516, bytes.begin() + 33520)),
              (std::vector<unsigned char>{0x00, 0x00, 0xC0, 0x3F})); // medalX[2019], 1.5f
    EXPECT_EQ((std::vector<unsigned char>(bytes.begin() + 49696, bytes.end())),
              (std::vector<unsigned char>{0x00, 0x00, 0x00, 0xC0}));
}

// A short file fills the record from offset 0 and leaves the rest at 0; a
// longer one gives its first 49700 bytes, and the next write cuts it.
TEST_F(SaveDataTest, ShortAndLongFiles) {
    const auto full = patterned(2);
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{49699}, std::size_t{49700},
                             std::size_t{50000}}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> file(size);
        for (std::size_t i = 0; i < size; ++i) file[i] = i < full.size() ? full[i] : 0xEE;
        writeFile(kSaveFile, file);

        std::memset(&shared.saveData, 0, sizeof shared.saveData);
        readSaveData(shared.saveFile, shared.saveData);
        std::vector<unsigned char> expected(sizeof(SaveData), 0);
        std::memcpy(expected.data(), full.data(), std::min(size, expected.size()));
        EXPECT_EQ(recordBytes(shared.saveData), expected);

        writeSaveData(shared);
        EXPECT_EQ(fileBytes(kSaveFile), expected);
    }
}

// What a damaged file would stall the medal pusher with is cleared as the
// record is read: medals with numbers no play leaves are freed, a pusher
// motion that is not a number starts from rest; what a play leaves is kept.
TEST_F(SaveDataTest, ImpossibleMedalsAndPusherMotionsAreClearedAsTheRecordIsRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Medal {
        const char* name;
        int slot;
        std::int32_t state, layer;
        float x, y, z;
        bool kept;
    };
    const Medal medals[] = {
        {"dropping far below the table", 5, -1, 0, 300, -1000, 850, false},
        {"dropping below its landing height", 6, -1, 0, 300, -400, 850, false},
        {"x not a number", 7, 2, 1, nan, -295, 500, false},
        {"z infinite", 8, 1, 2, 300, -292, inf, false},
        {"y infinite", 9, 2, 1, 300, -inf, 500, false},
        {"an unknown state", 10, 7, 1, 300, -295, 500, false},
        {"an unknown layer", 11, 1, 9, 300, -295, 700, false},
        {"far above the table", 12, 2, 1, 300, 1e30f, 500, false},
        {"far to the right", 13, 2, 3, 1e6f, -289, 500, false},
        {"far behind", 14, 1, 1, 300, -295, 2e5f, false},
        {"a free slot with no numbers", 15, 0, 0, nan, nan, nan, false},
        {"dropping on the pusher", 16, -1, 0, 485, -238, 900, true},
        {"just shot", 17, -1, 0, 145, 0, 905, true},
        {"falling into the win tray", 18, 2, 2, 320, -609, 360, true},
        {"pocketed", 19, 0, 1, -500, -361, 365, true},
        {"lost off a side", 20, 0, 1, 40, 0, 420, true},
        {"settled in layer 3", 21, 2, 3, 574, -292, 371, true},
        // Slot 0, taken up by every pass, drifts and falls without end while
        // nobody shoots: any finite place is its own.
        {"slot 0 far left and far down", 0, 2, 0, -5e7f, -2e8f, 360, true},
    };
    auto recordWith = [&](const Medal& m) {
        SaveData r{};
        r.medalState[m.slot] = m.state;
        r.medalLayer[m.slot] = m.layer;
        r.medalKind[m.slot] = 2;
        r.medalX[m.slot] = m.x;
        r.medalY[m.slot] = m.y;
        r.medalZ[m.slot] = m.z;
        return r;
    };
    SaveData all{};
    for (const Medal& m : medals) {
        SCOPED_TRACE(m.name);
        const SaveData written = recordWith(m);
        writeSaveData(shared.saveFile, written);
        std::memset(&shared.saveData, 0xAB, sizeof shared.saveData);
        readSaveData(shared.saveFile, shared.saveData);
        if (m.kept) {
            EXPECT_EQ(recordBytes(shared.saveData), recordBytes(written));
        } else {
            EXPECT_EQ(recordBytes(shared.saveData), recordBytes(SaveData{})) << "freed: state, layer, kind and place 0";
        }
    }
    SaveData zeroNaN{};
    zeroNaN.medalState[0] = 2;
    zeroNaN.medalX[0] = nan;
    writeSaveData(shared.saveFile, zeroNaN);
    readSaveData(shared.saveFile, shared.saveData);
    EXPECT_EQ(recordBytes(shared.saveData), recordBytes(SaveData{})) << "slot 0 not a number";

    // A whole table dropping below the table is freed (but slot 0, which the
    // next pass takes up anyway); the unused elements 2000..2019 are carried
    // through whatever they hold.
    for (int i = 0; i < 2020; ++i) {
        all.medalState[i] = -1;
        all.medalX[i] = 300;
        all.medalY[i] = i < 2000 ? -1000 : nan;
        all.medalZ[i] = 900;
    }
    writeSaveData(shared.saveFile, all);
    readSaveData(shared.saveFile, shared.saveData);
    for (int i = 1; i < 2000; ++i) ASSERT_EQ(shared.saveData.medalState[i], 0) << "slot " << i;
    EXPECT_EQ(shared.saveData.medalY[0], -1000);
    EXPECT_EQ(std::memcmp(&shared.saveData.medalY[2000], &all.medalY[2000], 20 * sizeof(float)), 0);
    EXPECT_EQ(shared.saveData.medalState[2019], -1);

    struct Motion {
        std::int32_t dir;
        float pos, speed;
        bool kept;
    };
    const Motion motions[] = {
        {1, 144, -3.2f, true}, {0, 3, 3.0000002f, true}, {0, 0, 0, true},   {1, nan, 1, false},
        {0, 50, inf, false},   {0, 1e30f, 1, false},     {1, 50, 1e6f, false}, {5, 50, 1, false},
        {-1, 50, 1, false},
    };
    for (const Motion& m : motions) {
        SCOPED_TRACE(testing::Message() << m.dir << " " << m.pos << " " << m.speed);
        SaveData written{};
        written.medalsLeft = 321;
        written.savedPusherDir = m.dir;
        written.savedPusherPos = m.pos;
        written.savedPusherSpeed = m.speed;
        writeSaveData(shared.saveFile, written);
        readSaveData(shared.saveFile, shared.saveData);
        SaveData expected = written;
        if (!m.kept) expected.savedPusherDir = 0, expected.savedPusherPos = 0, expected.savedPusherSpeed = 0;
        EXPECT_EQ(recordBytes(shared.saveData), recordBytes(expected));
    }
}

TEST_F(SaveDataTest, MissingFileKeepsTheRecord) {
    readSaveData(shared.saveFile, shared.saveData);
    EXPECT_EQ(recordBytes(shared.saveData), std::vector<unsigned char>(sizeof(SaveData), 0));
}

TEST_F(SaveDataTest, MissingFolderWritesNothingAndALaterWriteSucceeds) {
    fs::remove_all("dat");
    setRecord(shared.saveData, patterned(3));
    writeSaveData(shared);
    EXPECT_FALSE(fs::exists("dat"));
    EXPECT_EQ(recordBytes(shared.saveData), patterned(3)); // the record stays in memory

    fs::create_directory("dat");
    writeSaveData(shared);
    EXPECT_EQ(fileBytes(kSaveFile), patterned(3));
}

// The disk fills up part-way through the write: the previous record stays in
// the file byte for byte, no temporary file is left, the game's record stays
// in memory and the next write, with room again, stores it.
TEST_F(SaveDataTest, WriteFailingPartWayKeepsThePreviousFile) {
    const auto old = patterned(4);
    setRecord(shared.saveData, old);
    writeSaveData(shared);

    setRecord(shared.saveData, patterned(5));
    {
        auto previous = std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
        FileSizeLimit limit(4096);
        writeSaveData(shared);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_EQ(fileBytes(kSaveFile), old);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(recordBytes(shared.saveData), patterned(5));

    writeSaveData(shared);
    EXPECT_EQ(fileBytes(kSaveFile), patterned(5));
}

// Writer processes killed at any moment of their writes leave either the
// previous or the new record, never a part of one; the temporary files they
// leave behind are removed by the next write.
TEST_F(SaveDataTest, KilledWritersKeepACompleteRecord) {
    const auto first = patterned(6), second = patterned(7);
    setRecord(shared.saveData, first);
    writeSaveData(shared);
    for (int round = 0; round < 8; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                setRecord(shared.saveData, i % 2 ? first : second);
                writeSaveData(shared);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const auto stored = fileBytes(kSaveFile);
        EXPECT_TRUE(stored == first || stored == second) << "round " << round << ": " << stored.size() << " bytes";
    }
    setRecord(shared.saveData, patterned(8));
    writeSaveData(shared);
    EXPECT_EQ(fileBytes(kSaveFile), patterned(8));
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(SaveDataTest, WriteProtectedFileIsLeftAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const auto old = patterned(9);
    writeFile(kSaveFile, old);
    fs::permissions(kSaveFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    setRecord(shared.saveData, patterned(10));
    writeSaveData(shared);
    EXPECT_EQ(fileBytes(kSaveFile), old);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(SaveDataTest, ReplacedFileKeepsItsPermissions) {
    writeFile(kSaveFile, patterned(11));
    fs::permissions(kSaveFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeSaveData(shared);
    EXPECT_EQ(fs::status(kSaveFile).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// An installed game keeps its save in the user's data folder: the first
// write makes the missing folders, private to the user, and the next start
// reads the record back; with no place at all the record lives in memory.
TEST_F(SaveDataTest, ChosenSaveFileMakesItsFoldersAtTheFirstWrite) {
    const std::string file = fs::absolute("home/.local/share/miruteka/Savedata.dat").string();
    shared.saveFile = {file, true};
    readSaveData(shared.saveFile, shared.saveData); // nothing there yet: the record stays
    EXPECT_FALSE(fs::exists("home"));

    setRecord(shared.saveData, patterned(12));
    writeSaveData(shared);
    EXPECT_EQ(fileBytes(file.c_str()), patterned(12));
    EXPECT_FALSE(fs::exists(kSaveFile)) << "nothing goes to the working folder";
    for (const char* folder : {"home", "home/.local", "home/.local/share", "home/.local/share/miruteka"})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;

    SaveData again{};
    readSaveData(shared.saveFile, again);
    EXPECT_EQ(recordBytes(again), patterned(12));

    shared.saveFile = {"", true};
    setRecord(shared.saveData, patterned(13));
    writeSaveData(shared);
    readSaveData(shared.saveFile, again);
    EXPECT_EQ(recordBytes(again), patterned(12)) << "no place: nothing read, nothing written";
    EXPECT_EQ(fileBytes(file.c_str()), patterned(12));
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << "no temporary file without a place";
}

// A FIFO (or a folder) at the save file's name neither hangs the start nor
// feeds the record: it reads as no save file, with one line on stderr, and
// the next write puts a regular file in its place.
TEST_F(SaveDataTest, SomethingOtherThanAFileReadsAsNoSaveFile) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        fs::remove_all(kSaveFile);
        if (fifo)
            ASSERT_EQ(mkfifo(kSaveFile, 0644), 0);
        else
            fs::create_directory(kSaveFile);
        ChildRun run = inChild([&] {
            setRecord(shared.saveData, patterned(12));
            readSaveData(shared.saveFile, shared.saveData);
            readSaveData(shared.saveFile, shared.saveData);
            return recordBytes(shared.saveData) == patterned(12) ? 0 : 1;
        }, 5);
        EXPECT_TRUE(run.exited) << "ended by signal " << run.status << " (a hang ends with SIGALRM)";
        EXPECT_EQ(run.status, 0) << "the record changed";
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("miruteka: cannot read the save file dat/Savedata.dat (not a regular file)"),
                  std::string::npos)
            << run.err;
    }
    fs::remove_all(kSaveFile);
    ASSERT_EQ(mkfifo(kSaveFile, 0644), 0);
    setRecord(shared.saveData, patterned(13));
    writeSaveData(shared);
    EXPECT_TRUE(fs::is_regular_file(kSaveFile));
    EXPECT_EQ(fileBytes(kSaveFile), patterned(13));
}

// Players keep the save in a synced folder and link it into dat/: the write
// goes through the link to that file, which is replaced in its own folder
// with its permissions, and the link stays. A link leading anywhere else
// (a device, another user's file, nothing) or laid by another user is
// refused with one line, and nothing is written at either end.
TEST_F(SaveDataTest, ALinkedSaveIsWrittenThroughToARegularFileOfTheUserOnly) {
    fs::create_directory("synced");
    const std::string synced = fs::absolute("synced/miruteka.dat").string();
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        std::string target;   // what dat/Savedata.dat links to
        bool otherOwnsTarget; // the target belongs to another user
        bool otherOwnsLink;   // the link belongs to another user
        std::string refusal;  // "" when written through
    };
    auto notOwn = [](const std::string& target) {
        return "it links to " + target + ", which is not a regular file of this user";
    };
    const std::string none = fs::absolute("synced/none.dat").string();
    const Case cases[] = {
        {"a file of the user's", synced, false, false, ""},
        {"a relative link", "../synced/miruteka.dat", false, false, ""},
        {"a device", "/dev/full", false, false, notOwn("/dev/full")},
        {"nothing", none, false, false, notOwn(none)},
        {"another user's file", synced, true, false, notOwn(synced)},
        {"another user's link", synced, false, true, "it is a link that belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.otherOwnsTarget || c.otherOwnsLink) && !root) continue; // only root can give a file away
        const std::string& refusal = c.refusal;
        fs::remove_all(kSaveFile);
        writeFile(synced.c_str(), patterned(30));
        ASSERT_EQ(chmod(synced.c_str(), 0640), 0);
        if (c.otherOwnsTarget) {
            ASSERT_EQ(chown(synced.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(symlink(c.target.c_str(), kSaveFile), 0);
        if (c.otherOwnsLink) {
            ASSERT_EQ(lchown(kSaveFile, 65534, 65534), 0);
        }
        struct stat deviceBefore {};
        stat("/dev/full", &deviceBefore);

        std::string why;
        const auto record = patterned(31);
        const bool written = kit::replaceFileContents(kSaveFile, record.data(), record.size(), &why);
        EXPECT_EQ(written, refusal.empty()) << why;
        EXPECT_EQ(why, refusal);
        EXPECT_TRUE(fs::is_symlink(kSaveFile)) << "the link stays";
        EXPECT_EQ(fs::read_symlink(kSaveFile).string(), c.target);
        EXPECT_EQ(fileBytes(synced.c_str()), refusal.empty() ? record : patterned(30));
        struct stat after {};
        ASSERT_EQ(stat(synced.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0640u) << "the linked file keeps its permissions";
        struct stat deviceAfter {};
        stat("/dev/full", &deviceAfter);
        EXPECT_EQ(deviceAfter.st_mode, deviceBefore.st_mode);
        EXPECT_FALSE(fs::exists("synced/none.dat"));
        EXPECT_TRUE(temporaries().empty());
        for (const auto& item : fs::directory_iterator("synced"))
            EXPECT_EQ(item.path().filename(), "miruteka.dat") << "no temporary file left beside the target";
        fs::remove(synced);
    }

    // Through the game: one line, however often it is tried.
    fs::remove_all(kSaveFile);
    fs::create_symlink("/dev/full", kSaveFile);
    ChildRun run = inChild([&] {
        for (int i = 0; i < 3; ++i) writeSaveData(shared);
        return 0;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "miruteka: cannot write the save file dat/Savedata.dat (it links to /dev/full, which is not a "
                       "regular file of this user): the records are kept until the next save\n");
    EXPECT_EQ(fs::read_symlink(kSaveFile), "/dev/full");
}

// A new save, or one put in the place of something that was not a file of
// the user's (a FIFO open to everyone), may be read by others at most: it
// never takes the mode of what was there, whatever the umask.
TEST_F(SaveDataTest, ANewSaveIsNeverWritableByOthers) {
    const mode_t mask = umask(0);
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "in place of a FIFO of mode 0666" : "no file before");
        fs::remove_all(kSaveFile);
        if (fifo) {
            ASSERT_EQ(mkfifo(kSaveFile, 0666), 0);
        }
        writeSaveData(shared);
        struct stat info {};
        ASSERT_EQ(lstat(kSaveFile, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0644u);
    }
    umask(mask);
}

// Two copies of the game saving at the same time, for a few seconds: every
// state of the file that a reader can see is one writer's whole record.
TEST_F(SaveDataTest, TwoWritersNeverLeaveTheFileEmptyOrMixed) {
    const auto a = patterned(14), b = patterned(15);
    setRecord(shared.saveData, a);
    writeSaveData(shared);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            setRecord(shared.saveData, w == 0 ? a : b);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < end) writeSaveData(shared);
            _exit(0);
        }
    }
    int bad = 0, running = 2;
    std::size_t badSize = 0;
    while (running > 0) {
        const auto seen = fileBytes(kSaveFile);
        if (seen != a && seen != b && bad++ == 0) badSize = seen.size();
        for (pid_t& writer : writers) {
            int status = 0;
            if (writer > 0 && waitpid(writer, &status, WNOHANG) == writer) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                writer = 0;
                --running;
            }
        }
    }
    EXPECT_EQ(bad, 0) << "the first broken state held " << badSize << " bytes";
    const auto last = fileBytes(kSaveFile);
    EXPECT_TRUE(last == a || last == b);
    EXPECT_TRUE(temporaries().empty());
}

// A file size limit below the record's size (ulimit -f 40): the write fails
// like any other, the process goes on, the old record and no temporary file
// are left, and the failure is told once.
TEST_F(SaveDataTest, FileSizeLimitFailsTheWriteAndTheGameGoesOn) {
    const auto old = patterned(16);
    setRecord(shared.saveData, old);
    writeSaveData(shared);
    ChildRun run = inChild([&] {
        rlimit lowered{40 * 1024, 40 * 1024};
        setrlimit(RLIMIT_FSIZE, &lowered);
        setRecord(shared.saveData, patterned(17));
        writeSaveData(shared);
        writeSaveData(shared);
        return recordBytes(shared.saveData) == patterned(17) ? 0 : 1;
    });
    EXPECT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fileBytes(kSaveFile), old);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("miruteka: cannot write the save file dat/Savedata.dat (File too large)"), std::string::npos)
        << run.err;
}

// Only dead writers' files of our own naming are cleared away: a live
// writer's (locked) temporary file, a link and a file of another name stay.
TEST_F(SaveDataTest, OnlyStaleTemporaryFilesAreRemoved) {
    const std::string prefix = kit::temporaryFilePrefix(kSaveFile);
    std::ofstream(prefix + "dead01") << "left by a writer that was killed";
    std::ofstream(prefix + "live01") << "being written";
    int live = open((prefix + "live01").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    fs::create_symlink("/nonexistent", prefix + "link01");
    std::ofstream("dat/Savedata.dat.bak") << "the player's own";

    writeSaveData(shared);
    EXPECT_FALSE(fs::exists(prefix + "dead01"));
    EXPECT_TRUE(fs::exists(prefix + "live01"));
    EXPECT_TRUE(fs::is_symlink(prefix + "link01"));
    EXPECT_TRUE(fs::exists("dat/Savedata.dat.bak"));
    close(live);
}

// A save that cannot be written is told once, however often it is tried.
TEST_F(SaveDataTest, AFailedWriteIsToldOnce) {
    fs::remove_all("dat");
    ChildRun run = inChild([&] {
        for (int i = 0; i < 3; ++i) writeSaveData(shared);
        readSaveData(shared.saveFile, shared.saveData); // no file is not a fault
        return 0;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "miruteka: cannot write the save file dat/Savedata.dat (No such file or directory): the records "
                       "are kept until the next save\n");
}

} // namespace
