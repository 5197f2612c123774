/*
 * Runs the tool under Wine on game folders holding Unix symbolic links, hard links and names that
 * Windows cannot spell, and checks that a change to zip leaves those entries exactly as they were.
 * Each case builds its entries with `make`, records them with a shell command before the tool
 * starts, changes to zip with Yes, then reads the warning that names the archives kept. Afterwards
 * the same command must print the same output, the outside folder must list the same entries and
 * each regular archive must sit under .zip with its bytes. A second test checks a dangling link on
 * the backup's name across a start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver.hpp"

// The program under Wine among what only the Unix side makes: symbolic links among the archives
// or on the names they would take, and names that Windows cannot spell.
namespace corvan::e2e {
namespace {

using testing::HasSubstr;

class UnixEntriesTest : public DesktopTest {
  protected:
    void SetUp() override {
        // The skip comes before DesktopTest::SetUp, so off Wine no desktop set-up runs at all.
        if (!test::runsUnderWine()) {
            GTEST_SKIP() << "only Wine shows Unix links and names";
        }
        DesktopTest::SetUp();
    }

    test::TempFolder folder_;
    // Link targets outside the game folder live here; its entry list is compared before and after
    // the change.
    test::TempFolder outside_{"mods"};
};

struct UnixEntryCase {
    const char* name;
    std::function<void(const test::TempFolder& game, const test::TempFolder& outside)> make;
    // Shell command whose output shows the entries that must stay exactly as they are.
    const char* snapshot;
    // The total the warning names after "共", while `kept` holds each name it must list, each after
    // a line break.
    std::size_t archives;
    std::vector<std::string> kept;
    // Regular archives that are renamed to ".zip" meanwhile: the stem and its bytes.
    std::vector<std::pair<std::string, std::string>> renamed;
};

class AppUnixEntries : public UnixEntriesTest, public testing::WithParamInterface<UnixEntryCase> {};

TEST_P(AppUnixEntries, AreKeptToldAndNeverMovedOrReplaced) {
    const UnixEntryCase& entries = GetParam();
    const std::string toolPath = makeGameFolder(folder_, {.backup = true});
    for (const auto& [stem, content] : entries.renamed) {
        folder_.writeFile(stem + ".pak", content);
    }
    entries.make(folder_, outside_);
    // Taken after `make` and before the tool starts, so a rename, a replacement or a new inode,
    // size or link target of these entries shows as a different output afterwards.
    const std::string before = folder_.runUnixShell(entries.snapshot);
    const std::vector<std::string> outsideBefore = outside_.entries();
    RunningTool tool{toolPath};
    HWND mainWindow = waitForMainWindow(tool);
    ASSERT_NE(mainWindow, nullptr);

    ASSERT_TRUE(changeWithYes(tool, mainWindow, "zip", "pak"));
    HWND warning = waitForMessageBox(tool);
    ASSERT_NE(warning, nullptr);
    const std::string text = readMessageBox(warning).text;
    // For LinkToAModOutside, a.pak is renamed and the link b.pak is kept, so the text must hold
    // "有1个资源包（共2个）没有改成zip：".
    EXPECT_THAT(text, HasSubstr("有" + std::to_string(entries.kept.size()) + "个资源包（共" +
                                std::to_string(entries.archives) + "个）没有改成zip："));
    for (const std::string& name : entries.kept) {
        EXPECT_THAT(text, HasSubstr("\r\n" + name + "："));
    }
    answer(warning, IDOK);
    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));

    // Compares the same command's output, byte for byte, with the one taken before the tool ran.
    EXPECT_EQ(folder_.runUnixShell(entries.snapshot), before);
    EXPECT_EQ(outside_.entries(), outsideBefore);
    // Archives were kept, so the change is not complete: its record stays for the next start.
    EXPECT_TRUE(folder_.exists(RecordName));
    for (const auto& [stem, content] : entries.renamed) {
        EXPECT_EQ(folder_.readFile(stem + ".zip"), content) << stem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AppUnixEntries,
    testing::Values(
        // A mod manager's link to its own copy of a mod.
        UnixEntryCase{"LinkToAModOutside",
                      [](const test::TempFolder& game, const test::TempFolder& outside) {
                          outside.writeFile("b.pak", "mod");
                          game.makeSymlink("b.pak", outside.pathOf("b.pak"));
                      },
                      "stat -c '%N %i %s' b.pak; cat b.pak",
                      2,
                      {"b.pak"},
                      {{"a", "archive"}}},
        UnixEntryCase{"DanglingLinkOnTheNewName",
                      [](const test::TempFolder& game, const test::TempFolder& outside) {
                          game.writeFile("data.pak", "data");
                          game.makeSymlink("data.zip", outside.pathOf("gone.zip"));
                      },
                      "stat -c '%N %i %s' data.pak data.zip; cat data.pak",
                      2,
                      {"data.pak"},
                      {{"other", "other"}}},
        UnixEntryCase{"NewNameLinksToTheArchive",
                      [](const test::TempFolder& game, const test::TempFolder&) {
                          game.writeFile("sound.pak", "sound");
                          // The new name already points at the archive itself, so renaming onto it
                          // would reach the same file.
                          game.makeSymlink("sound.zip", game.pathOf("sound.pak"));
                      },
                      "stat -c '%N %i %s' sound.pak sound.zip; cat sound.pak",
                      1,
                      {"sound.pak"},
                      {}},
        UnixEntryCase{"NewNameIsAHardLinkToTheArchive",
                      [](const test::TempFolder& game, const test::TempFolder&) {
                          game.writeFile("sound.pak", "sound");
                          // The %h in this case's snapshot shows the link count of 2 staying as it
                          // was.
                          game.makeHardLink("sound.zip", "sound.pak");
                      },
                      "stat -c '%N %i %s %h' sound.pak sound.zip; cat sound.pak",
                      1,
                      {"sound.pak"},
                      {}},
        UnixEntryCase{"NamesWindowsCannotSpell",
                      [](const test::TempFolder& game, const test::TempFolder&) {
                          // od -c prints the names' raw bytes, and ls -I leaves Corvan.exe.改名中 out
                          // of both outputs.
                          game.runUnixShell("touch '*.pak' 'a?.pak' 'b\\c.pak' con.pak");
                      },
                      "ls -A -I Corvan.exe.改名中 | od -c",
                      4,
                      {"*.pak", "a?.pak", "b\\c.pak", "con.pak"},
                      {}},
        // Wine shows both names as U+FFFD.pak.
        UnixEntryCase{"NamesNotValidUtf8",
                      [](const test::TempFolder& game, const test::TempFolder&) {
                          // Both names appear in the warning as the same shown name, so the two
                          // kept entries are alike.
                          game.runUnixShell("printf '\\376.pak\\0\\377.pak\\0' | xargs -0 touch");
                      },
                      "ls -A -I Corvan.exe.改名中 | od -c",
                      2,
                      {"\xEF\xBF\xBD.pak", "\xEF\xBF\xBD.pak"},
                      {}}),
    [](const auto& info) { return std::string{info.param.name}; });

// A dangling link under the backup's name is a backup that cannot be read, not a free name.
TEST_F(UnixEntriesTest, DanglingLinkOnTheBackupNameIsNeitherOfferedNorReplaced) {
    const std::string toolPath = makeGameFolder(folder_, {});
    // The link points at a name never created in the outside folder.
    folder_.makeSymlink(BackupName, outside_.pathOf("gone"));
    const std::string snapshot = "stat -c '%N %i' Corvan.exe.备份";
    const std::string before = folder_.runUnixShell(snapshot);
    RunningTool tool{toolPath};

    ASSERT_NE(waitForMainWindow(tool), nullptr);
    // Only the start is driven, with no prompt answered; %N and %i show that the link's target and
    // inode stayed.
    EXPECT_EQ(folder_.runUnixShell(snapshot), before);
}

}  // namespace
}  // namespace corvan::e2e
