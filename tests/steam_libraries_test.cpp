/*
 * Checks how the text of libraryfolders.vdf becomes a list of Steam library paths, which Steam
 * roots are looked at under a home, and how a look through those libraries finds game folders that
 * hold Corvan.exe. The text cases are built with currentList and nestedList and passed to
 * steamLibrariesIn. The folder cases build a made-up home in a TempFolder with SteamLookTest's
 * helpers and then call lookThroughSteamLibraries on it. The expectations show that any fault in a
 * list refuses the whole list, while one unplain path drops only its own library.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/steam_libraries.hpp"
#include "temp_folder.hpp"

namespace corvan {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

void writeFileAt(const std::string& path, const std::string& bytes) {
    // Binary mode writes the bytes exactly as given, with no line-ending translation.
    std::ofstream{test::fsPath(path), std::ios::binary} << bytes;
}

// A list as Steam writes it today, one block per library with its apps.
std::string currentList(const Paths& libraries) {
    std::string list = "\"libraryfolders\"\n{\n";
    for (std::size_t index = 0; index < libraries.size(); ++index) {
        // Each library gets its index as its key, an empty label and one app, so each path sits
        // two blocks below the root.
        list += "\t\"" + std::to_string(index) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[index] +
                "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"123\"\n"
                "\t\t}\n\t}\n";
    }
    return list + "}\n";
}

// A list of one library "/a" whose block holds further blocks, `depth` blocks deep in all.
std::string nestedList(std::size_t depth) {
    // The root and the library's "0" block count as two of the depth blocks. For a depth of at
    // least 2, the loop adds depth - 2 "k" blocks. For example, nestedList(3) opens the root, "0"
    // and one "k", then closes them with three braces.
    std::string list = R"("libraryfolders" { "0" { "path" "/a" )";
    for (std::size_t level = 2; level < depth; ++level) {
        list += R"("k" { )";
    }
    return list + std::string(depth, '}');
}

struct ListCase {
    const char* name;
    std::string text;
    Paths expected;
};

class SteamLibraryList : public testing::TestWithParam<ListCase> {};

TEST_P(SteamLibraryList, NamesOnlyPlainLibrariesOfAWellFormedList) {
    // The expected list is what the whole text must yield, and it is empty when the text is
    // refused.
    EXPECT_EQ(steamLibrariesIn(GetParam().text), GetParam().expected);
}

const std::string TwoLibraries = currentList({"/home/u/.local/share/Steam", "/run/media/u/SD"});

// Older lists map numeric keys straight to paths beside other keys. Escaped quotes and backslashes
// are decoded, and paths lose doubled and trailing slashes before duplicates are counted once. The
// \n in UnplainPathsDropped is taken as an escape, since /mnt/ok still comes through, and the path
// with the line break is dropped. Every malformed text yields nothing, and bytes that are not
// UTF-8 pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, SteamLibraryList,
    testing::Values(
        ListCase{"Current", TwoLibraries, {"/home/u/.local/share/Steam", "/run/media/u/SD"}},
        ListCase{"Older",
                 "\"LibraryFolders\" { \"TimeNextStatsReport\" \"1700000000\" "
                 "\"ContentStatsID\" \"-4\" \"1\" \"/mnt/games/SteamLibrary\" }",
                 {"/mnt/games/SteamLibrary"}},
        ListCase{"Escapes",
                 R"("libraryfolders" { "0" { "path" "/mnt/a \"b\" \\c" } })",
                 {R"(/mnt/a "b" \c)"}},
        ListCase{"SlashesTidied", currentList({"/mnt//games/", "/"}), {"/mnt/games", "/"}},
        ListCase{
            "DuplicatesOnce", currentList({"/mnt/a", "/mnt/a/", "/mnt/b"}), {"/mnt/a", "/mnt/b"}},
        ListCase{"UnplainPathsDropped",
                 currentList({"/mnt/../etc", "/mnt/./a", "relative", "", R"(/mnt/new\nline)",
                              "/mnt/tab\there", "/mnt/ok"}),
                 {"/mnt/ok"}},
        ListCase{"BlockWithoutPath", R"("libraryfolders" { "0" { "label" "x" } "1" { } })", {}},
        ListCase{"Empty", "", {}}, ListCase{"Blanks", " \r\n\t", {}},
        ListCase{"CutOffInString", TwoLibraries.substr(0, 40), {}},
        ListCase{"CutOffBeforeLastBrace", TwoLibraries.substr(0, TwoLibraries.size() - 2), {}},
        ListCase{"MoreAfterTheRoot", TwoLibraries + "\"x\" \"y\"", {}},
        ListCase{"UnknownEscape", R"("libraryfolders" { "0" { "path" "/mnt/\q" } })", {}},
        ListCase{"EscapeAtTheEnd", "\"libraryfolders\" { \"0\" \"/mnt\\", {}},
        ListCase{"UnquotedToken", "libraryfolders { }", {}},
        ListCase{"Comment", "// list\n" + TwoLibraries, {}},
        ListCase{"OtherRoot", R"("config" { "0" { "path" "/mnt/a" } })", {}},
        ListCase{"RootIsAText", R"("libraryfolders" "/mnt/a")", {}},
        // Steam's list nests three blocks deep.
        ListCase{"NestedUpToTheCap", nestedList(SteamLibraryListMaxDepth), {"/a"}},
        ListCase{"NestedBeyondTheCap", nestedList(SteamLibraryListMaxDepth + 1), {}},
        ListCase{"NotUtf8",
                 "\"libraryfolders\" { \"0\" { \"path\" \"/mnt/\xff\xfe\" } }",
                 {"/mnt/\xff\xfe"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST(SteamLibraryListCaps, TakesTheFirstLibrariesUpToTheCap) {
    Paths many;
    // Eight more libraries than the cap are listed, and only the first MaxSteamLibraries come
    // back, in list order.
    for (std::size_t index = 0; index < MaxSteamLibraries + 8; ++index) {
        many.push_back("/mnt/library" + std::to_string(index));
    }
    const Paths named = steamLibrariesIn(currentList(many));
    EXPECT_EQ(named, Paths(many.begin(), many.begin() + MaxSteamLibraries));
}

TEST(SteamLibraryListCaps, AListLargerThanTheCapNamesNothing) {
    const std::string list = currentList({"/mnt/a"});
    // Padding with blanks to exactly SteamLibraryListMaxBytes is still read, so blanks after the
    // root are allowed. Adding a full cap of blanks on top makes the text list.size() bytes too
    // large, and then nothing is named.
    EXPECT_EQ(steamLibrariesIn(list + std::string(SteamLibraryListMaxBytes - list.size(), ' ')),
              Paths{"/mnt/a"});
    EXPECT_EQ(steamLibrariesIn(list + std::string(SteamLibraryListMaxBytes, ' ')), Paths{});
}

TEST(SteamLibraryListCaps, DeepNestingEndsWithoutExhaustingTheStack) {
    std::string deep = "\"libraryfolders\" ";
    // Opens 200000 blocks, far past SteamLibraryListMaxDepth, and never closes them, so the parse
    // has to stop at the cap rather than go one level deeper for each block.
    for (int level = 0; level < 200000; ++level) {
        deep += "{ \"k\" ";
    }
    EXPECT_EQ(steamLibrariesIn(deep), Paths{});
}

TEST(SteamRoots, AreTheNativeAndFlatpakPlacesUnderTheHome) {
    // The home's trailing slash is not doubled in the roots, which come in native, .steam, then
    // Flatpak order.
    EXPECT_EQ(steamRootsUnder("/home/u/"),
              (Paths{"/home/u/.local/share/Steam", "/home/u/.steam/steam",
                     "/home/u/.var/app/com.valvesoftware.Steam/.local/share/Steam"}));
    // An empty or relative home names no roots at all.
    EXPECT_EQ(steamRootsUnder(""), Paths{});
    EXPECT_EQ(steamRootsUnder("relative/home"), Paths{});
}

// A made-up home, with Steam's roots and libraries made in it as each case needs.
class SteamLookTest : public testing::Test {
  protected:
    // Joins a relative path onto the made-up home.
    std::string at(const std::string& relative) const { return home_.path() + "/" + relative; }

    // The library's games' folder, made with its parents.
    std::string makeGamesFolder(const std::string& library) const {
        const std::string games = library + "/steamapps/common";
        fs::create_directories(test::fsPath(games));
        return games;
    }
    // A game's folder in the library holding `file` (Corvan.exe by default); its path.
    std::string makeGame(const std::string& library, const std::string& name,
                         const std::string& file = "Corvan.exe") const {
        const std::string folder = makeGamesFolder(library) + "/" + name;
        fs::create_directories(test::fsPath(folder));
        // Only two bytes are written, and the look accepts such a file as the game's executable.
        writeFileAt(folder + "/" + file, "MZ");
        return folder;
    }
    void writeList(const std::string& root, const std::string& text) const {
        fs::create_directories(test::fsPath(root + "/steamapps"));
        writeFileAt(root + "/steamapps/libraryfolders.vdf", text);
    }
    // Each call looks through the home afresh, so a test can change the folders between looks.
    SteamLook look() const { return lookThroughSteamLibraries(home_.path()); }

    test::TempFolder home_;
};

class EachSteamRoot : public SteamLookTest, public testing::WithParamInterface<const char*> {};

TEST_P(EachSteamRoot, IsALibraryOfItsOwnWithOrWithoutAList) {
    const std::string root = at(GetParam());
    const std::string game = makeGame(root, "Corvan");
    // With no list present, the root itself is still searched as a library.
    EXPECT_EQ(look().gameFolders, Paths{game});
    writeList(root, currentList({root}));
    // Once the root's list names the root itself, its game is still found only once.
    EXPECT_EQ(look().gameFolders, Paths{game});
}

INSTANTIATE_TEST_SUITE_P(Roots, EachSteamRoot,
                         testing::Values(".local/share/Steam", ".steam/steam",
                                         ".var/app/com.valvesoftware.Steam/.local/share/Steam"));

TEST_F(SteamLookTest, FindsTheGamesOfEveryListedLibraryInOrder) {
    const std::string root = at(".local/share/Steam");
    const std::string second = at("second disk/SteamLibrary");
    const std::string flatpakRoot = at(".var/app/com.valvesoftware.Steam/.local/share/Steam");
    // A game folder without Corvan.exe is passed over.
    makeGame(root, "Other game", "other.exe");
    const std::string inRoot = makeGame(root, "Corvan");
    // B is made before A, yet A is found first, so games within a library are ordered by folder
    // name.
    const std::string onSecondB = makeGame(second, "Corvan B");
    const std::string onSecondA = makeGame(second, "Corvan A");
    const std::string inFlatpak = makeGame(flatpakRoot, "Corvan");
    writeList(root, currentList({root, second}));

    const SteamLook found = look();
    // The listed libraries come in list order, followed by the Flatpak root, which no list names.
    EXPECT_EQ(found.gameFolders, (Paths{inRoot, onSecondA, onSecondB, inFlatpak}));
    // firstGamesFolder is the games folder of the first library searched.
    EXPECT_EQ(found.firstGamesFolder, root + "/steamapps/common");
}

TEST_F(SteamLookTest, ALibraryReachedTwiceCountsOnce) {
    const std::string root = at(".local/share/Steam");
    const std::string game = makeGame(root, "Corvan");
    // The same root listed with and without a trailing slash, and reached again through a link at
    // .steam/steam, still counts only once.
    writeList(root, currentList({root, root + "/"}));
    fs::create_directories(test::fsPath(at(".steam")));
    fs::create_directory_symlink(test::fsPath(root), test::fsPath(at(".steam/steam")));
    EXPECT_EQ(look().gameFolders, Paths{game});
}

TEST_F(SteamLookTest, FollowsNothingHostileAndWaitsForNothing) {
    const std::string root = at(".local/share/Steam");
    const std::string elsewhere = at("elsewhere");
    const std::string elsewhereGame = makeGame(elsewhere, "Corvan");
    // A library whose games' folder is a link, one on a disk that is not mounted, one whose path
    // loops, and in the root a game's folder that is a link, and a Corvan.exe that is a folder.
    const std::string linkedLibrary = at("linked library");
    fs::create_directories(test::fsPath(linkedLibrary + "/steamapps"));
    fs::create_directory_symlink(test::fsPath(elsewhere + "/steamapps/common"),
                                 test::fsPath(linkedLibrary + "/steamapps/common"));
    // A link that points at itself, so no path through it can be resolved.
    fs::create_directory_symlink(test::fsPath(at("loop")), test::fsPath(at("loop")));
    makeGamesFolder(root);
    fs::create_directory_symlink(test::fsPath(elsewhereGame),
                                 test::fsPath(root + "/steamapps/common/Linked"));
    // This file argument makes Corvan.exe a folder holding a file named inside.
    makeGame(root, "Folder named like the game", "Corvan.exe/inside");
    // The unmounted library does not exist at all in the made-up home.
    writeList(root, currentList({linkedLibrary, at("unmounted/SD"), at("loop") + "/x"}));

    // None of these yields a game, not even the real Corvan folder reached through a link.
    EXPECT_EQ(look().gameFolders, Paths{});
}

TEST_F(SteamLookTest, AListThatIsAFifoOrALinkIsNotRead) {
    const std::string listed = at("listed");
    makeGame(listed, "Corvan");
    const std::string list = at("lists/libraryfolders.vdf");
    fs::create_directories(test::fsPath(at("lists")));
    writeFileAt(list, currentList({listed}));
    const std::string root = at(".local/share/Steam");
    fs::create_directories(test::fsPath(root + "/steamapps"));
    // Opening a FIFO for reading blocks until a writer appears, so a look that read this list
    // would hang the test.
    ASSERT_EQ(mkfifo((root + "/steamapps/libraryfolders.vdf").c_str(), 0644), 0);
    fs::create_directories(test::fsPath(at(".steam/steam/steamapps")));
    // The list at .steam/steam is a link to a real list that names a library holding a game.
    fs::create_symlink(test::fsPath(list),
                       test::fsPath(at(".steam/steam/steamapps/libraryfolders.vdf")));

    // Neither list is read, so the game in the listed library is never found.
    EXPECT_EQ(look().gameFolders, Paths{});
}

TEST_F(SteamLookTest, WithoutAGameTheChooserStartsInTheFirstLibrary) {
    const std::string second = at("second disk/SteamLibrary");
    makeGamesFolder(second);
    // The first listed library does not exist, and the native root has steamapps but no
    // steamapps/common.
    writeList(at(".local/share/Steam"), currentList({at("unmounted"), second}));
    const SteamLook found = look();
    EXPECT_EQ(found.gameFolders, Paths{});
    // The chooser therefore starts in the second library, the first whose games folder exists.
    EXPECT_EQ(found.firstGamesFolder, second + "/steamapps/common");
}

TEST_F(SteamLookTest, AHomeWithoutSteamFindsNothing) {
    const SteamLook found = look();
    EXPECT_EQ(found.gameFolders, Paths{});
    // With no games folder anywhere, firstGamesFolder is left empty.
    EXPECT_EQ(found.firstGamesFolder, std::nullopt);
}

}  // namespace
}  // namespace corvan
