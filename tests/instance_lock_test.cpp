// The one-copy lock: one holder per caption, a folder that another account
// made or others may write is never used; the lock falls back to the next
// folder of the user's own, and where none serves, no lock is taken and the
// holder is told why.
#include "instance_lock.h"
#include "support/scratch_root.h"
#include "support/stderr_capture.h"
#include "user_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Both holders live in one process, so the lock has to exclude holder from holder, not just
// process from process. The test never creates the folder itself: the first acquire has to make
// it.
TEST(InstanceLock, OneHolderPerCaption) {
    ScratchRoot root;
    const std::string folder = (root.path() / "lock").string();
    const std::string a = uniqueCaption("lock A"), b = uniqueCaption("lock B");
    kit::InstanceLock first, second;
    ASSERT_TRUE(first.acquire(folder, a));
    EXPECT_TRUE(first.held());
    EXPECT_FALSE(second.acquire(folder, a));
    EXPECT_TRUE(second.acquire(folder, b));
    // Giving up caption B leaves A locked; only first.release() makes the last acquire possible.
    second.release();
    first.release();
    EXPECT_TRUE(second.acquire(folder, a));
    // The mask keeps the nine rwx bits, so the comparison is with exactly 0700 and ignores sticky
    // and set-id bits.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << "made private";
}

