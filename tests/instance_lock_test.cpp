#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foreign_lock.hpp"
#include "platform/files.hpp"
#include "platform/instance_lock.hpp"
#include "temp_folder.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.hpp"
#endif

namespace corvan {
namespace {

using State = InstanceLock::State;
using test::TempFolder;

// A game folder and another spelling of its path.
struct SpellingCase {
    const char* name;
    std::string (*spell)(const TempFolder& folder);
};

class SecondLock : public testing::TestWithParam<SpellingCase> {
  protected:
    TempFolder folder;
};

// However the path is spelled, the folder is the same one and a second lock on it fails; it names
// the first lock's folder, so that the second tool finds the first one's window.
TEST_P(SecondLock, OnTheSameFolderFailsUnderAnySpellingOfItsPath) {
    folder.makeDirectory("sub");
    const InstanceLock first = InstanceLock::take(folder.path());
    ASSERT_EQ(first.state(), State::Held);

    const InstanceLock second = InstanceLock::take(GetParam().spell(folder));

    EXPECT_EQ(second.state(), State::HeldElsewhere);
    EXPECT_EQ(second.name(), first.name());
}

const SpellingCase Spellings[] = {
    {"Same", [](const TempFolder& f) { return f.path(); }},
    {"ThroughParent",
     [](const TempFolder& f) { return joinPath(joinPath(f.path(), "sub"), ".."); }},
#ifndef _WIN32
    {"ThroughLink",
     [](const TempFolder& f) {
         f.makeSymlink("link", f.path());
         return f.pathOf("link");
     }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Spellings, SecondLock, testing::ValuesIn(Spellings),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST(InstanceLock, OnTwoFoldersBothHoldWithNamesOfTheirOwn) {
    TempFolder one;
    TempFolder two;
    const InstanceLock first = InstanceLock::take(one.path());
    const InstanceLock second = InstanceLock::take(two.path());

    EXPECT_EQ(first.state(), State::Held);
    EXPECT_EQ(second.state(), State::Held);
    EXPECT_NE(first.name(), second.name());
}

TEST(InstanceLock, IsFreeAgainOnceReleased) {
    TempFolder folder;
    std::optional<InstanceLock> first = InstanceLock::take(folder.path());
    ASSERT_EQ(first->state(), State::Held);
    first.reset();

    EXPECT_EQ(InstanceLock::take(folder.path()).state(), State::Held);
}

TEST(InstanceLock, OnAMissingFolderHoldsNothingAndNamesNothing) {
    TempFolder folder;
    const InstanceLock lock = InstanceLock::take(folder.pathOf("missing"));

    EXPECT_EQ(lock.state(), State::Unavailable);
    EXPECT_EQ(lock.name(), "");
}

// What is in the folder before the start, and whether this program can then lock the lock file.
struct LockFileCase {
    const char* name;
    void (*make)(const TempFolder& folder);
    bool lockable;
};

class LockFileEntry : public testing::TestWithParam<LockFileCase> {
  protected:
    TempFolder folder;
};

// The lock file is locked through a handle open for writing, so only a plain file of its own is
// opened: never Corvan.exe through a link or a second name, which would keep the game from
// starting on Windows, and never a FIFO, whose open could wait for ever. Whatever is there, this
// system's lock is held, the entry is left as it was, and an entry that cannot be locked is
// reported, for the player to be told.
TEST_P(LockFileEntry, IsLockedOnlyWhenItIsAPlainFileOfItsOwn) {
    folder.writeFile("Corvan.exe", "game");
    GetParam().make(folder);
    const std::vector<std::string> before = folder.entries();

    const InstanceLock lock = InstanceLock::take(folder.path());

    EXPECT_EQ(lock.state(), State::Held);
    EXPECT_EQ(lock.holdsLockFile(), GetParam().lockable);
    EXPECT_EQ(lock.lockFileUnusable(), !GetParam().lockable);
    EXPECT_EQ(folder.readFile("Corvan.exe"), "game");
    if (GetParam().lockable) {
        EXPECT_EQ(folder.readFile(FolderLockName), "");
        EXPECT_FALSE(test::ForeignLockFileLock{folder.pathOf(FolderLockName)}.held());
    } else {
        EXPECT_EQ(folder.entries(), before);
    }
}

const LockFileCase LockFileEntries[] = {
    {"Missing", [](const TempFolder&) {}, true},
    {"PlainFile", [](const TempFolder& f) { f.writeFile(FolderLockName, ""); }, true},
    {"Directory", [](const TempFolder& f) { f.makeDirectory(FolderLockName); }, false},
    {"HardLinkToTheGame", [](const TempFolder& f) { f.makeHardLink(FolderLockName, "Corvan.exe"); },
     false},
    {"LinkToTheGame",
     [](const TempFolder& f) { f.makeSymlink(FolderLockName, f.pathOf("Corvan.exe")); }, false},
    {"DanglingLink", [](const TempFolder& f) { f.makeSymlink(FolderLockName, "nowhere"); }, false},
    {"Fifo", [](const TempFolder& f) { f.makeFifo(FolderLockName); }, false},
};

INSTANTIATE_TEST_SUITE_P(Entries, LockFileEntry, testing::ValuesIn(LockFileEntries),
                         [](const auto& info) { return std::string{info.param.name}; });

// A tool this system cannot reach holds only the lock file: this program holds nothing, not even
// this system's lock, which a later start of this system may then take.
TEST(InstanceLock, WithTheLockFileHeldElsewhereIsUnreachableAndHoldsNothing) {
    TempFolder folder;
    std::optional<test::ForeignLockFileLock> otherSystem{folder.pathOf(FolderLockName)};
    ASSERT_TRUE(otherSystem->held());

    const InstanceLock lock = InstanceLock::take(folder.path());

    EXPECT_EQ(lock.state(), State::HeldUnreachable);
    EXPECT_FALSE(lock.holdsLockFile());
    EXPECT_EQ(lock.name(), "");
    otherSystem.reset();
    EXPECT_EQ(InstanceLock::take(folder.path()).state(), State::Held);
}

// The lock file is made readable and writable by every user, whatever the umask, so that in a
// folder that several users write each user's copies can lock it.
TEST(LockFile, IsMadeReadableAndWritableByEveryUser) {
    TempFolder folder;
    const InstanceLock lock = InstanceLock::take(folder.path());
    ASSERT_TRUE(lock.holdsLockFile());

    EXPECT_EQ(folder.unixModeOf(FolderLockName), 0666);
}

#ifndef _WIN32
// In a folder that several users write, the lock file that one user's tool made is taken by
// another user's tool. A lock file this user cannot write, or a folder where it cannot be made,
// is reported, and this system's lock still holds.
class LockFileOfAnotherUser : public LockFileEntry {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to act as a second user";
        }
    }
};

TEST_P(LockFileOfAnotherUser, IsTakenWhereThatUserMayWriteItAndReportedElsewhere) {
    GetParam().make(folder);

    const int result = test::runAsOrdinaryUser([this] {
        const InstanceLock lock = InstanceLock::take(folder.path());
        return (lock.state() == State::Held ? 1 : 0) | (lock.holdsLockFile() ? 2 : 0) |
               (lock.lockFileUnusable() ? 4 : 0);
    });

    EXPECT_EQ(result, GetParam().lockable ? 1 | 2 : 1 | 4);
}

INSTANTIATE_TEST_SUITE_P(
    Users, LockFileOfAnotherUser,
    testing::Values(LockFileCase{"MadeByAnotherUsersTool",
                                 [](const TempFolder& f) {
                                     chmod(f.path().c_str(), 0777);
                                     InstanceLock::take(f.path());
                                 },
                                 true},
                    LockFileCase{"NotWritableByThisUser",
                                 [](const TempFolder& f) {
                                     chmod(f.path().c_str(), 0777);
                                     f.writeFile(FolderLockName, "");
                                     chmod(f.pathOf(FolderLockName).c_str(), 0644);
                                 },
                                 false},
                    LockFileCase{"FolderNotWritableByThisUser",
                                 [](const TempFolder& f) { chmod(f.path().c_str(), 0755); },
                                 false}),
    [](const auto& info) { return std::string{info.param.name}; });

// The lock belongs to the process: another process's lock counts until that process ends,
// however it ends.
TEST(InstanceLock, HeldByAnotherProcessIsFreeOnceItIsKilled) {
    TempFolder folder;
    int ready[2] = {-1, -1};
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        const InstanceLock lock = InstanceLock::take(folder.path());
        const char held = lock.state() == State::Held ? '1' : '0';
        (void)!write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    close(ready[1]);
    char held = '0';
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, '1');

    EXPECT_EQ(InstanceLock::take(folder.path()).state(), State::HeldElsewhere);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(InstanceLock::take(folder.path()).state(), State::Held);
}
#endif

}  // namespace
}  // namespace corvan
