#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/game_folder.hpp"
#include "temp_folder.hpp"

namespace corvan {
namespace {

constexpr const char* Own = "/usr/bin";
constexpr const char* Current = "/home/player/games/corvan";

struct FolderCase {
    const char* name;
    std::optional<std::string> argument;
    std::set<std::string> foldersWithGame;
    std::optional<std::string> expected;  // none: the player picks one
};

class GameFolderDecision : public testing::TestWithParam<FolderCase> {};

TEST_P(GameFolderDecision, TakesTheFirstPlaceThatApplies) {
    const FolderCase& c = GetParam();
    const auto holds = [&c](const std::string& folder) {
        return c.foldersWithGame.count(folder) > 0;
    };
    EXPECT_EQ(decideGameFolder({c.argument, Own, Current}, holds), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, GameFolderDecision,
    testing::Values(
        // The argument wins even over folders that hold the game, and even when it does not.
        FolderCase{"ArgumentWithGame", "/games/a", {"/games/a", Own, Current}, "/games/a"},
        FolderCase{"ArgumentWithoutGame", "/games/empty", {Own, Current}, "/games/empty"},
        FolderCase{"RelativeArgument", "corvan", {}, "corvan"},
        // Portable use: the program beside the game, started from anywhere.
        FolderCase{"OwnFolderFirst", std::nullopt, {Own, Current}, Own},
        FolderCase{"OwnFolderOnly", std::nullopt, {Own}, Own},
        // Installed: started from inside the game folder.
        FolderCase{"CurrentFolder", std::nullopt, {Current}, Current},
        FolderCase{"NoFolderHoldsTheGame", std::nullopt, {"/elsewhere"}, std::nullopt}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

TEST(GameFolderDecision, NeverTakesAnUnknownPlace) {
    const auto holdsAll = [](const std::string&) { return true; };
    EXPECT_EQ(decideGameFolder({std::nullopt, "", ""}, holdsAll), std::nullopt);
}

// "Open with" on Corvan.exe passes the file: its folder is the game folder. A folder, or a name
// that is not there, is taken as it is (the start-up check then tells the player).
TEST(FolderNamedBy, IsTheFolderOfAFileAndTheArgumentOtherwise) {
    const test::TempFolder folder;
    folder.writeFile("Corvan.exe", "MZ");
    EXPECT_EQ(folderNamedBy(folder.pathOf("Corvan.exe")), folder.path());
    EXPECT_EQ(folderNamedBy(folder.path()), folder.path());
    EXPECT_EQ(folderNamedBy(folder.pathOf("missing")), folder.pathOf("missing"));
    EXPECT_EQ(folderNamedBy("Corvan.exe.not-here"), "Corvan.exe.not-here");
}

// The names the start-up check accepts, and nothing that only resembles them.
class HoldsGame : public testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(HoldsGame, KnowsTheExecutableByTheNamesTheStartUpCheckAccepts) {
    const test::TempFolder folder;
    folder.writeFile(GetParam().first, "MZ");
    EXPECT_EQ(findGameIn(folder.path(), "").has_value(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HoldsGame,
    testing::Values(std::pair{"Corvan.exe", true}, std::pair{"corvan.exe", true},
                    std::pair{"Corvan.EXE", true}, std::pair{"corvan.EXE", true},
                    std::pair{"CORVAN.EXE", false}, std::pair{"Corvan.exe.备份", false},
                    std::pair{"Corvan.ex", false}));

}  // namespace
}  // namespace corvan