TEST(InstanceLock, AnotherAccountsFolderCannotSwitchTheLockOff) {
    ScratchRoot root;
    const fs::path home = root.path() / "home";
    fs::create_directory(home);
    // Only home exists at this point; the levels below it have to be made when the lock is taken
    // there.
    const std::string inHome = (home / ".local/state/miruteka").string();
    const bool isRoot = geteuid() == 0;
    // One shape of runtime folder per case. usesRuntime says whether the first candidate lies in
    // it or under home. Being readable by others (0755) does no harm, being writable by them does,
    // and the sticky bit of 01777 does not make up for it.
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        bool link;      // the variable names a link to a private folder
        bool usesRuntime;
    };
    const Case cases[] = {
        {"private to the user", 0700, false, false, true},
        {"readable by others", 0755, false, false, true},
        {"another account's", 0755, true, false, false},
        {"another account's, open to all", 0777, true, false, false},
        {"writable by the group", 0770, false, false, false},
        {"writable by everyone, as /tmp", 01777, false, false, false},
        {"a link to a private folder", 0700, false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && !isRoot) continue; // only root can give a folder away
        const fs::path made = root.path() / ("run" + std::to_string(n++));
        ASSERT_EQ(mkdir(made.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask (0777 under 022 gives 0755), so chmod sets the exact
        // bits.
        ASSERT_EQ(chmod(made.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(made.c_str(), 65534, 65534), 0);
        }
        fs::path runtime = made;
        // The target is the user's own and 0700, so the link alone is what gets this case refused.
        if (c.link) {
            runtime = made.string() + "-link";
            fs::create_directory_symlink(made, runtime);
        }
        const std::vector<std::string> folders = kit::lockFoldersOf(runtime.c_str(), nullptr, nullptr, home.c_str());
        ASSERT_FALSE(folders.empty());
        EXPECT_EQ(folders[0], c.usesRuntime ? (runtime / "miruteka").string() : inHome);

        // The refused cases all end in the same folder under home, so each case asks for a caption
        // of its own.
        const std::string caption = uniqueCaption("lock squatted");
        kit::InstanceLock first, second;
        EXPECT_EQ(first.take(folders, caption), kit::InstanceLock::Held);
        EXPECT_TRUE(first.held());
        // Busy has to end the search: if take went on to the next folder in the list, the second
        // holder would find the caption free there and both would run.
        EXPECT_EQ(second.take(folders, caption), kit::InstanceLock::Busy) << "a second copy started beside the first";
    }

    // The runtime folder, the state folder and the data folder as the
    // variables give them, or under home; nothing usable: no lock folder.
    const std::vector<std::string> under = {"/home/ann/.local/state/miruteka", "/home/ann/.local/share/miruteka"};
    EXPECT_EQ(kit::lockFoldersOf(nullptr, "/state/ann", "/data/ann", home.c_str()),
              (std::vector<std::string>{"/state/ann/miruteka", "/data/ann/miruteka"}));
    // Relative values count as unset. The runtime folder then drops out, while state and data fall
    // back to their places under home.
    EXPECT_EQ(kit::lockFoldersOf("relative", "also/relative", "relative/too", "/home/ann"), under);
    EXPECT_EQ(kit::lockFoldersOf(nullptr, nullptr, nullptr, ""), std::vector<std::string>{});
}

// Here the runtime folder itself is private and the spoiled one is the miruteka folder inside it,
// so checking the parent alone would not be enough.
TEST(InstanceLock, FallsBackToAFolderOfTheUsersOwnOrTakesNone) {
    ScratchRoot root;
    const bool isRoot = geteuid() == 0;
    const fs::path runtime = root.path() / "runtime", state = root.path() / "state", data = root.path() / "data";
    for (const fs::path& folder : {runtime, state, data}) ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A folder of another account's (or, without root to give it away, one
    // that everybody may write), where the lock would go.
    auto squat = [&](const fs::path& folder) {
        // A failed ASSERT in a lambda leaves only the lambda; the test itself runs on.
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        if (isRoot) {
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        } else {
            ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        }
    };
    squat(runtime / "miruteka");
    // One caption serves all three blocks, since each expects a different outcome: state, data,
    // then no folder.
    const std::string caption = uniqueCaption("lock fallback");
    {
        SCOPED_TRACE("the runtime lock folder another account's");
        const auto folders = kit::lockFoldersOf(runtime.c_str(), state.c_str(), data.c_str(), "/home/ann");
        kit::InstanceLock first, second;
        EXPECT_EQ(first.take(folders, caption), kit::InstanceLock::Held);
        // rfind from position 0 can match only at the start, so this is a prefix test; the closing
        // slash keeps out a sibling whose name merely begins with miruteka.
        EXPECT_EQ(first.path().rfind((state / "miruteka").string() + "/", 0), 0u) << first.path();
        EXPECT_EQ(second.take(folders, caption), kit::InstanceLock::Busy);
    }
    // squat calls mkdir, which fails on a folder that exists. The locks of the block above are out
    // of scope by now.
    fs::remove_all(state / "miruteka"); // made by the fallback above
    squat(state / "miruteka");
    {
        SCOPED_TRACE("the state lock folder another account's too");
        const auto folders = kit::lockFoldersOf(runtime.c_str(), state.c_str(), data.c_str(), "/home/ann");
        kit::InstanceLock first, second;
        EXPECT_EQ(first.take(folders, caption), kit::InstanceLock::Held);
        EXPECT_EQ(first.path().rfind((data / "miruteka").string() + "/", 0), 0u) << first.path();
        EXPECT_EQ(second.take(folders, caption), kit::InstanceLock::Busy);
    }
    {
        SCOPED_TRACE("no home that can hold a folder");
        const fs::path home = root.path() / "not-a-folder";
        // The temporary stream closes at the end of the statement, leaving a plain file. No folder
        // can be made beneath a file, not even by root, whom permission bits would not stop.
        std::ofstream(home) << "a file";
        const auto folders = kit::lockFoldersOf(nullptr, nullptr, nullptr, home.c_str());
        // Candidates under home are listed without a check that home can hold them; the failure
        // shows only in take. Both entries are indexed below, hence the ASSERT.
        ASSERT_EQ(folders.size(), 2u);
        // Capturing starts before take, so that anything it printed would be caught.
        StderrCapture err;
        kit::InstanceLock first;
        EXPECT_EQ(first.take(folders, caption), kit::InstanceLock::Nowhere);
        EXPECT_FALSE(first.held());
        // The reason has to name every folder tried, not just the last, and stay on one line.
        EXPECT_NE(first.why().find(folders[0]), std::string::npos) << first.why();
        EXPECT_NE(first.why().find(folders[1]), std::string::npos) << first.why();
        EXPECT_EQ(first.why().find('\n'), std::string::npos) << first.why();
        EXPECT_EQ(err.text(), "") << "the lock leaves the telling to its holder";
    }
}

} // namespace
