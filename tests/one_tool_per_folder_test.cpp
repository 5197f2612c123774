#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_texts.hpp"
#include "app/one_tool_per_folder.hpp"
#include "foreign_lock.hpp"
#include "platform/files.hpp"
#include "temp_folder.hpp"

namespace corvan {
namespace {

using State = InstanceLock::State;

// Who else holds the folder when the program starts.
enum class Holder {
    Nobody,
    ToolThatAnswers,              // another tool of this system, which comes to the front
    ToolThatDoesNotAnswer,        // another tool of this system, which never comes to the front
    OtherSystem,                  // a tool this system cannot reach: only the lock file is held
    DirectoryAtTheLockFilesName,  // nobody, but the lock file cannot be taken
    ReaderOfAnotherUser,          // nobody, but a user who may only read the lock file locks it
};

struct HoldCase {
    const char* name;
    Holder holder;
    const char* folder;                 // below the test's folder
    std::optional<State> expectedHold;  // none: this program is to end
    bool expectHandOver;
    // The warnings the player gets: the folder open elsewhere, the lock file unusable.
    std::vector<std::string_view> expectedWarnings;
};

class HoldFolderOrHandOver : public testing::TestWithParam<HoldCase> {
  protected:
    test::TempFolder folder;
};

// Only a folder that another tool holds is handed over, and the player is told when no tool
// comes to the front; a lock that could not be had lets the program go on, holding nothing, as
// before the lock existed.
TEST_P(HoldFolderOrHandOver, HandsOverOnlyWhatAnotherToolHolds) {
    const HoldCase& c = GetParam();
    std::optional<InstanceLock> other;
    std::optional<test::ForeignLockFileLock> otherSystem;
    std::optional<test::ReadLockOfAnotherUser> reader;
    if (c.holder == Holder::ReaderOfAnotherUser) {
        // Left by another tool's earlier run, for its own user to write.
        folder.writeFile(FolderLockName, "");
        reader.emplace(folder, FolderLockName);
        if (!reader->possible()) {
            GTEST_SKIP() << "acting as the user nobody takes root and that user";
        }
        ASSERT_TRUE(reader->held());
    }
    if (c.holder == Holder::ToolThatAnswers || c.holder == Holder::ToolThatDoesNotAnswer) {
        other = InstanceLock::take(folder.path());
    } else if (c.holder == Holder::OtherSystem) {
        otherSystem.emplace(folder.pathOf(FolderLockName));
        ASSERT_TRUE(otherSystem->held());
    }
    if (c.holder == Holder::DirectoryAtTheLockFilesName) {
        folder.makeDirectory(FolderLockName);
    }
    std::vector<std::string> handedOver;
    std::vector<std::string_view> warnings;

    const std::optional<InstanceLock> lock = holdFolderOrHandOver(
        joinPath(folder.path(), c.folder),
        [&](const std::string& name) {
            handedOver.push_back(name);
            return c.holder == Holder::ToolThatAnswers;
        },
        [&](std::string_view warning) { warnings.push_back(warning); });

    EXPECT_EQ(lock ? std::optional{lock->state()} : std::nullopt, c.expectedHold);
    EXPECT_EQ(handedOver,
              c.expectHandOver ? std::vector{other->name()} : std::vector<std::string>{});
    EXPECT_EQ(warnings, c.expectedWarnings);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HoldFolderOrHandOver,
    testing::Values(HoldCase{"Free", Holder::Nobody, ".", State::Held, false, {}},
                    HoldCase{
                        "HeldByAnotherTool", Holder::ToolThatAnswers, ".", std::nullopt, true, {}},
                    HoldCase{"HeldByAToolThatDoesNotAnswer",
                             Holder::ToolThatDoesNotAnswer,
                             ".",
                             std::nullopt,
                             true,
                             {AlreadyOpenText}},
                    HoldCase{"HeldOnAnotherSystem",
                             Holder::OtherSystem,
                             ".",
                             std::nullopt,
                             false,
                             {AlreadyOpenText}},
                    // The tool goes on with this system's lock, and the player is told once.
                    HoldCase{"LockFileUnusable",
                             Holder::DirectoryAtTheLockFilesName,
                             ".",
                             State::Held,
                             false,
                             {LockFileUnusableText}},
                    // A read lock is no tool's: the tool goes on as above.
                    HoldCase{"LockFileReadLockedByAnotherUser",
                             Holder::ReaderOfAnotherUser,
                             ".",
                             State::Held,
                             false,
                             {LockFileUnusableText}},
                    HoldCase{"Missing",
                             Holder::Nobody,
                             "missing",
                             State::Unavailable,
                             false,
                             {LockFileUnusableText}}),
    [](const testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvan
