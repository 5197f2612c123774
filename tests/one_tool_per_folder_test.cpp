#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/one_tool_per_folder.hpp"
#include "platform/files.hpp"
#include "temp_folder.hpp"

namespace corvan {
namespace {

using State = InstanceLock::State;

struct HoldCase {
    const char* name;
    bool heldElsewhere;
    const char* folder;                 // below the test's folder
    std::optional<State> expectedHold;  // none: this program is to end
};

class HoldFolderOrHandOver : public testing::TestWithParam<HoldCase> {
  protected:
    test::TempFolder folder;
};

// Only a folder that another tool holds is handed over; a lock that could not be had lets the
// program go on, holding nothing, as before the lock existed.
TEST_P(HoldFolderOrHandOver, HandsOverOnlyWhatAnotherToolHolds) {
    const HoldCase& c = GetParam();
    std::optional<InstanceLock> other;
    if (c.heldElsewhere) {
        other = InstanceLock::take(folder.path());
    }
    std::vector<std::string> handedOver;

    const std::optional<InstanceLock> lock =
        holdFolderOrHandOver(joinPath(folder.path(), c.folder),
                             [&](const std::string& name) { handedOver.push_back(name); });

    EXPECT_EQ(lock ? std::optional{lock->state()} : std::nullopt, c.expectedHold);
    if (other) {
        EXPECT_EQ(handedOver, std::vector{other->name()});
    } else {
        EXPECT_TRUE(handedOver.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, HoldFolderOrHandOver,
                         testing::Values(HoldCase{"Free", false, ".", State::Held},
                                         HoldCase{"HeldByAnotherTool", true, ".", std::nullopt},
                                         HoldCase{"Missing", false, "missing", State::Unavailable}),
                         [](const testing::TestParamInfo<HoldCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace corvan
