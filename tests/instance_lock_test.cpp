#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/files.hpp"
#include "platform/instance_lock.hpp"
#include "temp_folder.hpp"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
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

#ifndef _WIN32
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
