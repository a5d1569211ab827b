// The one-copy lock: one holder per caption, a folder that another account
// made or others may write is never used, and the copy then starts all the
// same, saying why.
#include "instance_lock.h"
#include "support/scratch_root.h"
#include "user_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(InstanceLock, OneHolderPerCaption) {
    ScratchRoot root;
    const std::string folder = (root.path() / "lock").string();
    const std::string a = uniqueCaption("lock A"), b = uniqueCaption("lock B");
    kit::InstanceLock first, second;
    ASSERT_TRUE(first.acquire(folder, a));
    EXPECT_TRUE(first.held());
    EXPECT_FALSE(second.acquire(folder, a));
    EXPECT_TRUE(second.acquire(folder, b));
    second.release();
    first.release();
    EXPECT_TRUE(second.acquire(folder, a));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << "made private";
}

// Another account can make folders in /tmp and point nothing of the
// player's at them: the lock lives in $XDG_RUNTIME_DIR only when that is the
// user's own folder that no one else may write, else in the user's state
// folder. Played here by a runtime folder given to another uid, as an
// account that made it first would have it: two copies still exclude each
// other.
TEST(InstanceLock, AnotherAccountsFolderCannotSwitchTheLockOff) {
    ScratchRoot root;
    const fs::path home = root.path() / "home";
    fs::create_directory(home);
    const std::string inHome = (home / ".local/state/miruteka").string();
    const bool isRoot = geteuid() == 0;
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
        ASSERT_EQ(chmod(made.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(made.c_str(), 65534, 65534), 0);
        }
        fs::path runtime = made;
        if (c.link) {
            runtime = made.string() + "-link";
            fs::create_directory_symlink(made, runtime);
        }
        const std::string folder = kit::lockFolderOf(runtime.c_str(), nullptr, home.c_str());
        EXPECT_EQ(folder, c.usesRuntime ? (runtime / "miruteka").string() : inHome);

        const std::string caption = uniqueCaption("lock squatted");
        kit::InstanceLock first, second;
        EXPECT_TRUE(first.acquire(folder, caption));
        EXPECT_TRUE(first.held());
        EXPECT_FALSE(second.acquire(folder, caption)) << "a second copy started beside the first";
    }

    // The state folder as the variables give it, or under home; nothing usable: no lock folder.
    EXPECT_EQ(kit::lockFolderOf(nullptr, "/state/ann", home.c_str()), "/state/ann/miruteka");
    EXPECT_EQ(kit::lockFolderOf("relative", "also/relative", "/home/ann"), "/home/ann/.local/state/miruteka");
    EXPECT_EQ(kit::lockFolderOf(nullptr, nullptr, ""), "");
}

// A lock folder that is not the user's own, or open to others' writing, is
// not used: the copy starts, saying why.
TEST(InstanceLock, AFolderOpenToOthersIsNotUsed) {
    ScratchRoot root;
    const fs::path folder = root.path() / "lock";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    kit::InstanceLock lock;
    EXPECT_TRUE(lock.acquire(folder.string(), uniqueCaption("lock open folder")));
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.unavailable(), folder.string() + " is not a private folder of this user");
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing is made in it";
}

} // namespace
