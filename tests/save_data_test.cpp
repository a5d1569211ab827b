// The save record's file: byte-exact round trips, short and long files, and
// writes that fail or are killed part-way without losing the stored record.
#include "save_data.h"
#include "scene_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kSaveFile = "dat/Savedata.dat";
const char* const kTempFile = "dat/Savedata.dat.tmp";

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
// and the unused array elements 2000..2019 included.
std::vector<unsigned char> patterned(unsigned seed) {
    std::vector<unsigned char> bytes(sizeof(SaveData));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + seed * 7 + i / 251);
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

class SaveDataTest : public ::testing::Test {
protected:
    SceneHarness h; // a fresh working directory with an empty dat/
    Shared& shared = h.shared();
};

TEST_F(SaveDataTest, RoundTripIsByteIdentical) {
    const auto written = patterned(1);
    setRecord(shared.saveData, written);
    writeSaveData(shared.saveData);
    EXPECT_EQ(fileBytes(kSaveFile), written);
    EXPECT_FALSE(fs::exists(kTempFile));

    std::memset(&shared.saveData, 0, sizeof shared.saveData);
    readSaveData(shared.saveData);
    EXPECT_EQ(recordBytes(shared.saveData), written);
}

TEST_F(SaveDataTest, FieldsLieAtTheirFileOffsets) {
    shared.saveData.bestSinkeiSeconds = 0x01020304;
    shared.saveData.bestWakaremiti = 300;
    shared.saveData.medalX[2019] = 1.5f;
    shared.saveData.savedPusherSpeed = -2.0f;
    writeSaveData(shared.saveData);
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
        readSaveData(shared.saveData);
        std::vector<unsigned char> expected(sizeof(SaveData), 0);
        std::memcpy(expected.data(), full.data(), std::min(size, expected.size()));
        EXPECT_EQ(recordBytes(shared.saveData), expected);

        writeSaveData(shared.saveData);
        EXPECT_EQ(fileBytes(kSaveFile), expected);
    }
}

TEST_F(SaveDataTest, MissingFileKeepsTheRecord) {
    readSaveData(shared.saveData);
    EXPECT_EQ(recordBytes(shared.saveData), std::vector<unsigned char>(sizeof(SaveData), 0));
}

TEST_F(SaveDataTest, MissingFolderWritesNothingAndALaterWriteSucceeds) {
    fs::remove_all("dat");
    setRecord(shared.saveData, patterned(3));
    writeSaveData(shared.saveData);
    EXPECT_FALSE(fs::exists("dat"));
    EXPECT_EQ(recordBytes(shared.saveData), patterned(3)); // the record stays in memory

    fs::create_directory("dat");
    writeSaveData(shared.saveData);
    EXPECT_EQ(fileBytes(kSaveFile), patterned(3));
}

// The disk fills up part-way through the write: the previous record stays in
// the file byte for byte, no temporary file is left, the game's record stays
// in memory and the next write, with room again, stores it.
TEST_F(SaveDataTest, WriteFailingPartWayKeepsThePreviousFile) {
    const auto old = patterned(4);
    setRecord(shared.saveData, old);
    writeSaveData(shared.saveData);

    setRecord(shared.saveData, patterned(5));
    {
        auto previous = std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
        FileSizeLimit limit(4096);
        writeSaveData(shared.saveData);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_EQ(fileBytes(kSaveFile), old);
    EXPECT_FALSE(fs::exists(kTempFile));
    EXPECT_EQ(recordBytes(shared.saveData), patterned(5));

    writeSaveData(shared.saveData);
    EXPECT_EQ(fileBytes(kSaveFile), patterned(5));
}

// A writer process killed in the middle of its write (here by the file size
// signal after 4096 bytes) leaves the previous record intact; the temporary
// file it leaves behind does not hinder the next write.
TEST_F(SaveDataTest, KilledWriterKeepsThePreviousFile) {
    const auto old = patterned(6);
    setRecord(shared.saveData, old);
    writeSaveData(shared.saveData);

    setRecord(shared.saveData, patterned(7));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit lowered{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lowered);
        writeSaveData(shared.saveData);
        _exit(0); // not reached: the signal ends the writer
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(fileBytes(kSaveFile), old);
    EXPECT_EQ(fs::file_size(kTempFile), 4096u);
    std::memset(&shared.saveData, 0, sizeof shared.saveData);
    readSaveData(shared.saveData);
    EXPECT_EQ(recordBytes(shared.saveData), old);

    setRecord(shared.saveData, patterned(8));
    writeSaveData(shared.saveData);
    EXPECT_EQ(fileBytes(kSaveFile), patterned(8));
    EXPECT_FALSE(fs::exists(kTempFile));
}

TEST_F(SaveDataTest, WriteProtectedFileIsLeftAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const auto old = patterned(9);
    writeFile(kSaveFile, old);
    fs::permissions(kSaveFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    setRecord(shared.saveData, patterned(10));
    writeSaveData(shared.saveData);
    EXPECT_EQ(fileBytes(kSaveFile), old);
    EXPECT_FALSE(fs::exists(kTempFile));
}

TEST_F(SaveDataTest, ReplacedFileKeepsItsPermissions) {
    writeFile(kSaveFile, patterned(11));
    fs::permissions(kSaveFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeSaveData(shared.saveData);
    EXPECT_EQ(fs::status(kSaveFile).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// An installed game keeps its save in the user's data folder: the first
// write makes the missing folders, private to the user, and the next start
// reads the record back; with no place at all the record lives in memory.
TEST_F(SaveDataTest, ChosenSaveFileMakesItsFoldersAtTheFirstWrite) {
    struct Restore {
        ~Restore() { setSaveFile("dat/Savedata.dat", false); }
    } restore;
    const std::string file = fs::absolute("home/.local/share/miruteka/Savedata.dat").string();
    setSaveFile(file, true);
    readSaveData(shared.saveData); // nothing there yet: the record stays
    EXPECT_FALSE(fs::exists("home"));

    setRecord(shared.saveData, patterned(12));
    writeSaveData(shared.saveData);
    EXPECT_EQ(fileBytes(file.c_str()), patterned(12));
    EXPECT_FALSE(fs::exists(kSaveFile)) << "nothing goes to the working folder";
    for (const char* folder : {"home", "home/.local", "home/.local/share", "home/.local/share/miruteka"})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;

    SaveData again{};
    readSaveData(again);
    EXPECT_EQ(recordBytes(again), patterned(12));

    setSaveFile("", true);
    setRecord(shared.saveData, patterned(13));
    writeSaveData(shared.saveData);
    readSaveData(again);
    EXPECT_EQ(recordBytes(again), patterned(12)) << "no place: nothing read, nothing written";
    EXPECT_EQ(fileBytes(file.c_str()), patterned(12));
    EXPECT_FALSE(fs::exists(".tmp"));
}

} // namespace
