#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "child_process.hpp"
#include "fakes.hpp"
#include "patcher/change_record.hpp"
#include "patcher/messages.hpp"
#include "patcher/patcher.hpp"
#include "patcher/suffix_field.hpp"
#include "temp_folder.hpp"

#ifdef _WIN32
#include <windows.h>

#include "unix_mapping.hpp"
#else
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "holding_process.hpp"
#endif

namespace corvan {
namespace {

using namespace std::string_literals;
using test::contentsOf;
using test::entriesOf;
using test::executableBytes;
using test::No;
using test::ScriptedPrompts;
using test::ShownPrompt;
using test::TempFolder;
using test::Yes;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Optional;
using testing::UnorderedElementsAre;

constexpr auto Question = PromptKind::Question;
constexpr auto Warning = PromptKind::Warning;
const std::string BackupName = "Corvan.exe.备份";
const std::string BackupQuestion = "本文件将修改Corvan.exe文件，是否备份？";

void removeEntry(const TempFolder& folder, std::string_view name) {
    std::filesystem::remove(test::fsPath(folder.pathOf(name)));
}

// A game folder with the tool in it, and the patcher working on it.
class PatcherTest : public testing::Test {
  protected:
    void SetUp() override { folder.writeFile("CorvanSuffix.exe", "tool"); }

    void writeTarget(std::string_view field, std::string_view name = "Corvan.exe") {
        folder.writeFile(name, executableBytes(field));
    }
    std::string fieldBytes() const {
        return folder.readFile("Corvan.exe").substr(SuffixOffset, SuffixFieldWidth);
    }
    ChangeResult changeTo(const std::string& suffix, std::initializer_list<bool> answers) {
        prompts.script(answers);
        return patcher.applySuffixChange(suffix);
    }

    TempFolder folder;
    ScriptedPrompts prompts;
    SuffixPatcher patcher{FoundTarget{{folder.path(), "CorvanSuffix.exe"}, "Corvan.exe"}, prompts};
};

// --- Refresh and the archive listing ---------------------------------------------------------

class ListingTest : public PatcherTest {
  protected:
    void SetUp() override {
        PatcherTest::SetUp();
        folder.writeFile(BackupName, "backup");
        for (const char* name :
             {"a.pak", "B.PAK", "中文存档.pak", ".hidden.pak", "[1].pak", ".pak", "x.zi", "pak",
              "readme", "x.apak", "archive.pakx", "a.pak.txt", "data-win64.zip",
              "CorvanSuffix-9.8.7-win64.zip", "corvansuffix-9.8.7-win64 (1).ZIP"}) {
            folder.writeFile(name, name);
        }
        folder.markHidden(".hidden.pak");
        folder.makeDirectory("dir.pak");
    }
};

struct RefreshCase {
    const char* name;
    std::string field;
    std::string shown;
    std::vector<std::string> archives;
};

class RefreshFromField : public ListingTest, public testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshFromField, ShowsTheStoredSuffixAndListsWhatCarriesIt) {
    const RefreshCase& row = GetParam();
    writeTarget(row.field);

    const std::string shown = patcher.suffixBoxText();

    EXPECT_EQ(shown, row.shown);
    EXPECT_EQ(patcher.listArchives(shown), row.archives);
    EXPECT_THAT(prompts.shown, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RefreshFromField,
    testing::Values(
        // Case ignored, hidden files and Chinese names in, directories and look-alikes out.
        RefreshCase{"Pak",
                    "pak\0"s,
                    "pak",
                    {".hidden.pak", ".pak", "B.PAK", "[1].pak", "a.pak", "中文存档.pak"}},
        // The tool's own download beside the game is no archive of the game's.
        RefreshCase{"ZipButNotTheToolsDownload", "zip\0"s, "zip", {"data-win64.zip"}},
        RefreshCase{"NothingCarriesIt", "7z\0"s, "7z", {}},
        RefreshCase{"ShorterSuffix", "zi\0"s, "zi", {"x.zi"}},
        // An empty field must not list the names without a dot.
        RefreshCase{"EmptyField", "\0ak"s, "", {}},
        // A field that holds no valid suffix is shown but matches nothing, not even literally.
        RefreshCase{"Wildcard", "*\0"s, "*", {}},
        RefreshCase{"DoubleByteText", "\xD6\xD0\0"s, "\uFFFD\uFFFD", {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ListingTest, GivesTheSameListTwiceAndFollowsTheFolder) {
    const auto first = patcher.listArchives("pak");
    EXPECT_EQ(patcher.listArchives("pak"), first);

    folder.writeFile("new.pak", "n");
    removeEntry(folder, "a.pak");
    EXPECT_THAT(patcher.listArchives("pak"),
                ElementsAre(".hidden.pak", ".pak", "B.PAK", "[1].pak", "new.pak", "中文存档.pak"));
}

// The running game shares its executable for reading, and read-only files can be read: the box
// shows the stored suffix in both cases.
TEST_F(PatcherTest, ReadOnlyTargetStillShowsItsSuffix) {
    writeTarget("pak\0"s);
    folder.makeReadOnly("Corvan.exe");
    EXPECT_EQ(patcher.suffixBoxText(), "pak");
}

// --- Suffix change -----------------------------------------------------------------------------

class ChangeTest : public PatcherTest {
  protected:
    void SetUp() override {
        PatcherTest::SetUp();
        writeTarget("pak\0"s);
        for (const char* name : {"a.pak", "B.PAK", "中文存档.pak", "old.lzma", "readme"}) {
            folder.writeFile(name, name);
        }
    }
};

TEST_F(ChangeTest, YesWritesTheFieldAsksOnceAndRenamesEveryArchive) {
    const std::string before = folder.readFile("Corvan.exe");

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{
                    Question, "修改成功！文件后缀已修改为：zip\r\n是否把pak文件修改为zip格式？"}));
    std::string expected = before;
    expected.replace(SuffixOffset, SuffixFieldWidth, "zip\0"s);
    EXPECT_EQ(folder.readFile("Corvan.exe"), expected);
    EXPECT_THAT(folder.entries(), ElementsAre("B.zip", "Corvan.exe", "CorvanSuffix.exe", "a.zip",
                                              "old.lzma", "readme", "中文存档.zip"));
    EXPECT_EQ(folder.readFile("中文存档.zip"), "中文存档.pak");
    EXPECT_EQ(result.status, ChangeStatus::Written);
    EXPECT_EQ(result.oldSuffix, "pak");
    EXPECT_TRUE(result.renamesAccepted);
    EXPECT_THAT(result.renamed, UnorderedElementsAre("B.PAK", "a.pak", "中文存档.pak"));
    EXPECT_THAT(result.kept, IsEmpty());
    EXPECT_EQ(result.suffixText, "zip");
    EXPECT_EQ(prompts.progress.back(), std::make_pair(std::size_t{3}, std::size_t{3}));
}

// The front end gets a turn while a large folder is listed, for the files that carry a new suffix
// other than pak or zip already and then for the archives, before they are counted, and then at
// every rename.
TEST_F(ChangeTest, ReportsProgressWhileListingALargeFolderAndWhileRenaming) {
    for (int i = 0; i < 2100; ++i) {
        folder.writeFile("other" + std::to_string(i) + ".txt", "x");
    }

    changeTo("7z", {Yes});

    using Step = std::pair<std::size_t, std::size_t>;
    EXPECT_THAT(prompts.progress, ElementsAre(Step{0, 0}, Step{0, 0}, Step{0, 0}, Step{0, 0},
                                              Step{0, 3}, Step{1, 3}, Step{2, 3}, Step{3, 3}));
}

TEST_F(ChangeTest, NoWritesTheFieldButRenamesNothing) {
    const ChangeResult result = changeTo("zip", {No});

    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(fieldBytes(), "zip\0"s);
    EXPECT_THAT(folder.entries(), ElementsAre("B.PAK", "Corvan.exe", "CorvanSuffix.exe", "a.pak",
                                              "old.lzma", "readme", "中文存档.pak"));
    EXPECT_FALSE(result.renamesAccepted);
    EXPECT_THAT(result.renamed, IsEmpty());
    EXPECT_EQ(result.suffixText, "zip");
}

TEST_F(ChangeTest, ShorterSuffixRenamesToIt) {
    const ChangeResult result = changeTo("7z", {Yes});

    EXPECT_EQ(fieldBytes(), "7z\0\0"s);
    EXPECT_EQ(result.suffixText, "7z");
    EXPECT_THAT(patcher.listArchives("7z"), ElementsAre("B.7z", "a.7z", "中文存档.7z"));
}

TEST_F(ChangeTest, AnArchiveWhoseNewNameIsTakenKeepsItsNameAndDataAndIsReported) {
    folder.writeFile("a.zip", "other");

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_EQ(folder.readFile("a.pak"), "a.pak");
    EXPECT_EQ(folder.readFile("a.zip"), "other");
    EXPECT_THAT(result.kept, ElementsAre(KeptArchive{"a.pak", RenameProblem::NameTaken}));
    EXPECT_THAT(result.renamed, UnorderedElementsAre("B.PAK", "中文存档.pak"));
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1],
              (ShownPrompt{Warning,
                           "有1个资源包（共3个）没有改成zip：\r\na.pak：已有同名文件（a.zip）\r\n"
                           "这些文件保留原名，没有文件丢失。"}));
}

// The archives are renamed in the folder's own order, and the kept ones are told by name: seven
// whose new names are taken, made in reverse order of their names.
TEST_F(ChangeTest, KeptArchivesAreToldInTheOrderOfTheirNames) {
    std::vector<KeptArchive> expected;
    for (const char* stem : {"k7", "k6", "k5", "k4", "k3", "k2", "k1"}) {
        folder.writeFile(stem + ".pak"s, "archive");
        folder.writeFile(stem + ".zip"s, "other");
        expected.insert(expected.begin(), {stem + ".pak"s, RenameProblem::NameTaken});
    }

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_EQ(result.kept, expected);
    EXPECT_THAT(result.renamed, UnorderedElementsAre("B.PAK", "a.pak", "中文存档.pak"));
}

// With no change to it unfinished, the suffix the field holds needs no change: the player is
// told so, and no file is written or renamed.
TEST_F(ChangeTest, TheSameSuffixAgainSaysNothingNeedsChanging) {
    const auto before = folder.entries();

    const ChangeResult result = changeTo("pak", {Yes});

    EXPECT_EQ(result.status, ChangeStatus::AlreadyHeld);
    EXPECT_THAT(
        prompts.shown,
        ElementsAre(ShownPrompt{PromptKind::Notice, "Corvan.exe记着的后缀已经是pak，不用修改。"}));
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(fieldBytes(), "pak\0"s);
    EXPECT_THAT(result.renamed, IsEmpty());
    EXPECT_THAT(result.kept, IsEmpty());
}

// Another letter case is another suffix: every archive is renamed to it, and only those that
// did not carry it already count as renamed.
TEST_F(ChangeTest, ALetterCaseChangeRenamesAndCountsOnlyWhatItRenamed) {
    const ChangeResult result = changeTo("PAK", {Yes});

    EXPECT_EQ(prompts.shown.at(0).text,
              "修改成功！文件后缀已修改为：PAK\r\n是否把pak文件修改为PAK格式？");
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_THAT(folder.entries(), ElementsAre("B.PAK", "Corvan.exe", "CorvanSuffix.exe", "a.PAK",
                                              "old.lzma", "readme", "中文存档.PAK"));
    EXPECT_EQ(folder.readFile("a.PAK"), "a.pak");
    EXPECT_EQ(fieldBytes(), "PAK\0"s);
    EXPECT_THAT(result.renamed, UnorderedElementsAre("a.pak", "中文存档.pak"));
    EXPECT_THAT(result.kept, IsEmpty());
}

// What the player is told when the field is not written, by reason.
const std::string InvalidSuffixWarning =
    "后缀必须是1到3个英文字母或数字，例如pak或zip。\r\n没有做任何修改。";
const std::string UnknownBuildWarning =
    "这个Corvan.exe不是本工具认识的构建，没有做任何修改。\r\n本工具不会修改这个文件。";
const std::string ProgramSuffixWarning =
    "不能改成这个后缀：exe、dll等是Windows程序文件的后缀，改名时会把游戏的程序文件一起改掉。"
    "\r\n没有做任何修改。";

struct RefusedCase {
    const char* name;
    std::string typed;
    std::string field;
    ChangeStatus status;
    std::string warning;
    std::string shown;  // what the box shows afterwards
};

class RefusedChange : public ChangeTest, public testing::WithParamInterface<RefusedCase> {};

// Nothing is written or renamed; one warning says why, and the box shows the stored text again.
TEST_P(RefusedChange, WarnsOnceAndChangesNothing) {
    const RefusedCase& row = GetParam();
    writeTarget(row.field);
    const std::string before = folder.readFile("Corvan.exe");
    const auto entries = folder.entries();

    const ChangeResult result = changeTo(row.typed, {});

    EXPECT_EQ(result.status, row.status);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Warning, row.warning}));
    EXPECT_EQ(folder.readFile("Corvan.exe"), before);
    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(result.suffixText, row.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedChange,
    testing::Values(RefusedCase{"Empty", "", "pak\0"s, ChangeStatus::InvalidSuffix,
                                InvalidSuffixWarning, "pak"},
                    RefusedCase{"FourLetters", "zipx", "pak\0"s, ChangeStatus::InvalidSuffix,
                                InvalidSuffixWarning, "pak"},
                    RefusedCase{"Wildcard", "z*p", "pak\0"s, ChangeStatus::InvalidSuffix,
                                InvalidSuffixWarning, "pak"},
                    RefusedCase{"Chinese", "中", "pak\0"s, ChangeStatus::InvalidSuffix,
                                InvalidSuffixWarning, "pak"},
                    RefusedCase{"FieldWithoutZeroByte", "zip", "pakX", ChangeStatus::UnknownBuild,
                                UnknownBuildWarning, "pak"},
                    RefusedCase{"LongTextInField", "zip", "abcdefgh", ChangeStatus::UnknownBuild,
                                UnknownBuildWarning, "abc"},
                    RefusedCase{"HighByteInField", "zip", "p\x80\0\0"s, ChangeStatus::UnknownBuild,
                                UnknownBuildWarning, "p"},
                    RefusedCase{"EmptyField", "zip", "\0\0\0\0"s, ChangeStatus::UnknownBuild,
                                UnknownBuildWarning, ""},
                    RefusedCase{"ProgramFilesDll", "dll", "pak\0"s, ChangeStatus::ProgramSuffix,
                                ProgramSuffixWarning, "pak"},
                    RefusedCase{"ProgramFilesExe", "EXE", "pak\0"s, ChangeStatus::ProgramSuffix,
                                ProgramSuffixWarning, "pak"},
                    RefusedCase{"ProgramFilesBat", "Bat", "pak\0"s, ChangeStatus::ProgramSuffix,
                                ProgramSuffixWarning, "pak"},
                    RefusedCase{"ProgramFilesMsi", "msi", "pak\0"s, ChangeStatus::ProgramSuffix,
                                ProgramSuffixWarning, "pak"},
                    RefusedCase{"ProgramSuffixAgain", "dll", "dll\0"s, ChangeStatus::ProgramSuffix,
                                ProgramSuffixWarning, "dll"}),
    [](const auto& info) { return info.param.name; });

struct UnwritableCase {
    const char* name;
    void (*make)(const TempFolder& folder);
    ChangeStatus status;
    const char* warning;
};

class UnwritableTarget : public ChangeTest, public testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableTarget, IsNotWrittenAndThePlayerIsToldWhy) {
    GetParam().make(folder);
    const auto entries = folder.entries();

    const ChangeResult result = changeTo("zip", {});

    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Warning, GetParam().warning}));
    EXPECT_EQ(folder.entries(), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableTarget,
    testing::Values(UnwritableCase{"ReadOnly",
                                   [](const TempFolder& f) { f.makeReadOnly("Corvan.exe"); },
                                   ChangeStatus::TargetRefused,
                                   "Corvan.exe是只读文件，没有做任何修改。\r\n"
                                   "请在它的属性里取消“只读”，再点“确定修改”。"},
                    UnwritableCase{"Missing",
                                   [](const TempFolder& f) { removeEntry(f, "Corvan.exe"); },
                                   ChangeStatus::TargetRefused,
                                   "找不到Corvan.exe，没有做任何修改。\r\n"
                                   "请确认它仍在游戏文件夹里。"},
                    UnwritableCase{"Directory",
                                   [](const TempFolder& f) {
                                       removeEntry(f, "Corvan.exe");
                                       f.makeDirectory("Corvan.exe");
                                   },
                                   ChangeStatus::TargetRefused,
                                   "Corvan.exe不是普通文件（例如是文件夹），没有做任何修改。"}),
    [](const auto& info) { return info.param.name; });

// A denied write names the remedy of the player's system: on Windows, where the tool runs with
// the user's own rights, starting it as administrator (a game under Program Files); on Linux the
// file's permissions.
struct DeniedWriteCase {
    const char* name;
    WriteRightsRemedy remedy;
    const char* changeWarning;
    const char* restoreWarning;
};

class DeniedWrite : public testing::TestWithParam<DeniedWriteCase> {};

TEST_P(DeniedWrite, NamesTheRemedyOfThePlayersSystem) {
    ChangeResult deniedChange;
    deniedChange.status = ChangeStatus::TargetRefused;
    deniedChange.targetProblem = TargetProblem::Denied;
    EXPECT_EQ(changeRefusedText(deniedChange, GetParam().remedy), GetParam().changeWarning);
    RestoreResult denied;
    denied.status = RestoreStatus::TargetRefused;
    denied.targetProblem = TargetProblem::Denied;
    EXPECT_EQ(restoreRefusedText(denied, GetParam().remedy), GetParam().restoreWarning);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, DeniedWrite,
    testing::Values(
        DeniedWriteCase{"Windows", WriteRightsRemedy::RunAsAdministrator,
                        "没有修改Corvan.exe的权限，没有做任何修改。\r\n"
                        "请关闭本工具，右键点击它，选择“以管理员身份运行”，再点“确定修改”。",
                        "没有修改Corvan.exe的权限，没有恢复。\r\n"
                        "请关闭本工具，右键点击它，选择“以管理员身份运行”，再从备份恢复。"},
        DeniedWriteCase{"Linux", WriteRightsRemedy::CheckPermissions,
                        "没有修改Corvan.exe的权限，没有做任何修改。\r\n"
                        "请检查它的权限，再点“确定修改”。",
                        "没有修改Corvan.exe的权限，没有恢复。\r\n请检查它的权限，再从备份恢复。"}),
    [](const auto& info) { return info.param.name; });

// A field that holds the suffix of program files is written away from, and no program file is
// renamed: not the target, the backup or the tool, nor any other.
TEST_F(PatcherTest, TheExeSuffixNeverReachesTheTargetTheBackupOrTheTool) {
    writeTarget("exe\0"s);
    folder.writeFile(BackupName, "backup");
    folder.writeFile("other.exe", "other");
    EXPECT_THAT(patcher.listArchives("exe"), ElementsAre("other.exe"));

    changeTo("zip", {});

    EXPECT_THAT(folder.entries(),
                ElementsAre("Corvan.exe", BackupName, "CorvanSuffix.exe", "other.exe"));
    EXPECT_EQ(fieldBytes(), "zip\0"s);
    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{PromptKind::Notice,
                                        "修改成功！文件后缀已修改为：zip\r\n原来的后缀exe是Windows"
                                        "程序文件的后缀，为免把游戏的程序文件改名，没有给任何文件"
                                        "改名。"}));
}

// --- The folder changes between the refresh and the click, or during the renames -------------

struct FolderChangeCase {
    const char* name;
    // Changes the folder after the window was filled and before the click.
    void (*change)(const TempFolder& folder);
    std::vector<std::string> entriesAfter;
    std::vector<std::string> renamed;
};

class FolderChangedBeforeTheClick : public ChangeTest,
                                    public testing::WithParamInterface<FolderChangeCase> {};

TEST_P(FolderChangedBeforeTheClick, TheChangeWorksFromTheFolderAsItIsNow) {
    ASSERT_EQ(patcher.suffixBoxText(), "pak");
    GetParam().change(folder);

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_EQ(result.status, ChangeStatus::Written);
    EXPECT_EQ(result.oldSuffix, "pak");
    EXPECT_THAT(result.renamed, testing::UnorderedElementsAreArray(GetParam().renamed));
    EXPECT_THAT(result.kept, IsEmpty());
    EXPECT_EQ(folder.entries(), GetParam().entriesAfter);
    EXPECT_EQ(fieldBytes(), "zip\0"s);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FolderChangedBeforeTheClick,
    testing::Values(FolderChangeCase{"DirectorySwappedIn",
                                     [](const TempFolder& f) {
                                         removeEntry(f, "a.pak");
                                         f.makeDirectory("a.pak");
                                     },
                                     {"B.zip", "Corvan.exe", "CorvanSuffix.exe", "a.pak",
                                      "old.lzma", "readme", "中文存档.zip"},
                                     {"B.PAK", "中文存档.pak"}},
                    FolderChangeCase{"ArchiveAdded",
                                     [](const TempFolder& f) { f.writeFile("new.pak", "n"); },
                                     {"B.zip", "Corvan.exe", "CorvanSuffix.exe", "a.zip", "new.zip",
                                      "old.lzma", "readme", "中文存档.zip"},
                                     {"B.PAK", "a.pak", "new.pak", "中文存档.pak"}},
                    FolderChangeCase{"ArchiveRemoved",
                                     [](const TempFolder& f) { removeEntry(f, "B.PAK"); },
                                     {"Corvan.exe", "CorvanSuffix.exe", "a.zip", "old.lzma",
                                      "readme", "中文存档.zip"},
                                     {"a.pak", "中文存档.pak"}},
                    // The window showed nothing; the field, read at the click, says pak.
                    FolderChangeCase{"TargetWasUnreadableAtTheRefresh",
                                     [](const TempFolder&) {},
                                     {"B.zip", "Corvan.exe", "CorvanSuffix.exe", "a.zip",
                                      "old.lzma", "readme", "中文存档.zip"},
                                     {"B.PAK", "a.pak", "中文存档.pak"}}),
    [](const auto& info) { return info.param.name; });

// The target could not be read when the window was filled, and the field was changed outside the
// tool since: the old suffix is what the field holds at the click, not what the window showed.
TEST_F(ChangeTest, TheOldSuffixIsReadAtTheClick) {
    folder.makeReadOnly("Corvan.exe");
    ASSERT_EQ(patcher.suffixBoxText(), "pak");
    std::filesystem::permissions(test::fsPath(folder.pathOf("Corvan.exe")),
                                 std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    writeTarget("zip\0"s);
    folder.writeFile("old.zip", "old");

    const ChangeResult result = changeTo("7z", {Yes});

    EXPECT_EQ(result.oldSuffix, "zip");
    EXPECT_EQ(prompts.shown.at(0).text,
              "修改成功！文件后缀已修改为：7z\r\n是否把zip文件修改为7z格式？");
    EXPECT_THAT(result.renamed, UnorderedElementsAre("old.zip"));
    EXPECT_TRUE(folder.exists("old.7z"));
}

// Right before each rename the entry is checked again: what is no regular file any more is left
// alone and reported.
TEST_F(ChangeTest, AnArchiveReplacedDuringTheRenamesIsLeftAlone) {
    // Right before the first rename, after the listing: the archives go in the folder's own order.
    prompts.onProgress = [this](std::size_t done) {
        if (done == 0) {
            removeEntry(folder, "a.pak");
            folder.makeDirectory("a.pak");
            folder.writeFile("a.pak/inside", "kept");
        }
    };

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_THAT(result.renamed, UnorderedElementsAre("B.PAK", "中文存档.pak"));
    EXPECT_THAT(result.kept, ElementsAre(KeptArchive{"a.pak", RenameProblem::NoLongerAnArchive}));
    EXPECT_EQ(folder.readFile("a.pak/inside"), "kept");
    EXPECT_FALSE(folder.exists("a.zip"));
}

// A field that holds a program files' suffix is shown and can be changed away from.
TEST_F(ChangeTest, AProgramFilesSuffixInTheFieldCanBeChangedAway) {
    writeTarget("dll\0"s);
    EXPECT_EQ(patcher.suffixBoxText(), "dll");

    // The archives carry pak already: the player is asked first.
    const ChangeResult result = changeTo("pak", {Yes});

    EXPECT_EQ(result.status, ChangeStatus::Written);
    EXPECT_EQ(fieldBytes(), "pak\0"s);
}

#ifndef _WIN32
// Links deployed by a mod manager are archives: each is renamed as a link, and what it points
// to, inside the folder or outside, keeps its name and bytes.
TEST_F(ChangeTest, LinkedArchivesAreRenamedAsLinks) {
    TempFolder mods{"mods"};
    mods.writeFile("b.pak", "mod");
    folder.writeFile("real.dat", "real");
    folder.makeSymlink("outside.pak", mods.pathOf("b.pak"));
    folder.makeSymlink("inside.pak", folder.pathOf("real.dat"));
    folder.makeSymlink("dangling.pak", mods.pathOf("gone.pak"));

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_THAT(result.kept, IsEmpty());
    EXPECT_THAT(result.renamed, UnorderedElementsAre("B.PAK", "a.pak", "dangling.pak", "inside.pak",
                                                     "outside.pak", "中文存档.pak"));
    for (const char* name : {"outside.zip", "inside.zip", "dangling.zip"}) {
        EXPECT_EQ(entryKind(folder.pathOf(name)), EntryKind::Link) << name;
    }
    EXPECT_EQ(std::filesystem::read_symlink(test::fsPath(folder.pathOf("outside.zip"))),
              mods.pathOf("b.pak"));
    EXPECT_EQ(folder.readFile("outside.zip"), "mod");
    EXPECT_EQ(folder.readFile("real.dat"), "real");
    EXPECT_THAT(mods.entries(), ElementsAre("b.pak"));
}
#endif

TEST(KeptArchivesText, NamesTheFirstFiveAndCountsAll) {
    ChangeResult result;
    result.oldSuffix = "pak";
    result.renamed = {"x.pak", "y.pak"};
    for (const char* name : {"1.pak", "2.pak", "3.pak", "4.pak", "5.pak", "6.pak"}) {
        result.kept.push_back({name, RenameProblem::InUse});
    }
    result.kept[1].problem = RenameProblem::Other;
    result.kept[2].problem = RenameProblem::NoLongerAnArchive;

    EXPECT_EQ(keptArchivesText(result, "zip"),
              "有6个资源包（共8个）没有改成zip：\r\n"
              "1.pak：正被其他程序占用\r\n"
              "2.pak：系统拒绝改名\r\n"
              "3.pak：已被移走或替换\r\n"
              "4.pak：正被其他程序占用\r\n"
              "5.pak：正被其他程序占用\r\n"
              "……\r\n"
              "这些文件保留原名，没有文件丢失。");
}

// Each reason points the player at its own cause.
struct KeptReasonCase {
    const char* name;
    RenameProblem problem;
    std::string line;  // the archive's line in the warning
};

class KeptArchiveReason : public testing::TestWithParam<KeptReasonCase> {};

TEST_P(KeptArchiveReason, HasItsOwnWords) {
    ChangeResult result;
    result.oldSuffix = "pak";
    result.kept = {{"a.pak", GetParam().problem}};
    EXPECT_EQ(keptArchivesText(result, "zip"), "有1个资源包（共1个）没有改成zip：\r\n" +
                                                   GetParam().line +
                                                   "\r\n这些文件保留原名，没有文件丢失。");
}

INSTANTIATE_TEST_SUITE_P(
    Problems, KeptArchiveReason,
    testing::Values(
        KeptReasonCase{"NameTaken", RenameProblem::NameTaken, "a.pak：已有同名文件（a.zip）"},
        KeptReasonCase{"InUse", RenameProblem::InUse, "a.pak：正被其他程序占用"},
        KeptReasonCase{"NoLongerAnArchive", RenameProblem::NoLongerAnArchive,
                       "a.pak：已被移走或替换"},
        KeptReasonCase{"NoSpace", RenameProblem::NoSpace, "a.pak：磁盘已满"},
        KeptReasonCase{"DiskReadOnly", RenameProblem::DiskReadOnly, "a.pak：磁盘或文件夹不能写入"},
        KeptReasonCase{"Denied", RenameProblem::Denied, "a.pak：没有改名的权限"},
        KeptReasonCase{"UnusableName", RenameProblem::UnusableName,
                       "a.pak：系统无法处理这个文件名"},
        KeptReasonCase{"LinkNotRenamable", RenameProblem::LinkNotRenamable,
                       "a.pak：是链接，无法只改链接本身的名字"},
        KeptReasonCase{"Other", RenameProblem::Other, "a.pak：系统拒绝改名"}),
    [](const auto& info) { return info.param.name; });

// --- Start-up check ----------------------------------------------------------------------------

TEST_F(PatcherTest, MissingTargetIsNotFound) {
    folder.writeFile("a.pak", "a");

    EXPECT_FALSE(findTarget({folder.path(), "CorvanSuffix.exe"}));
    EXPECT_THAT(folder.entries(), ElementsAre("CorvanSuffix.exe", "a.pak"));
}

// A game folder without a path is never looked for at the root.
TEST(FindTarget, NeedsTheFolder) {
    EXPECT_FALSE(findTarget({"", "CorvanSuffix.exe"}));
}

// Every casing is found, and the backup and the refresh use the name that was found.
class TargetCasing : public PatcherTest, public testing::WithParamInterface<std::string> {};

TEST_P(TargetCasing, IsFoundBackedUpAndRead) {
    writeTarget("pak\0"s, GetParam());
    folder.writeFile("a.pak", "a");
    prompts.script({Yes});
    const std::optional<FoundTarget> target = findTarget({folder.path(), "CorvanSuffix.exe"});
    ASSERT_TRUE(target);
    SuffixPatcher found{*target, prompts};

    const BackupOutcome result = found.offerBackup();

    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, BackupQuestion},
                                           ShownPrompt{PromptKind::Notice, "备份成功！"}));
    EXPECT_EQ(result.backup, BackupResult::Made);
    EXPECT_EQ(folder.readFile(BackupName), folder.readFile(GetParam()));
    EXPECT_EQ(found.suffixBoxText(), "pak");
    EXPECT_THAT(found.listArchives("pak"), ElementsAre("a.pak"));
}

INSTANTIATE_TEST_SUITE_P(Casings, TargetCasing,
                         testing::Values("Corvan.exe", "corvan.exe", "Corvan.EXE", "corvan.EXE"));

TEST_F(PatcherTest, BackupDeclinedLeavesNoTraceAndIsOfferedAgain) {
    writeTarget("pak\0"s);
    prompts.script({No});

    const BackupOutcome result = patcher.offerBackup();
    EXPECT_EQ(result.backup, BackupResult::Declined);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, BackupQuestion}));
    EXPECT_THAT(folder.entries(), ElementsAre("Corvan.exe", "CorvanSuffix.exe"));
    EXPECT_EQ(patcher.suffixBoxText(), "pak");

    prompts.script({No});
    (void)patcher.offerBackup();
    EXPECT_EQ(prompts.shown.size(), 2u);
}

// Bytes of an executable of the game's layout with `bytes` put in at `offset`.
std::string withBytesAt(std::string executable, std::uint64_t offset, std::string_view bytes) {
    executable.replace(offset, bytes.size(), bytes);
    return executable;
}

struct BackupCase {
    const char* name;
    // Puts an entry under the backup's name beside a Corvan.exe holding pak.
    void (*make)(const TempFolder& folder);
};

class ExistingBackup : public PatcherTest, public testing::WithParamInterface<BackupCase> {};

// A backup of this build, or one the start cannot judge, is left alone without a word.
TEST_P(ExistingBackup, SilencesTheOffer) {
    writeTarget("pak\0"s);
    GetParam().make(folder);
    const auto entries = folder.entries();
    const std::string backup = folder.readFile(BackupName);

    const BackupOutcome result = patcher.offerBackup();

    EXPECT_EQ(result.backup, BackupResult::AlreadyThere);
    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(folder.readFile(BackupName), backup);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ExistingBackup,
    testing::Values(
        BackupCase{"OfTheSameBytes",
                   [](const TempFolder& f) { f.writeFile(BackupName, executableBytes("pak\0"s)); }},
        BackupCase{"MadeBeforeAChange",
                   [](const TempFolder& f) { f.writeFile(BackupName, executableBytes("zip\0"s)); }},
        BackupCase{"Directory", [](const TempFolder& f) { f.makeDirectory(BackupName); }},
        // The start looks at the pages where builds differ; the restore compares every byte.
        BackupCase{"DifferingOnlyInTheMiddle",
                   [](const TempFolder& f) {
                       f.writeFile(BackupName,
                                   withBytesAt(executableBytes("pak\0"s), 1'000'000, "\x01"));
                   }}),
    [](const auto& info) { return info.param.name; });

const std::string OtherBuildQuestion =
    "Corvan.exe.备份和现在的Corvan.exe不是同一个构建（游戏更新以后会这样），不能用它恢复现在的"
    "Corvan.exe。\r\n是否把旧的备份改名为Corvan.exe.旧备份保留下来，并重新备份现在的"
    "Corvan.exe？";
const std::string OldBackupName = "Corvan.exe.旧备份";

// A backup of another build than the Corvan.exe beside it, as after a game update. Its bytes are
// made when a test runs: a table of megabytes would be copied at the start of every test process.
struct OtherBuildCase {
    const char* name;
    std::string (*bytes)();
};

const OtherBuildCase OtherBuildBackups[] = {
    {"CutShortAfterTheField", [] { return executableBytes("pak\0"s, SuffixOffset + 1000); }},
    {"Longer", [] { return executableBytes("pak\0"s, SuffixOffset + 8192); }},
    {"OtherHeaders", [] { return withBytesAt(executableBytes("pak\0"s), 0x3c, "\x80"); }},
    {"OtherByteRightBeforeTheField",
     [] { return withBytesAt(executableBytes("pak\0"s), SuffixOffset - 1, "?"); }},
    {"OtherByteRightAfterTheField",
     [] { return withBytesAt(executableBytes("pak\0"s), SuffixOffset + 4, "?"); }},
    {"OtherLastByte",
     [] { return withBytesAt(executableBytes("pak\0"s), SuffixOffset + 4095, "?"); }},
};

class OtherBuildBackup : public PatcherTest, public testing::WithParamInterface<OtherBuildCase> {
  protected:
    void SetUp() override {
        PatcherTest::SetUp();
        writeTarget("zip\0"s);
        folder.writeFile(BackupName, oldBytes);
    }
    const std::string oldBytes = GetParam().bytes();
};

// Yes keeps the old backup's bytes under a name of their own and backs up today's Corvan.exe.
TEST_P(OtherBuildBackup, YesKeepsItAsOldBackupAndBacksUpToday) {
    prompts.script({Yes});

    const BackupOutcome result = patcher.offerBackup();

    EXPECT_EQ(result.backup, BackupResult::Made);
    EXPECT_EQ(result.oldBackupName, OldBackupName);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, OtherBuildQuestion},
                                           ShownPrompt{PromptKind::Notice, "备份成功！"}));
    EXPECT_THAT(folder.entries(),
                ElementsAre("Corvan.exe", BackupName, OldBackupName, "CorvanSuffix.exe"));
    EXPECT_EQ(folder.readFile(BackupName), executableBytes("zip\0"s));
    EXPECT_EQ(folder.readFile(OldBackupName), oldBytes);
}

TEST_P(OtherBuildBackup, NoChangesNothingAndTheNextStartAsksAgain) {
    prompts.script({No});
    EXPECT_EQ(patcher.offerBackup().backup, BackupResult::Declined);
    EXPECT_THAT(folder.entries(), ElementsAre("Corvan.exe", BackupName, "CorvanSuffix.exe"));
    EXPECT_EQ(folder.readFile(BackupName), oldBytes);

    prompts.script({No});
    (void)patcher.offerBackup();
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, OtherBuildQuestion},
                                           ShownPrompt{Question, OtherBuildQuestion}));
}

INSTANTIATE_TEST_SUITE_P(Builds, OtherBuildBackup, testing::ValuesIn(OtherBuildBackups),
                         [](const auto& info) { return info.param.name; });

// Entries under the old backup's names are never replaced, whoever made them and when: the
// question names the first free name, and a name taken while it is up is passed over too.
TEST_F(PatcherTest, TakenOldBackupNamesAreNeverReplaced) {
    writeTarget("zip\0"s);
    folder.writeFile(BackupName, "old build");
    folder.writeFile(OldBackupName, "crafted");
    prompts.onPrompt = [&](const std::string& text) {
        if (text.find(OldBackupName + "2") != std::string::npos) {
            folder.makeDirectory(OldBackupName + "2");
        }
    };
    prompts.script({Yes});

    const BackupOutcome result = patcher.offerBackup();

    EXPECT_EQ(result.oldBackupName, OldBackupName + "3");
    EXPECT_EQ(folder.readFile(OldBackupName), "crafted");
    EXPECT_EQ(folder.readFile(OldBackupName + "3"), "old build");
    EXPECT_EQ(folder.readFile(BackupName), executableBytes("zip\0"s));
}

class EveryOldBackupName : public PatcherTest {
  protected:
    void SetUp() override {
        PatcherTest::SetUp();
        writeTarget("zip\0"s);
        folder.writeFile(BackupName, "old build");
        folder.writeFile(OldBackupName, "taken");
        for (int number = 2; number < 100; ++number) {
            folder.writeFile(OldBackupName + std::to_string(number), "taken");
        }
    }
};

// With every name of an old backup taken, a Yes could only fail: the start asks nothing, tells
// the player what to move, and changes nothing.
TEST_F(EveryOldBackupName, TakenTellsWhatToMoveAndAsksNothing) {
    folder.writeFile(OldBackupName + "100", "taken");
    const auto entries = folder.entries();

    const BackupOutcome result = patcher.offerBackup();

    EXPECT_EQ(result.backup, BackupResult::OldBackupKept);
    EXPECT_THAT(
        prompts.shown,
        ElementsAre(ShownPrompt{
            Warning,
            "Corvan.exe.备份和现在的Corvan.exe不是同一个构建（游戏更新以后会这样），"
            "不能用它恢复现在的Corvan.exe。\r\n旧的备份要改名保留，但Corvan.exe.旧备份到Corvan."
            "exe.旧备份100这些名字都已被占用，所以没有重新备份。\r\n请把其中不需要的文件（或旧的"
            "Corvan.exe.备份本身）移出游戏文件夹，再重新启动本工具。"}));
    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(folder.readFile(BackupName), "old build");
}

// The last free name taken while the question is up: the backup keeps its own, nothing is
// copied, and the player is told.
TEST_F(EveryOldBackupName, TakenWhileTheQuestionIsUpKeepsTheBackup) {
    prompts.onPrompt = [&](const std::string& text) {
        if (text.starts_with("Corvan.exe.备份和")) {
            folder.writeFile(OldBackupName + "100", "taken");
        }
    };
    prompts.script({Yes});

    const BackupOutcome result = patcher.offerBackup();

    EXPECT_EQ(result.backup, BackupResult::OldBackupKept);
    EXPECT_EQ(
        prompts.shown.back(),
        (ShownPrompt{Warning,
                     "备份失败：无法给旧的备份改名。\r\n没有生成备份，下次启动时会再次询问。"}));
    EXPECT_EQ(folder.readFile(BackupName), "old build");
    EXPECT_EQ(folder.readFile(OldBackupName + "100"), "taken");
}

TEST_F(PatcherTest, UnreadableTargetGivesNoBackupAndSaysWhy) {
    folder.makeDirectory("Corvan.exe");
    prompts.script({Yes});

    const BackupOutcome result = patcher.offerBackup();

    EXPECT_EQ(result.backup, BackupResult::TargetUnreadable);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, BackupQuestion},
                                           ShownPrompt{Warning,
                                                       "备份失败：无法读取Corvan.exe。\r\n"
                                                       "没有生成备份，下次启动时会再次询问。"}));
    EXPECT_THAT(folder.entries(), ElementsAre("Corvan.exe", "CorvanSuffix.exe"));
}

TEST_F(PatcherTest, ALeftoverOfAnInterruptedCopyNeitherSilencesNorSpoilsTheBackup) {
    writeTarget("pak\0"s);
    folder.writeFile(BackupName + ".partial", "cut");
    prompts.script({Yes});

    const BackupOutcome result = patcher.offerBackup();

    EXPECT_EQ(result.backup, BackupResult::Made);
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(folder.readFile(BackupName), folder.readFile("Corvan.exe"));
    EXPECT_EQ(folder.readFile(BackupName + ".partial"), "cut");
    EXPECT_THAT(folder.entries(),
                ElementsAre("Corvan.exe", BackupName, BackupName + ".partial", "CorvanSuffix.exe"));
}

// --- Restore from the backup ------------------------------------------------------------------

const std::string RestoreQuestion =
    "是否用备份Corvan.exe.备份恢复Corvan.exe？\r\n现在的Corvan."
    "exe会被备份的内容替换，备份本身保留。";

// A game folder after a change from pak to zip with Yes: Corvan.exe holds zip, the archives carry
// zip, and the backup, made before the change, holds pak.
class RestoreTest : public PatcherTest {
  protected:
    void SetUp() override {
        PatcherTest::SetUp();
        writeTarget("zip\0"s);
        folder.writeFile(BackupName, backupBytes);
        folder.writeFile("a.zip", "a");
        folder.writeFile("中文存档.zip", "b");
    }
    RestoreResult restore(const std::vector<bool>& answers) {
        prompts.script(answers);
        return patcher.restoreFromBackup();
    }

    const std::string backupBytes = executableBytes("pak\0"s);
    const std::string targetBytes = executableBytes("zip\0"s);
};

struct RestoreAnswersCase {
    const char* name;
    std::vector<bool> answers;
    RestoreStatus status;
    std::vector<std::string> entries;
    std::string suffixText;
};

class RestoreAnswers : public RestoreTest,
                       public testing::WithParamInterface<RestoreAnswersCase> {};

// Yes restores the backup's bytes and keeps the backup; the change's question then offers to
// bring the archives from the suffix the field held before to the restored one.
TEST_P(RestoreAnswers, RestoreOnYesAndRenameOnTheSecondYes) {
    const RestoreAnswersCase& row = GetParam();

    const RestoreResult result = restore(row.answers);

    EXPECT_EQ(result.status, row.status);
    const bool restored = row.status == RestoreStatus::Restored;
    EXPECT_EQ(folder.readFile("Corvan.exe"), restored ? backupBytes : targetBytes);
    EXPECT_EQ(folder.readFile(BackupName), backupBytes);
    EXPECT_EQ(folder.entries(), row.entries);
    EXPECT_EQ(result.suffixText, row.suffixText);
    std::vector<ShownPrompt> expected{{Question, RestoreQuestion}};
    if (restored) {
        expected.push_back(
            {Question, "修改成功！文件后缀已修改为：pak\r\n是否把zip文件修改为pak格式？"});
    }
    EXPECT_EQ(prompts.shown, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RestoreAnswers,
    testing::Values(
        RestoreAnswersCase{"YesAndYes",
                           {Yes, Yes},
                           RestoreStatus::Restored,
                           {"Corvan.exe", BackupName, "CorvanSuffix.exe", "a.pak", "中文存档.pak"},
                           "pak"},
        RestoreAnswersCase{"YesAndNo",
                           {Yes, No},
                           RestoreStatus::Restored,
                           {"Corvan.exe", BackupName, "CorvanSuffix.exe", "a.zip", "中文存档.zip"},
                           "pak"},
        RestoreAnswersCase{"No",
                           {No},
                           RestoreStatus::Declined,
                           {"Corvan.exe", BackupName, "CorvanSuffix.exe", "a.zip", "中文存档.zip"},
                           "zip"}),
    [](const auto& info) { return info.param.name; });

// The renames after a restore are a change like any other: recorded while the question is up, so
// that a run cut off there is finished at the next start.
TEST_F(RestoreTest, TheRenamesAreRecordedWhileTheQuestionIsUp) {
    std::string recordAtTheQuestion;
    prompts.onPrompt = [&](const std::string& text) {
        if (text.starts_with("修改成功")) {
            recordAtTheQuestion = folder.readFile(ChangeRecordName);
        }
    };

    (void)restore({Yes, Yes});

    EXPECT_EQ(recordAtTheQuestion, "Corvan suffix change\nfrom zip\nto pak\n");
    EXPECT_FALSE(folder.exists(ChangeRecordName));
}

TEST_F(RestoreTest, WithoutArchivesToBringAlongANoticeSaysItIsDone) {
    removeEntry(folder, "a.zip");
    removeEntry(folder, "中文存档.zip");

    const RestoreResult result = restore({Yes});

    EXPECT_EQ(result.status, RestoreStatus::Restored);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, RestoreQuestion},
                                           ShownPrompt{PromptKind::Notice,
                                                       "恢复成功！Corvan.exe已和备份完全相同。"}));
    EXPECT_EQ(folder.readFile("Corvan.exe"), backupBytes);
    EXPECT_EQ(result.suffixText, "pak");
}

#ifndef _WIN32
namespace fs = std::filesystem;

constexpr fs::perms GameMode =
    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_exec;

struct RestoredModeCase {
    const char* name;
    // Corvan.exe a link to the game's executable elsewhere, as some launchers lay it out.
    bool link;
    fs::perms given;
    fs::perms restored;
};

class RestoredMode : public RestoreTest, public testing::WithParamInterface<RestoredModeCase> {};

// The restored executable keeps the permission bits of the one it replaces, or of the file that
// a link named Corvan.exe led to: the game must still start. A set-user bit is not taken over
// from a file that a link led to, which may be anybody's.
TEST_P(RestoredMode, IsTheReplacedExecutables) {
    const std::string executable = GetParam().link ? "bin/Corvan.exe" : "Corvan.exe";
    if (GetParam().link) {
        removeEntry(folder, "Corvan.exe");
        folder.makeDirectory("bin");
        folder.writeFile(executable, targetBytes);
        folder.makeSymlink("Corvan.exe", "bin/Corvan.exe");
    }
    fs::permissions(test::fsPath(folder.pathOf(executable)), GetParam().given);

    EXPECT_EQ(restore({Yes, No}).status, RestoreStatus::Restored);

    const fs::file_status restored = fs::symlink_status(test::fsPath(folder.pathOf("Corvan.exe")));
    EXPECT_EQ(restored.type(), fs::file_type::regular);
    EXPECT_EQ(restored.permissions(), GetParam().restored);
    EXPECT_EQ(folder.readFile("Corvan.exe"), backupBytes);
}

INSTANTIATE_TEST_SUITE_P(Modes, RestoredMode,
                         testing::Values(RestoredModeCase{"RegularFile", false, GameMode, GameMode},
                                         RestoredModeCase{"LinkToTheGame", true, GameMode,
                                                          GameMode},
                                         RestoredModeCase{"LinkToASetUserFile", true,
                                                          GameMode | fs::perms::set_uid, GameMode}),
                         [](const auto& info) { return info.param.name; });
#endif

TEST_F(RestoreTest, ArchivesThatKeepTheirNamesAreReported) {
    folder.writeFile("a.pak", "other");

    const RestoreResult result = restore({Yes, Yes});

    EXPECT_THAT(result.renames.kept, ElementsAre(KeptArchive{"a.zip", RenameProblem::NameTaken}));
    EXPECT_THAT(result.renames.renamed, UnorderedElementsAre("中文存档.zip"));
    EXPECT_EQ(prompts.shown.back(),
              (ShownPrompt{Warning,
                           "有1个资源包（共2个）没有改成pak：\r\na.zip：已有同名文件（a.pak）\r\n"
                           "这些文件保留原名，没有文件丢失。"}));
    EXPECT_EQ(folder.readFile("a.zip"), "a");
    EXPECT_EQ(folder.readFile("a.pak"), "other");
}

// The field held a program files' suffix: the restore goes ahead, renames nothing and says why.
TEST_F(RestoreTest, FromAProgramFilesSuffixRenamesNothingAndSaysWhy) {
    writeTarget("DLL\0"s);
    folder.writeFile("fmod.dll", "fmod");

    const RestoreResult result = restore({Yes});

    EXPECT_EQ(result.status, RestoreStatus::Restored);
    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{Question, RestoreQuestion},
                            ShownPrompt{PromptKind::Notice,
                                        "恢复成功！Corvan.exe已和备份完全相同。\r\n原来的后缀DLL是"
                                        "Windows程序文件的后缀，为免把游戏的程序文件改名，没有给"
                                        "任何文件改名。"}));
    EXPECT_EQ(folder.readFile("Corvan.exe"), backupBytes);
    EXPECT_THAT(folder.entries(), ElementsAre("Corvan.exe", BackupName, "CorvanSuffix.exe", "a.zip",
                                              "fmod.dll", "中文存档.zip"));
}

const std::string OtherBuildWarning =
    "Corvan.exe.备份和现在的Corvan.exe不是同一个构建（例如是游戏更新以前的备份），游戏的其他文件"
    "可能和它不匹配，用它恢复后游戏可能无法运行。\r\n仍然要用它恢复Corvan.exe吗？";

// Every byte counts at the restore, one in the middle of the file too.
std::vector<OtherBuildCase> restoreOfAnotherBuildCases() {
    std::vector<OtherBuildCase> cases(std::begin(OtherBuildBackups), std::end(OtherBuildBackups));
    cases.push_back({"OneByteInTheMiddle",
                     [] { return withBytesAt(executableBytes("pak\0"s), 1'000'000, "\x01"); }});
    return cases;
}

class RestoreOfAnotherBuild : public RestoreTest,
                              public testing::WithParamInterface<OtherBuildCase> {
  protected:
    void SetUp() override {
        RestoreTest::SetUp();
        folder.writeFile(BackupName, otherBytes);
    }

    const std::string otherBytes = GetParam().bytes();
};

// The restore question's Yes is not enough: a warning follows, and its No leaves everything as
// it was, with no word of success.
TEST_P(RestoreOfAnotherBuild, IsWarnedOfAndNoChangesNothing) {
    const auto entries = folder.entries();

    const RestoreResult result = restore({Yes, No});

    EXPECT_EQ(result.status, RestoreStatus::OtherBuildKept);
    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{Question, RestoreQuestion},
                            ShownPrompt{PromptKind::RiskyQuestion, OtherBuildWarning}));
    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(folder.readFile("Corvan.exe"), targetBytes);
    EXPECT_EQ(folder.readFile(BackupName), otherBytes);
    EXPECT_EQ(result.suffixText, "zip");
}

// A player may mean it, to undo another tool's patch: the second Yes restores.
TEST_P(RestoreOfAnotherBuild, ASecondYesRestoresIt) {
    const RestoreResult result = restore({Yes, Yes, No});

    EXPECT_EQ(result.status, RestoreStatus::Restored);
    EXPECT_EQ(folder.readFile("Corvan.exe"), otherBytes);
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[1], (ShownPrompt{PromptKind::RiskyQuestion, OtherBuildWarning}));
}

INSTANTIATE_TEST_SUITE_P(Builds, RestoreOfAnotherBuild,
                         testing::ValuesIn(restoreOfAnotherBuildCases()),
                         [](const auto& info) { return info.param.name; });

#ifndef _WIN32
// A backup of 256 MiB, mostly holes, is streamed: the memory the process ever took grows by
// far less than the file. AddressSanitizer holds freed memory back, so there only the answer
// counts.
TEST_F(RestoreTest, AHugeSparseBackupIsComparedWithoutReadingItIntoMemory) {
    constexpr std::uintmax_t Size = std::uintmax_t{1} << 28;
    for (const auto& [name, field] :
         {std::pair{"Corvan.exe", "zip"}, {BackupName.c_str(), "pak"}}) {
        const auto path = test::fsPath(folder.pathOf(name));
        std::filesystem::resize_file(path, 0);
        std::filesystem::resize_file(path, Size);
        std::fstream file{path, std::ios::in | std::ios::out | std::ios::binary};
        file.seekp(static_cast<std::streamoff>(SuffixOffset));
        file.write(field, 4);
        file.seekp(static_cast<std::streamoff>(Size - 1));
        file.put(name == "Corvan.exe"s ? 'a' : 'b');
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);

    const RestoreResult result = restore({Yes, No});

    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(result.status, RestoreStatus::OtherBuildKept);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
#endif
}
#endif

// A restore to the suffix the field holds renames nothing and so records nothing: an entry that
// is not the tool's under the record's name stays as it is and does not stand in the way.
TEST_F(RestoreTest, ToTheFieldsOwnSuffixNeedsNoRecordAndLeavesAForeignOneAlone) {
    writeTarget("pak\0"s);
    folder.writeFile(ChangeRecordName, "from zip to pak");
    const auto entries = folder.entries();

    const RestoreResult result = restore({Yes});

    EXPECT_EQ(result.status, RestoreStatus::Restored);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, RestoreQuestion},
                                           ShownPrompt{PromptKind::Notice,
                                                       "恢复成功！Corvan.exe已和备份完全相同。"}));
    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(folder.readFile(ChangeRecordName), "from zip to pak");
}

struct RefusedRestoreCase {
    const char* name;
    // Blocks the restore; what it returns is held until the restore is over.
    std::shared_ptr<void> (*block)(const TempFolder& folder);
    RestoreStatus status;
    std::string warning;
};

class RefusedRestore : public RestoreTest,
                       public testing::WithParamInterface<RefusedRestoreCase> {};

// One warning says why; Corvan.exe and the backup stay as they were, and nothing else changes.
TEST_P(RefusedRestore, WarnsAndChangesNothing) {
    const RefusedRestoreCase& row = GetParam();
    const std::shared_ptr<void> held = row.block(folder);
    const auto entries = folder.entries();
    const std::string target = folder.readFile("Corvan.exe");
    const std::string backup = folder.readFile(BackupName);

    const RestoreResult result = restore({Yes});

    EXPECT_EQ(result.status, row.status);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, RestoreQuestion},
                                           ShownPrompt{Warning, row.warning}));
    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(folder.readFile("Corvan.exe"), target);
    EXPECT_EQ(folder.readFile(BackupName), backup);
}

std::shared_ptr<void> swapForDirectory(const TempFolder& folder, const std::string& name) {
    removeEntry(folder, name);
    folder.makeDirectory(name);
    return nullptr;
}

std::shared_ptr<void> replaceBackup(const TempFolder& folder, const std::string& bytes) {
    folder.writeFile(BackupName, bytes);
    return nullptr;
}

const std::string UnusableBackupEnd =
    "没有恢复。\r\n请移走这个备份；下次启动本工具时会询问是否重新备份。";
const std::string ShortBackupWarning =
    "Corvan.exe.备份太短，不是完整的Corvan.exe，" + UnusableBackupEnd;
const std::string UnknownBackupWarning =
    "Corvan.exe.备份不是本工具认识的构建（记后缀的位置没有有效的后缀），" + UnusableBackupEnd;
const std::string ProgramSuffixBackupWarning =
    "Corvan.exe.备份记着的后缀是exe、dll等Windows程序文件的后缀，用它恢复后，游戏的程序文件会被当"
    "作资源包改名。" +
    UnusableBackupEnd;
const std::string RecordInTheWayWarning =
    "文件夹里的“Corvan.exe.改名中”不是本工具的记录，为免出错没有做任何修改。\r\n"
    "请查看并移走它，再点“确定修改”。";
// The same refusal of a restore names the restore, not the change.
const std::string RecordInTheWayRestoreWarning =
    "文件夹里的“Corvan.exe.改名中”不是本工具的记录，为免出错没有恢复。\r\n"
    "请查看并移走它，再从备份恢复。";

const RefusedRestoreCase RefusedRestoreCases[] = {
    // A backup that would break the game, or make its program files look like archives.
    RefusedRestoreCase{"BackupEmpty", [](const TempFolder& f) { return replaceBackup(f, ""); },
                       RestoreStatus::BackupTooShort, ShortBackupWarning},
    RefusedRestoreCase{
        "BackupOfAMillionBytes",
        [](const TempFolder& f) { return replaceBackup(f, executableBytes("pak\0"s, 1'000'000)); },
        RestoreStatus::BackupTooShort, ShortBackupWarning},
    RefusedRestoreCase{"BackupEndingInsideTheField",
                       [](const TempFolder& f) {
                           return replaceBackup(f, executableBytes("pak\0"s, SuffixOffset + 3));
                       },
                       RestoreStatus::BackupTooShort, ShortBackupWarning},
    RefusedRestoreCase{
        "BackupFieldOfGarbage",
        [](const TempFolder& f) { return replaceBackup(f, executableBytes("\xff\x01\x23\x21")); },
        RestoreStatus::BackupUnknownBuild, UnknownBackupWarning},
    RefusedRestoreCase{
        "BackupFieldEmpty",
        [](const TempFolder& f) { return replaceBackup(f, executableBytes("\0\0\0\0"s)); },
        RestoreStatus::BackupUnknownBuild, UnknownBackupWarning},
    RefusedRestoreCase{
        "BackupFieldDll",
        [](const TempFolder& f) { return replaceBackup(f, executableBytes("dll\0"s)); },
        RestoreStatus::BackupProgramSuffix, ProgramSuffixBackupWarning},
    RefusedRestoreCase{
        "BackupFieldExeInCapitals",
        [](const TempFolder& f) { return replaceBackup(f, executableBytes("EXE\0"s)); },
        RestoreStatus::BackupProgramSuffix, ProgramSuffixBackupWarning},
    // The restore's change of suffix cannot be recorded: refused as a change is, in the
    // restore's words.
    RefusedRestoreCase{"RecordNameHeldByGarbage",
                       [](const TempFolder& f) -> std::shared_ptr<void> {
                           f.writeFile(ChangeRecordName, "from zip to pak");
                           return nullptr;
                       },
                       RestoreStatus::NotRecorded, RecordInTheWayRestoreWarning},
    RefusedRestoreCase{"RecordNameHeldByADirectory",
                       [](const TempFolder& f) -> std::shared_ptr<void> {
                           f.makeDirectory(ChangeRecordName);
                           return nullptr;
                       },
                       RestoreStatus::NotRecorded, RecordInTheWayRestoreWarning},
    RefusedRestoreCase{"RecordOfProgramFiles",
                       [](const TempFolder& f) -> std::shared_ptr<void> {
                           f.writeFile(ChangeRecordName,
                                       "Corvan suffix change\nfrom dll\nto pak\n");
                           return nullptr;
                       },
                       RestoreStatus::NotRecorded, RecordInTheWayRestoreWarning},
    RefusedRestoreCase{"TargetReadOnly",
                       [](const TempFolder& f) -> std::shared_ptr<void> {
                           f.makeReadOnly("Corvan.exe");
                           return nullptr;
                       },
                       RestoreStatus::TargetRefused,
                       "Corvan.exe是只读文件，没有恢复。\r\n请在它的属性里取消“只读”，再从备份"
                       "恢复。"},
    RefusedRestoreCase{"TargetMissing",
                       [](const TempFolder& f) -> std::shared_ptr<void> {
                           removeEntry(f, "Corvan.exe");
                           return nullptr;
                       },
                       RestoreStatus::TargetRefused,
                       "找不到Corvan.exe，没有恢复。\r\n请确认它仍在游戏文件夹里。"},
    RefusedRestoreCase{
        "TargetIsADirectory", [](const TempFolder& f) { return swapForDirectory(f, "Corvan.exe"); },
        RestoreStatus::TargetRefused, "Corvan.exe不是普通文件（例如是文件夹），没有恢复。"},
    RefusedRestoreCase{"BackupMissing",
                       [](const TempFolder& f) -> std::shared_ptr<void> {
                           removeEntry(f, BackupName);
                           return nullptr;
                       },
                       RestoreStatus::BackupUnreadable, "找不到Corvan.exe.备份，没有恢复。"},
    RefusedRestoreCase{"BackupIsADirectory",
                       [](const TempFolder& f) { return swapForDirectory(f, BackupName); },
                       RestoreStatus::BackupUnreadable, "无法读取Corvan.exe.备份，没有恢复。"},
#ifdef _WIN32
    // The running game reads its executable and shares it for reading only.
    RefusedRestoreCase{"TargetHeldByTheGame",
                       [](const TempFolder& f) -> std::shared_ptr<void> {
                           const HANDLE handle = CreateFileW(
                               test::fsPath(f.pathOf("Corvan.exe")).c_str(), GENERIC_READ,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
                           EXPECT_NE(handle, INVALID_HANDLE_VALUE);
                           return {handle, CloseHandle};
                       },
                       RestoreStatus::TargetRefused,
                       "Corvan.exe正被占用，可能游戏正在运行。\r\n请先关闭游戏，再从备份恢复。"},
#else
    // A backup replaced by a link is not ours: what it points to is never read.
    RefusedRestoreCase{"BackupIsALink",
                       [](const TempFolder& f) -> std::shared_ptr<void> {
                           f.writeFile("elsewhere", "not a backup");
                           removeEntry(f, BackupName);
                           f.makeSymlink(BackupName, f.pathOf("elsewhere"));
                           return nullptr;
                       },
                       RestoreStatus::BackupUnreadable, "无法读取Corvan.exe.备份，没有恢复。"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Blocks, RefusedRestore, testing::ValuesIn(RefusedRestoreCases),
                         [](const auto& info) { return info.param.name; });

struct TakenTemporaryCase {
    const char* name;
    void (*take)(const TempFolder& folder, const TempFolder& outside);
};

class RestoreBesideATakenName : public RestoreTest,
                                public testing::WithParamInterface<TakenTemporaryCase> {
  protected:
    TempFolder outside{"outside"};
};

// Whatever holds the temporary file's first name is never opened, followed or removed: the copy
// goes to the next name, and only Corvan.exe changes.
TEST_P(RestoreBesideATakenName, GoesToTheNextNameAndChangesNothingElse) {
    outside.writeFile("precious", "outside data");
    try {
        GetParam().take(folder, outside);
    } catch (const std::filesystem::filesystem_error& error) {
        GTEST_SKIP() << "this system cannot make the entry: " << error.what();
    }
    const auto entries = folder.entries();
    const std::string taken = folder.readFile("Corvan.exe.partial");

    const RestoreResult result = restore({Yes, No});

    EXPECT_EQ(result.status, RestoreStatus::Restored);
    EXPECT_EQ(folder.readFile("Corvan.exe"), backupBytes);
    EXPECT_EQ(folder.readFile(BackupName), backupBytes);
    EXPECT_EQ(folder.readFile("Corvan.exe.partial"), taken);
    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(outside.readFile("precious"), "outside data");
    EXPECT_THAT(outside.entries(), ElementsAre("precious"));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, RestoreBesideATakenName,
    testing::Values(TakenTemporaryCase{"Directory",
                                       [](const TempFolder& f, const TempFolder&) {
                                           f.makeDirectory("Corvan.exe.partial");
                                       }},
                    TakenTemporaryCase{"LinkToTheBackup",
                                       [](const TempFolder& f, const TempFolder&) {
                                           f.makeSymlink("Corvan.exe.partial",
                                                         f.pathOf(BackupName));
                                       }},
                    TakenTemporaryCase{"LinkOutside",
                                       [](const TempFolder& f, const TempFolder& o) {
                                           f.makeSymlink("Corvan.exe.partial",
                                                         o.pathOf("precious"));
                                       }},
                    TakenTemporaryCase{"DanglingLink",
                                       [](const TempFolder& f, const TempFolder& o) {
                                           f.makeSymlink("Corvan.exe.partial", o.pathOf("nothing"));
                                       }}),
    [](const auto& info) { return info.param.name; });

#ifndef _WIN32
using test::HoldingProcess;

// The running game holds its executable: open, or (under Wine) mapped.
class HeldTarget : public ChangeTest, public testing::WithParamInterface<HoldingProcess::Hold> {};

TEST_P(HeldTarget, ClickIsRefusedAsOnWindowsAndChangesNothingUntilTheGameEnds) {
    HoldingProcess game{folder.pathOf("Corvan.exe"), GetParam()};
    ASSERT_TRUE(game.holding());
    const std::string before = folder.readFile("Corvan.exe");
    const auto entries = folder.entries();

    const ChangeResult refused = changeTo("zip", {});

    EXPECT_EQ(refused.status, ChangeStatus::TargetRefused);
    EXPECT_EQ(refused.targetProblem, TargetProblem::InUse);
    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{Warning,
                                        "Corvan.exe正被占用，可能游戏正在运行。\r\n请先关闭游戏，"
                                        "再点“确定修改”。"}));
    EXPECT_EQ(refused.suffixText, "pak");
    EXPECT_EQ(folder.readFile("Corvan.exe"), before);
    EXPECT_EQ(folder.entries(), entries);

    game.release();
    EXPECT_EQ(changeTo("zip", {Yes}).status, ChangeStatus::Written);
    EXPECT_TRUE(folder.exists("a.zip"));
}

// Reading the running game's executable is harmless: the backup is made and checked as always.
TEST_P(HeldTarget, BackupIsMadeWhileTheGameRuns) {
    HoldingProcess game{folder.pathOf("Corvan.exe"), GetParam()};
    ASSERT_TRUE(game.holding());
    prompts.script({Yes});

    const BackupOutcome result = patcher.offerBackup();

    EXPECT_EQ(result.backup, BackupResult::Made);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, BackupQuestion},
                                           ShownPrompt{PromptKind::Notice, "备份成功！"}));
    EXPECT_EQ(folder.readFile(BackupName), folder.readFile("Corvan.exe"));
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldTarget,
                         testing::Values(HoldingProcess::Hold::Open, HoldingProcess::Hold::Mapped),
                         [](const auto& info) {
                             return info.param == HoldingProcess::Hold::Open ? "Open" : "Mapped";
                         });

#endif

// The game maps Corvan.exe through a name that the tool cannot open: the maps of /proc show that
// name, and the mapping is known by its device and inode all the same.
enum class OddName { WithANewline, SinceRemoved, InAnotherMountNamespace };

struct OddNameCase {
    const char* name;
    OddName how;
};

#ifdef _WIN32
using Game = test::UnixMapping;

// A mount namespace of its own takes root, and a root that is a mount point: not so in a chroot.
bool mountNamespacesWork(const TempFolder& folder) {
    return folder.runUnixShell("unshare -m true 2>/dev/null && echo yes") == "yes\n";
}

// A native game, started from the Unix side: the Wine server knows nothing of it.
std::unique_ptr<Game> startGame(const TempFolder& folder, OddName how) {
    switch (how) {
        case OddName::WithANewline:
            return std::make_unique<Game>(
                folder,
                "name=$(printf 'Corvan\\nexe') && ln Corvan.exe \"$name\" && perl \"$MAP\" "
                "\"$name\"");
        case OddName::SinceRemoved: {
            auto game = std::make_unique<Game>(folder, "ln Corvan.exe 游戏 && perl \"$MAP\" 游戏");
            removeEntry(folder, "游戏");
            return game;
        }
        case OddName::InAnotherMountNamespace:
            return std::make_unique<Game>(
                folder,
                "unshare -m sh -c 'mount -t tmpfs none \"$SCRATCH\" && mkdir \"$SCRATCH/g\" && "
                "mount --bind \"$PWD\" \"$SCRATCH/g\" && exec perl \"$MAP\" "
                "\"$SCRATCH/g/Corvan.exe\"'");
    }
    return nullptr;
}

bool isHolding(const Game& game) {
    return game.mapping();
}
#else
using Game = HoldingProcess;

bool mountNamespacesWork(const TempFolder&) {
    return HoldingProcess::canEnterOwnMountNamespace();
}

// As root the game runs as the ordinary user who clicks, on root's file: the lease is not to be
// had and the look through /proc decides.
std::unique_ptr<Game> startGame(const TempFolder& folder, OddName how) {
    const std::optional<uid_t> player =
        geteuid() == 0 ? std::optional<uid_t>{test::OrdinaryUser} : std::nullopt;
    switch (how) {
        case OddName::WithANewline:
            folder.makeHardLink("Corvan\nexe", "Corvan.exe");
            return std::make_unique<Game>(folder.pathOf("Corvan\nexe"), Game::Hold::Mapped, player);
        case OddName::SinceRemoved: {
            folder.makeHardLink("游戏", "Corvan.exe");
            auto game = std::make_unique<Game>(folder.pathOf("游戏"), Game::Hold::Mapped, player);
            removeEntry(folder, "游戏");
            return game;
        }
        case OddName::InAnotherMountNamespace:
            return std::make_unique<Game>(folder.pathOf("Corvan.exe"),
                                          Game::Hold::MappedInAnotherMountNamespace, player);
    }
    return nullptr;
}

bool isHolding(const Game& game) {
    return game.holding();
}
#endif

class TargetMappedThroughAnOddName : public ChangeTest,
                                     public testing::WithParamInterface<OddNameCase> {
  protected:
    // The player's click, as the ordinary user when the tests run as root.
    bool clickIsRefusedAsInUse() {
        const auto refused = [this] {
            const ChangeResult result = changeTo("zip", {});
            return result.targetProblem == TargetProblem::InUse &&
                   prompts.shown == std::vector<ShownPrompt>{
                                        {Warning,
                                         "Corvan.exe正被占用，可能游戏正在运行。\r\n请先关闭游戏，"
                                         "再点“确定修改”。"}};
        };
#ifdef _WIN32
        return refused();
#else
        std::filesystem::permissions(
            test::fsPath(folder.pathOf("Corvan.exe")),
            std::filesystem::perms::all & ~std::filesystem::perms::owner_exec &
                ~std::filesystem::perms::group_exec & ~std::filesystem::perms::others_exec);
        return test::runAsOrdinaryUser([&] { return refused() ? 0 : 1; }) == 0;
#endif
    }
};

TEST_P(TargetMappedThroughAnOddName, IsRefusedAsInUse) {
    if (GetParam().how == OddName::InAnotherMountNamespace && !mountNamespacesWork(folder)) {
        GTEST_SKIP() << "a mount namespace of its own takes root, and a root that is a mount point";
    }
    const std::string before = folder.readFile("Corvan.exe");
    const std::unique_ptr<Game> game = startGame(folder, GetParam().how);
    ASSERT_TRUE(game && isHolding(*game));

    EXPECT_TRUE(clickIsRefusedAsInUse());
    EXPECT_EQ(folder.readFile("Corvan.exe"), before);
}

INSTANTIATE_TEST_SUITE_P(OddNames, TargetMappedThroughAnOddName,
                         testing::Values(OddNameCase{"NameWithANewline", OddName::WithANewline},
                                         OddNameCase{"NameSinceRemoved", OddName::SinceRemoved},
                                         OddNameCase{"PathOfAnotherMountNamespace",
                                                     OddName::InAnotherMountNamespace}),
                         [](const auto& info) { return std::string{info.param.name}; });

#ifndef _WIN32
// A folder on a small file system of its own, mounted for the test, and the patcher working on
// it; where mounting is not allowed (not root), the test is skipped.
class FullDiskTest : public testing::Test {
  protected:
    explicit FullDiskTest(const char* mountOptions = "size=3m") : mountOptions_(mountOptions) {}

    void SetUp() override {
        disk.makeDirectory("disk");
        mountPoint = disk.pathOf("disk");
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, mountOptions_) != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
        }
        mounted = true;
        patcher.emplace(FoundTarget{{mountPoint, "CorvanSuffix.exe"}, "Corvan.exe"}, prompts);
    }
    void TearDown() override {
        if (mounted) {
            umount(mountPoint.c_str());
        }
    }

    // Writes a file of the game folder through the file services.
    void writeGameFile(std::string_view name, std::string_view bytes) const {
        Opened file = File::createNew(joinPath(mountPoint, name));
        ASSERT_TRUE(file.file);
        ASSERT_EQ(file.file->writeAt(0, bytes), FileError::None);
    }
    std::string readGameFile(std::string_view name) const {
        const Opened file = File::openForReading(joinPath(mountPoint, name));
        return file.file ? file.file->readAt(0, *file.file->size()) : std::string{};
    }
    std::optional<std::vector<std::string>> gameFiles() const {
        return listFiles(mountPoint, [](std::string_view) { return true; });
    }
    void remountReadOnly() const {
        ASSERT_EQ(mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }

    TempFolder disk;
    std::string mountPoint;
    bool mounted = false;
    ScriptedPrompts prompts;
    std::optional<SuffixPatcher> patcher;

  private:
    const char* mountOptions_;
};

// Room for the executable, not for a copy of it.
TEST_F(FullDiskTest, BackupFailsLeavesNothingAndIsOfferedAgain) {
    writeGameFile("Corvan.exe", executableBytes("pak\0"s));
    prompts.script({Yes});

    const BackupOutcome result = patcher->offerBackup();

    EXPECT_EQ(result.backup, BackupResult::Failed);
    EXPECT_EQ(result.backupError, FileError::NoSpace);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, BackupQuestion},
                                           ShownPrompt{Warning,
                                                       "备份失败：磁盘空间不足。\r\n"
                                                       "没有生成备份，下次启动时会再次询问。"}));
    EXPECT_THAT(gameFiles(), Optional(ElementsAre("Corvan.exe")));
    EXPECT_EQ(patcher->suffixBoxText(), "pak");

    prompts.script({No});
    EXPECT_EQ(patcher->offerBackup().backup, BackupResult::Declined);
}

// A disk mounted read-only is told as such, not as a file to untick "read-only" on.
TEST_F(FullDiskTest, AReadOnlyDiskIsToldAsNotWritable) {
    writeGameFile("Corvan.exe", executableBytes("pak\0"s));
    remountReadOnly();

    const ChangeResult result = patcher->applySuffixChange("zip");

    EXPECT_EQ(result.status, ChangeStatus::TargetRefused);
    EXPECT_EQ(result.targetProblem, TargetProblem::DiskReadOnly);
    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{Warning,
                                        "Corvan.exe所在的磁盘或文件夹不能写入，没有做任何修改。"}));
    EXPECT_EQ(result.suffixText, "pak");
}

// Room for the executable and its backup, not for a third copy: Corvan.exe holds zip, the backup
// pak, and the restore is answered Yes.
class FullDiskRestoreTest : public FullDiskTest {
  protected:
    FullDiskRestoreTest() : FullDiskTest("size=4m") {}

    void SetUp() override {
        FullDiskTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        writeGameFile("Corvan.exe", executableBytes("zip\0"s));
        writeGameFile(BackupName, executableBytes("pak\0"s));
        prompts.script({Yes});
    }
};

TEST_F(FullDiskRestoreTest, RestoreFailsAndLeavesBothFilesWhole) {
    const RestoreResult result = patcher->restoreFromBackup();

    EXPECT_EQ(result.status, RestoreStatus::CopyFailed);
    EXPECT_EQ(result.error, FileError::NoSpace);
    EXPECT_EQ(prompts.shown.at(1),
              (ShownPrompt{Warning, "恢复失败：磁盘空间不足。\r\nCorvan.exe和备份都没有改变。"}));
    EXPECT_THAT(gameFiles(), Optional(ElementsAre("Corvan.exe", BackupName)));
    EXPECT_EQ(readGameFile("Corvan.exe"), executableBytes("zip\0"s));
    EXPECT_EQ(readGameFile(BackupName), executableBytes("pak\0"s));
    EXPECT_EQ(result.suffixText, "zip");
}

// The restore tells a disk mounted read-only as the change does, and changes nothing.
TEST_F(FullDiskRestoreTest, AReadOnlyDiskIsToldAsNotWritable) {
    remountReadOnly();

    const RestoreResult result = patcher->restoreFromBackup();

    EXPECT_EQ(result.status, RestoreStatus::TargetRefused);
    EXPECT_EQ(result.targetProblem, TargetProblem::DiskReadOnly);
    EXPECT_EQ(prompts.shown.at(1),
              (ShownPrompt{Warning, "Corvan.exe所在的磁盘或文件夹不能写入，没有恢复。"}));
    EXPECT_EQ(readGameFile("Corvan.exe"), executableBytes("zip\0"s));
    EXPECT_EQ(result.suffixText, "zip");
}
#endif

// --- The change record and finishing a change that was cut off ---------------------------------

const std::string RecordName{ChangeRecordName};

std::string recordText(std::string_view from, std::string_view to) {
    return "Corvan suffix change\nfrom " + std::string{from} + "\nto " + std::string{to} + "\n";
}

class RecordTest : public ChangeTest {
  protected:
    void SetUp() override {
        ChangeTest::SetUp();
        folder.writeFile(BackupName, executableBytes("pak\0"s));
    }
    // The state a change from pak to zip leaves when it is cut off after the field's write.
    void leaveUnfinishedChange() {
        writeTarget("zip\0"s);
        folder.writeFile(RecordName, recordText("pak", "zip"));
    }
    std::optional<ChangeResult> start(std::initializer_list<bool> answers) {
        prompts.script(answers);
        EXPECT_TRUE(findTarget({folder.path(), "CorvanSuffix.exe"}));
        (void)patcher.offerBackup();
        return patcher.offerToFinishChange();
    }
    // Removes the record as another program would. False when the system refused to remove the
    // record this run holds open.
    bool removeRecord() const {
        std::error_code refused;
        std::filesystem::remove(test::fsPath(folder.pathOf(RecordName)), refused);
        return !refused;
    }
    // Another copy of the tool, from the other system say, puts its own record of the same
    // change under the record's name: the same bytes, another file. False as removeRecord.
    // `byUnixProgram`: under Wine, a Unix program does it, which no Windows sharing stops.
    bool replaceRecord(bool byUnixProgram = false) const {
#ifdef _WIN32
        if (byUnixProgram) {
            return folder.runUnixShell("printf %s " + test::shellQuoted(recordText("pak", "zip")) +
                                       " > other && mv other " + test::shellQuoted(RecordName) +
                                       " && echo replaced") == "replaced\n";
        }
#else
        (void)byUnixProgram;
#endif
        if (!removeRecord()) {
            return false;
        }
        folder.writeFile(RecordName, recordText("pak", "zip"));
        return true;
    }
    // Writes the field in place, as another program would. False when the system kept it from
    // opening Corvan.exe for writing.
    bool rewriteField(std::string_view field) const {
        std::fstream file{test::fsPath(folder.pathOf("Corvan.exe")),
                          std::ios::in | std::ios::out | std::ios::binary};
        if (!file) {
            return false;
        }
        file.seekp(SuffixOffset);
        file.write(field.data(), static_cast<std::streamsize>(field.size()));
        return static_cast<bool>(file.flush());
    }
};

// The game's own files that carry the typed suffix already: a later change away from it would
// rename them as archives.
constexpr std::string_view IniInUseQuestion =
    "游戏文件夹里已经有2个后缀是ini的文件，它们不是这次要改名的资源包。\r\n改成ini以后，再改成别的"
    "后缀时，这些文件也会被一起改名，游戏可能因此出错。\r\n仍然要改成ini吗？";

class SuffixInUse : public ChangeTest {
  protected:
    void SetUp() override {
        ChangeTest::SetUp();
        folder.writeFile("config.ini", "config");
        folder.writeFile("USER.INI", "user");
    }
};

TEST_F(SuffixInUse, NoWritesNothingAndRenamesNothing) {
    const ChangeResult result = changeTo("ini", {No});

    EXPECT_EQ(result.status, ChangeStatus::SuffixInUseKept);
    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{PromptKind::RiskyQuestion, std::string{IniInUseQuestion}}));
    EXPECT_EQ(fieldBytes(), "pak\0"s);
    EXPECT_FALSE(folder.exists(RecordName));
    EXPECT_THAT(patcher.listArchives("pak"), ElementsAre("B.PAK", "a.pak", "中文存档.pak"));
    EXPECT_EQ(result.suffixText, "pak");
}

TEST_F(SuffixInUse, YesChangesAsUsualAndLeavesTheOtherFilesAlone) {
    const ChangeResult result = changeTo("ini", {Yes, Yes});

    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0],
              (ShownPrompt{PromptKind::RiskyQuestion, std::string{IniInUseQuestion}}));
    EXPECT_EQ(prompts.shown[1].kind, Question);
    EXPECT_EQ(result.status, ChangeStatus::Written);
    EXPECT_EQ(fieldBytes(), "ini\0"s);
    EXPECT_THAT(result.renamed, UnorderedElementsAre("B.PAK", "a.pak", "中文存档.pak"));
    EXPECT_EQ(folder.readFile("config.ini"), "config");
    EXPECT_EQ(folder.readFile("USER.INI"), "user");
}

// Where the files that carry the new suffix are the change's own archives, nothing is asked: a
// change of letter case only, and the click that finishes the recorded change.
TEST_F(SuffixInUse, IsNotAskedWhenTheCarriersAreTheChangesOwnArchives) {
    changeTo("PAK", {Yes});
    EXPECT_EQ(prompts.shown.at(0).kind, Question);

    writeTarget("zip\0"s);
    folder.writeFile(RecordName, recordText("PAK", "zip"));
    folder.writeFile("a.zip", "renamed before the cut");
    prompts.shown.clear();
    changeTo("zip", {Yes});
    EXPECT_EQ(prompts.shown.at(0).kind, Question);
}

// pak and zip are the game's archive suffixes: files that carry them are archives, never a reason
// to ask. Whatever else carries the typed one, the click writes the field first and then asks the
// rename question.
struct ArchiveSuffixCase {
    const char* field;  // the suffix the field holds before the click
    const char* typed;
    const char* unrelated;  // a file that carries the typed suffix already
};

class ArchiveSuffixInUse : public ChangeTest,
                           public testing::WithParamInterface<ArchiveSuffixCase> {};

TEST_P(ArchiveSuffixInUse, IsNeverAskedAboutAndTheRenameQuestionComesFirst) {
    const auto [field, typed, unrelated] = GetParam();
    writeTarget(field + "\0"s);
    folder.writeFile(unrelated, "unrelated");

    const ChangeResult result = changeTo(typed, {No});

    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{Question, "修改成功！文件后缀已修改为："s + typed +
                                                      "\r\n是否把" + field + "文件修改为" + typed +
                                                      "格式？"}));
    EXPECT_EQ(fieldBytes(), typed + "\0"s);
    EXPECT_EQ(folder.readFile(unrelated), "unrelated");
    EXPECT_EQ(result.status, ChangeStatus::Written);
}

INSTANTIATE_TEST_SUITE_P(Suffixes, ArchiveSuffixInUse,
                         testing::Values(ArchiveSuffixCase{"pak", "zip", "old.zip"},
                                         ArchiveSuffixCase{"pak", "ZIP", "old.zip"},
                                         ArchiveSuffixCase{"pak", "zIp", "mods.ZIP"},
                                         ArchiveSuffixCase{"zip", "pak", "stray.pak"},
                                         ArchiveSuffixCase{"zip", "PAK", "stray.pak"}));

// After a game update the field says pak again while the archives still carry zip. Changing to
// zip, with Enter on every prompt, writes the field and leaves every archive as it is.
TEST_F(PatcherTest, AfterAGameUpdateTheChangeToTheArchivesSuffixWritesTheFieldAndKeepsThem) {
    writeTarget("pak\0"s);
    folder.writeFile("a.zip", "a");
    folder.writeFile("中文存档.zip", "save");

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_EQ(result.status, ChangeStatus::Written);
    EXPECT_EQ(fieldBytes(), "zip\0"s);
    EXPECT_EQ(prompts.shown.at(0).kind, Question);
    EXPECT_THAT(folder.entries(),
                ElementsAre("Corvan.exe", "CorvanSuffix.exe", "a.zip", "中文存档.zip"));
    EXPECT_EQ(folder.readFile("a.zip"), "a");
    EXPECT_EQ(folder.readFile("中文存档.zip"), "save");
    EXPECT_EQ(result.suffixText, "zip");
}

TEST_F(RecordTest, IsWrittenBeforeTheFieldAndRemovedWhenTheRenamesAreDone) {
    std::string recordAtTheQuestion;
    prompts.onPrompt = [&](const std::string&) {
        recordAtTheQuestion = folder.readFile(RecordName);
    };

    changeTo("zip", {Yes});

    EXPECT_EQ(recordAtTheQuestion, recordText("pak", "zip"));
    EXPECT_FALSE(folder.exists(RecordName));
}

TEST_F(RecordTest, GoesOnNoAndOnARefusedWrite) {
    changeTo("zip", {No});
    EXPECT_FALSE(folder.exists(RecordName));

    writeTarget("pakX");
    changeTo("zip", {});
    EXPECT_FALSE(folder.exists(RecordName));
}

TEST_F(RecordTest, StaysWhileAnArchiveKeptItsName) {
    folder.writeFile("a.zip", "other");

    changeTo("zip", {Yes, Yes});

    EXPECT_EQ(folder.readFile(RecordName), recordText("pak", "zip"));
}

TEST_F(RecordTest, AtStartOneQuestionCountsTheArchivesLeftAndYesRenamesThem) {
    leaveUnfinishedChange();

    const auto result = start({Yes});

    ASSERT_TRUE(result);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{
                                   Question,
                                   "上次的后缀修改没有做完：Corvan.exe记着的后缀是zip，还有3个资"
                                   "源包的后缀是pak。\r\n是否现在把它们修改为zip格式？"}));
    EXPECT_THAT(result->renamed, UnorderedElementsAre("B.PAK", "a.pak", "中文存档.pak"));
    EXPECT_THAT(patcher.listArchives("pak"), IsEmpty());
    EXPECT_FALSE(folder.exists(RecordName));
    EXPECT_EQ(fieldBytes(), "zip\0"s);
}

// A rename made by a link and an unlink (NTFS through FUSE) and cut off between the two leaves
// the archive under its old and its new name, one file. At the next start the old name goes
// before the question, which then counts only the archives still left, and no later start asks
// again. Anything else under the new name keeps the old one: another file, or the same file with
// a third name besides.
struct CutOffRenameCase {
    const char* name;
    void (*make)(const TempFolder& folder);
    // The question's count of archives left; 0 for no question.
    int asked;
    // What stays of a.pak, the archive whose rename was cut off.
    bool oldNameStays;
};

class CutOffRenameAtStart : public RecordTest,
                            public testing::WithParamInterface<CutOffRenameCase> {};

TEST_P(CutOffRenameAtStart, SettlesOnlyTheArchivesOwnSecondName) {
    const CutOffRenameCase& cut = GetParam();
    leaveUnfinishedChange();
    GetParam().make(folder);

    const auto result = start({Yes});
    const std::vector<ShownPrompt> firstStart = prompts.shown;
    prompts.shown.clear();
    const auto restart = start({Yes});

    if (cut.asked == 0) {
        EXPECT_FALSE(result);
        EXPECT_THAT(firstStart, IsEmpty());
    } else {
        ASSERT_FALSE(firstStart.empty());
        EXPECT_EQ(
            firstStart.front(),
            (ShownPrompt{Question, "上次的后缀修改没有做完：Corvan.exe记着的后缀是zip，还有" +
                                       std::to_string(cut.asked) +
                                       "个资源包的后缀是pak。\r\n是否现在把它们修改为zip格式？"}));
    }
    EXPECT_EQ(folder.exists("a.pak"), cut.oldNameStays);
    EXPECT_EQ(folder.readFile("a.zip"), "a.pak");
    EXPECT_EQ(folder.exists(RecordName), cut.oldNameStays);
    if (!cut.oldNameStays) {
        EXPECT_FALSE(restart);
        EXPECT_THAT(prompts.shown, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, CutOffRenameAtStart,
    testing::Values(CutOffRenameCase{"LastArchive",
                                     [](const TempFolder& f) {
                                         f.makeHardLink("a.zip", "a.pak");
                                         for (const char* name : {"B.PAK", "中文存档.pak"}) {
                                             removeEntry(f, name);
                                         }
                                         f.writeFile("B.zip", "B.PAK");
                                         f.writeFile("中文存档.zip", "中文存档.pak");
                                     },
                                     0, false},
                    CutOffRenameCase{"OthersLeft",
                                     [](const TempFolder& f) { f.makeHardLink("a.zip", "a.pak"); },
                                     2, false},
                    CutOffRenameCase{"AnotherFile",
                                     [](const TempFolder& f) { f.writeFile("a.zip", "a.pak"); }, 3,
                                     true},
                    CutOffRenameCase{"AThirdName",
                                     [](const TempFolder& f) {
                                         f.makeHardLink("a.zip", "a.pak");
                                         f.makeHardLink("a.backup", "a.pak");
                                     },
                                     3, true}),
    [](const auto& info) { return std::string{info.param.name}; });

struct UnprovenFieldCase {
    const char* name;
    void (*make)(const TempFolder& folder);
};

class UnprovenFieldAtStart : public RecordTest,
                             public testing::WithParamInterface<UnprovenFieldCase> {};

// A field that holds no suffix by the strict reader proves nothing at start: no question, and the
// record stays. A field of another build whose text shows the record's new suffix in the box is
// no finished change either.
TEST_P(UnprovenFieldAtStart, KeepsTheRecordWithoutAQuestion) {
    leaveUnfinishedChange();
    GetParam().make(folder);
    const auto entries = folder.entries();

    EXPECT_FALSE(patcher.offerToFinishChange());

    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_EQ(folder.readFile(RecordName), recordText("pak", "zip"));
    EXPECT_EQ(folder.entries(), entries);
}

INSTANTIATE_TEST_SUITE_P(Fields, UnprovenFieldAtStart,
                         testing::Values(UnprovenFieldCase{"Unreadable",
                                                           [](const TempFolder& f) {
                                                               removeEntry(f, "Corvan.exe");
                                                               f.makeDirectory("Corvan.exe");
                                                           }},
                                         UnprovenFieldCase{"NoZeroByteBehindTheText",
                                                           [](const TempFolder& f) {
                                                               f.writeFile("Corvan.exe",
                                                                           executableBytes("zipX"));
                                                           }}),
                         [](const auto& info) { return info.param.name; });

// No at the start is final, as after the change's own question: the record goes, the archives
// keep their names, and the next start asks nothing.
TEST_F(RecordTest, AtStartNoIsFinal) {
    leaveUnfinishedChange();
    auto expected = folder.entries();
    std::erase(expected, RecordName);

    ASSERT_TRUE(start({No}));
    EXPECT_EQ(folder.entries(), expected);

    EXPECT_FALSE(start({}));
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_THAT(patcher.listArchives("pak"), ElementsAre("B.PAK", "a.pak", "中文存档.pak"));
}

struct BlockedRenameCase {
    const char* name;
    // Names that the renames to zip run into, each holding other bytes.
    std::vector<std::string> taken;
    bool asks;
};

class StartAfterACollision : public RecordTest,
                             public testing::WithParamInterface<BlockedRenameCase> {};

// The start asks only when at least one archive can move now. Archives that cannot keep the
// record without a word, and a click on the same suffix renames them once their way is clear.
TEST_P(StartAfterACollision, AsksOnlyWhenAnArchiveCanMove) {
    leaveUnfinishedChange();
    for (const std::string& name : GetParam().taken) {
        folder.writeFile(name, "other");
    }

    EXPECT_EQ(start({Yes}).has_value(), GetParam().asks);

    EXPECT_EQ(prompts.shown.empty(), !GetParam().asks);
    EXPECT_EQ(folder.readFile(RecordName), recordText("pak", "zip"));
    for (const std::string& name : GetParam().taken) {
        EXPECT_EQ(folder.readFile(name), "other");
        removeEntry(folder, name);
    }
    EXPECT_EQ(changeTo("zip", {Yes}).kept, std::vector<KeptArchive>{});
    EXPECT_THAT(patcher.listArchives("pak"), IsEmpty());
    EXPECT_FALSE(folder.exists(RecordName));
}

INSTANTIATE_TEST_SUITE_P(Collisions, StartAfterACollision,
                         testing::Values(
                             BlockedRenameCase{
                                 "EveryNewNameTaken", {"B.zip", "a.zip", "中文存档.zip"}, false},
                             BlockedRenameCase{"OneNewNameFree", {"B.zip", "a.zip"}, true}),
                         [](const auto& info) { return info.param.name; });

// A change from pak to `to` cut off with one archive left that no rename can move now.
struct UnmovableCase {
    const char* name;
    const char* to;
    // Lays out the folder's archives; the field and the record are there already.
    void (*lay)(const TempFolder& folder);
    // The folder has no write permission for anyone; on Linux the start runs as an ordinary
    // user, as root may write it all the same.
    bool readOnlyFolder;
};

class StartWithUnmovableArchive : public PatcherTest,
                                  public testing::WithParamInterface<UnmovableCase> {};

// The finish question comes only when a rename can succeed by the rename's own rules: a No
// must be able to remove the record, and a Yes to rename something. Otherwise the record stays
// without a word, as the folder's state asks nothing of the player that a click could not.
TEST_P(StartWithUnmovableArchive, AsksNothingAndKeepsTheRecord) {
    const UnmovableCase& c = GetParam();
    writeTarget(std::string{c.to} + '\0');
    folder.writeFile(BackupName, executableBytes("pak\0"s));
    folder.writeFile(RecordName, recordText("pak", c.to));
    c.lay(folder);
    const auto before = folder.entries();
    const auto start = [this] {
        EXPECT_TRUE(findTarget({folder.path(), "CorvanSuffix.exe"}));
        return patcher.offerToFinishChange().has_value() || !prompts.shown.empty() ? 1 : 0;
    };

#ifdef _WIN32
    if (c.readOnlyFolder) {
        // Wine shows the Unix permission, which only the Unix side sets on a folder.
        folder.runUnixShell("chmod a-w .");
        EXPECT_EQ(start(), 0);
        folder.runUnixShell("chmod u+w .");
    } else
#else
    if (c.readOnlyFolder) {
        namespace fs = std::filesystem;
        fs::permissions(test::fsPath(folder.path()),
                        fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(test::fsPath(folder.path()),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        EXPECT_EQ(test::runAsOrdinaryUser(start), 0);
        fs::permissions(test::fsPath(folder.path()), fs::perms::owner_all, fs::perm_options::add);
    } else
#endif
    {
        EXPECT_EQ(start(), 0);
    }

    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(folder.readFile(RecordName), recordText("pak", c.to));
}

const UnmovableCase UnmovableArchives[] = {
    {"NewNameTaken", "zip",
     [](const TempFolder& f) {
         f.writeFile("a.pak", "a");
         f.writeFile("a.zip", "other");
     },
     false},
#ifdef _WIN32
    // Under Wine: a link, which Wine would rename as the file it leads to, and names that
    // Windows cannot address, made on the Unix side.
    {"LinkUnderWine", "zip",
     [](const TempFolder& f) {
         f.writeFile("target", "a");
         f.makeSymlink("a.pak", "target");
     },
     false},
    {"ReservedName", "zip", [](const TempFolder& f) { f.runUnixShell("echo a > CON.pak"); }, false},
    {"NameWithAColon", "zip", [](const TempFolder& f) { f.runUnixShell("echo a > q:x.pak"); },
     false},
#endif
    // A twin in another letter case holds the new name on a file system that minds case; under
    // Wine only the Unix side can make the two.
    {"CaseTwin", "PAK",
     [](const TempFolder& f) {
#ifdef _WIN32
         f.runUnixShell("echo a > a.pak && echo other > a.PAK");
#else
         f.writeFile("a.pak", "a");
         f.writeFile("a.PAK", "other");
#endif
     },
     false},
    // The folder became read-only after the change was cut off: no rename, and no removal of the
    // record, is possible.
    {"ReadOnlyFolder", "zip", [](const TempFolder& f) { f.writeFile("a.pak", "a"); }, true},
};

INSTANTIATE_TEST_SUITE_P(Archives, StartWithUnmovableArchive, testing::ValuesIn(UnmovableArchives),
                         [](const auto& info) { return std::string{info.param.name}; });

// "Click 确定修改 again": the suffix the field already holds offers the unfinished renames in the
// change's own question.
TEST_F(RecordTest, TheSameSuffixAgainOffersTheUnfinishedRenames) {
    leaveUnfinishedChange();

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{
                    Question, "修改成功！文件后缀已修改为：zip\r\n是否把pak文件修改为zip格式？"}));
    EXPECT_EQ(result.oldSuffix, "pak");
    EXPECT_THAT(result.renamed, UnorderedElementsAre("B.PAK", "a.pak", "中文存档.pak"));
    EXPECT_FALSE(folder.exists(RecordName));
}

TEST_F(RecordTest, ANewChangeReplacesTheRecord) {
    leaveUnfinishedChange();
    folder.writeFile("old.zip", "old");

    const ChangeResult result = changeTo("7z", {Yes});

    EXPECT_EQ(result.oldSuffix, "zip");
    EXPECT_THAT(result.renamed, UnorderedElementsAre("old.zip"));
    EXPECT_FALSE(folder.exists(RecordName));
    EXPECT_THAT(patcher.listArchives("pak"), ElementsAre("B.PAK", "a.pak", "中文存档.pak"));
}

#ifndef _WIN32
class HeldTargetAtStart : public RecordTest,
                          public testing::WithParamInterface<HoldingProcess::Hold> {};

// A change cut off earlier is not finished under a running game: the start asks nothing and
// keeps the record; the first start after the game has ended asks.
TEST_P(HeldTargetAtStart, KeepsTheUnfinishedChangeForAStartWithoutTheGame) {
    leaveUnfinishedChange();
    const auto entries = folder.entries();
    {
        HoldingProcess game{folder.pathOf("Corvan.exe"), GetParam()};
        ASSERT_TRUE(game.holding());

        EXPECT_FALSE(start({}));

        EXPECT_THAT(prompts.shown, IsEmpty());
        EXPECT_EQ(folder.entries(), entries);
    }

    EXPECT_TRUE(start({Yes}));
    EXPECT_FALSE(folder.exists(RecordName));
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldTargetAtStart,
                         testing::Values(HoldingProcess::Hold::Open, HoldingProcess::Hold::Mapped),
                         [](const auto& info) {
                             return info.param == HoldingProcess::Hold::Open ? "Open" : "Mapped";
                         });
#endif

struct StaleRecordCase {
    const char* name;
    std::string field;
    std::string record;
};

class StaleRecord : public RecordTest, public testing::WithParamInterface<StaleRecordCase> {};

// A record that no longer matches the folder is dropped without a word.
TEST_P(StaleRecord, IsRemovedSilently) {
    writeTarget(GetParam().field);
    folder.writeFile(RecordName, GetParam().record);
    const auto before = folder.entries();

    EXPECT_FALSE(start({}));

    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_FALSE(folder.exists(RecordName));
    auto expected = before;
    std::erase(expected, RecordName);
    EXPECT_EQ(folder.entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, StaleRecord,
    testing::Values(StaleRecordCase{"ChangedBack", "pak\0"s, recordText("pak", "zip")},
                    StaleRecordCase{"ChangedElsewhere", "7z\0"s, recordText("pak", "zip")},
                    StaleRecordCase{"NothingLeft", "zip\0"s, recordText("rar", "zip")}),
    [](const auto& info) { return info.param.name; });

// When this run puts its question or renames the archives.
enum class RecordMoment { ChangeQuestion, ChangeRenames, StartQuestion };

struct ReplacedRecordCase {
    const char* name;
    RecordMoment moment;
    bool answer;
    bool byUnixProgram = false;
};

class ReplacedRecord : public RecordTest, public testing::WithParamInterface<ReplacedRecordCase> {};

// The removal at the end takes the record that this run read or wrote, never another one that
// has taken its name since, though its bytes are the same. Windows refuses to remove a record
// that the tool holds open, so there a Windows program cannot put its own in the first place;
// under Wine a Unix program can.
TEST_P(ReplacedRecord, IsLeftToTheOtherTool) {
    std::optional<bool> replaced;
    const auto replaceOnce = [&] {
        if (!replaced) {
            replaced = replaceRecord(GetParam().byUnixProgram);
        }
    };
    if (GetParam().moment == RecordMoment::ChangeRenames) {
        prompts.onProgress = [&](std::size_t done) {
            if (done == 1) {
                replaceOnce();
            }
        };
    } else {
        prompts.onPrompt = [&](const std::string&) { replaceOnce(); };
    }

    if (GetParam().moment == RecordMoment::StartQuestion) {
        leaveUnfinishedChange();
        start({GetParam().answer});
    } else {
        changeTo("zip", {GetParam().answer});
    }

    ASSERT_TRUE(replaced.has_value()) << "the moment never came";
#ifdef _WIN32
    EXPECT_TRUE(*replaced || !GetParam().byUnixProgram);
#else
    EXPECT_TRUE(*replaced);
#endif
    if (*replaced) {
        EXPECT_EQ(folder.readFile(RecordName), recordText("pak", "zip"));
    } else {
        EXPECT_FALSE(folder.exists(RecordName));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, ReplacedRecord,
    testing::Values(ReplacedRecordCase{"ChangeQuestionNo", RecordMoment::ChangeQuestion, No},
                    ReplacedRecordCase{"ChangeRenamesYes", RecordMoment::ChangeRenames, Yes},
                    ReplacedRecordCase{"StartQuestionNo", RecordMoment::StartQuestion, No},
                    ReplacedRecordCase{"StartQuestionYes", RecordMoment::StartQuestion, Yes}),
    [](const auto& info) { return info.param.name; });

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    RecordsOfUnixPrograms, ReplacedRecord,
    testing::Values(ReplacedRecordCase{"ChangeQuestionNo", RecordMoment::ChangeQuestion, No, true},
                    ReplacedRecordCase{"ChangeRenamesYes", RecordMoment::ChangeRenames, Yes, true},
                    ReplacedRecordCase{"StartQuestionNo", RecordMoment::StartQuestion, No, true},
                    ReplacedRecordCase{"StartQuestionYes", RecordMoment::StartQuestion, Yes, true}),
    [](const auto& info) { return info.param.name; });
#endif

// What another program does while the rename question is up.
enum class Overtaking { Nothing, FieldRewritten, RecordReplaced, RecordRemoved };

struct OvertakenCase {
    const char* name;
    RecordMoment moment;
    Overtaking what;
};

class OvertakenRenames : public RecordTest, public testing::WithParamInterface<OvertakenCase> {
  protected:
    // False when the system kept the other program out.
    bool overtake() const {
        switch (GetParam().what) {
            case Overtaking::Nothing:
                return false;
            case Overtaking::FieldRewritten:
                return rewriteField("7z\0\0"s);
            case Overtaking::RecordReplaced:
                return replaceRecord();
            case Overtaking::RecordRemoved:
                return removeRecord();
        }
        return false;
    }
};

// A write to the field or the record that slipped in while the question was up is caught after
// the Yes: nothing is renamed, the player is told, and what the other program left stays as it
// left it. Windows keeps other programs from writing Corvan.exe and the record while the tool
// holds them, so there the renames go ahead.
TEST_P(OvertakenRenames, RenameNothingAndLeaveTheOtherWriteAlone) {
    std::optional<bool> overtaken;
    prompts.onPrompt = [&](const std::string&) {
        if (!overtaken) {
            overtaken = overtake();
        }
    };

    if (GetParam().moment == RecordMoment::StartQuestion) {
        leaveUnfinishedChange();
        start({Yes});
    } else {
        changeTo("zip", {Yes});
    }

    ASSERT_TRUE(overtaken.has_value()) << "no question came";
#ifndef _WIN32
    EXPECT_EQ(*overtaken, GetParam().what != Overtaking::Nothing);
#endif
    EXPECT_EQ(folder.exists("a.pak"), *overtaken);
    EXPECT_EQ(folder.exists("a.zip"), !*overtaken);
    EXPECT_EQ(prompts.shown.back().text == OvertakenText, *overtaken);
    switch (*overtaken ? GetParam().what : Overtaking::Nothing) {
        case Overtaking::Nothing:
        case Overtaking::RecordRemoved:
            EXPECT_FALSE(folder.exists(RecordName));
            break;
        case Overtaking::FieldRewritten:
            EXPECT_EQ(fieldBytes(), "7z\0\0"s);
            EXPECT_EQ(folder.readFile(RecordName), recordText("pak", "zip"));
            break;
        case Overtaking::RecordReplaced:
            EXPECT_EQ(folder.readFile(RecordName), recordText("pak", "zip"));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, OvertakenRenames,
    testing::Values(OvertakenCase{"ChangeNothing", RecordMoment::ChangeQuestion,
                                  Overtaking::Nothing},
                    OvertakenCase{"ChangeFieldRewritten", RecordMoment::ChangeQuestion,
                                  Overtaking::FieldRewritten},
                    OvertakenCase{"ChangeRecordReplaced", RecordMoment::ChangeQuestion,
                                  Overtaking::RecordReplaced},
                    OvertakenCase{"ChangeRecordRemoved", RecordMoment::ChangeQuestion,
                                  Overtaking::RecordRemoved},
                    OvertakenCase{"StartNothing", RecordMoment::StartQuestion, Overtaking::Nothing},
                    OvertakenCase{"StartFieldRewritten", RecordMoment::StartQuestion,
                                  Overtaking::FieldRewritten},
                    OvertakenCase{"StartRecordReplaced", RecordMoment::StartQuestion,
                                  Overtaking::RecordReplaced}),
    [](const auto& info) { return info.param.name; });

enum class Hostile { LinkToTarget, LinkToARecord, Directory, Garbage, TooLong };

struct HostileRecordCase {
    const char* name;
    Hostile kind;
};

class HostileRecord : public RecordTest, public testing::WithParamInterface<HostileRecordCase> {
  protected:
    void makeRecord() {
        switch (GetParam().kind) {
            case Hostile::LinkToTarget:
                return folder.makeSymlink(RecordName, folder.pathOf("Corvan.exe"));
            case Hostile::LinkToARecord:
                outside.writeFile("record", recordText("pak", "zip"));
                return folder.makeSymlink(RecordName, outside.pathOf("record"));
            case Hostile::Directory:
                folder.makeDirectory(RecordName);
                return folder.writeFile(RecordName + "/inside", recordText("pak", "zip"));
            case Hostile::Garbage:
                return folder.writeFile(RecordName, "from pak to zip");
            case Hostile::TooLong:
                return folder.writeFile(RecordName,
                                        recordText("pak", "zip") + std::string(64, ' '));
        }
    }
    TempFolder outside{"outside"};
};

// A record that is not a plain file of ours is never followed, trusted or removed: the start
// asks nothing and a change is refused before anything is written.
TEST_P(HostileRecord, IsNeitherTrustedNorRemoved) {
#ifdef _WIN32
    if (GetParam().kind == Hostile::LinkToTarget || GetParam().kind == Hostile::LinkToARecord) {
        GTEST_SKIP() << "links are made on POSIX only";
    }
#endif
    writeTarget("zip\0"s);
    makeRecord();
    const auto before = folder.entries();
    const std::string target = folder.readFile("Corvan.exe");

    EXPECT_FALSE(start({}));
    const ChangeResult result = changeTo("7z", {});

    EXPECT_EQ(result.status, ChangeStatus::RecordInTheWay);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{
                                   Warning,
                                   "文件夹里的“Corvan.exe.改名中”不是本工具的记录，为免出错没有"
                                   "做任何修改。\r\n请查看并移走它，再点“确定修改”。"}));
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(folder.readFile("Corvan.exe"), target);
    EXPECT_EQ(outside.readFile("record"),
              GetParam().kind == Hostile::LinkToARecord ? recordText("pak", "zip") : "");
}

// Writing or removing the record never replaces or removes such an entry either, nor what a
// link points to.
TEST_P(HostileRecord, IsNeitherReplacedNorRemovedByTheRecordsOwnWriteAndRemoval) {
#ifdef _WIN32
    if (GetParam().kind == Hostile::LinkToTarget || GetParam().kind == Hostile::LinkToARecord) {
        GTEST_SKIP() << "links are made on POSIX only";
    }
#endif
    makeRecord();
    const std::string path = folder.pathOf(RecordName);
    const EntryKind kind = entryKind(path);
    const std::string bytes = folder.readFile(RecordName);
    const std::string target = folder.readFile("Corvan.exe");

    const auto held = holdFolder(folder.path());
    EXPECT_EQ(
        writeChangeRecord(*held, {*Suffix::of("pak"), *Suffix::of("7z")}, readChangeRecord(*held))
            .error,
        FileError::Exists);
    removeChangeRecord(*held, readChangeRecord(*held).file);

    EXPECT_EQ(entryKind(path), kind);
    // Compared without EXPECT_EQ, which would print all of Corvan.exe through the link.
    EXPECT_TRUE(folder.readFile(RecordName) == bytes) << "the entry's bytes changed";
    EXPECT_TRUE(folder.readFile("Corvan.exe") == target) << "Corvan.exe changed";
    EXPECT_EQ(folder.readFile(RecordName + "/inside"),
              GetParam().kind == Hostile::Directory ? recordText("pak", "zip") : "");
}

INSTANTIATE_TEST_SUITE_P(Records, HostileRecord,
                         testing::Values(HostileRecordCase{"LinkToTarget", Hostile::LinkToTarget},
                                         HostileRecordCase{"LinkToARecord", Hostile::LinkToARecord},
                                         HostileRecordCase{"Directory", Hostile::Directory},
                                         HostileRecordCase{"Garbage", Hostile::Garbage},
                                         HostileRecordCase{"TooLong", Hostile::TooLong}),
                         [](const auto& info) { return info.param.name; });

struct NeverWrittenRecordCase {
    const char* name;
    std::string from;
    std::string to;
};

class NeverWrittenRecord : public RecordTest,
                           public testing::WithParamInterface<NeverWrittenRecordCase> {};

// The tool never records a change of program files' suffix, nor one from a suffix to itself, so
// such a record is not ours: the start asks nothing, a click with the field's own suffix is
// refused as any other, and no file is renamed or removed.
TEST_P(NeverWrittenRecord, IsNeitherActedOnNorRemoved) {
    const NeverWrittenRecordCase& row = GetParam();
    const std::string field = namesProgramFiles(*Suffix::of(row.to)) ? "pak" : row.to;
    writeTarget(field + "\0"s);
    folder.writeFile(RecordName, recordText(row.from, row.to));
    for (const std::string& suffix : {row.from, row.to}) {
        folder.writeFile("fmod." + suffix, "program");
    }
    const auto before = folder.entries();
    const std::string target = folder.readFile("Corvan.exe");

    EXPECT_FALSE(start({}));
    const ChangeResult result = changeTo(field, {});

    EXPECT_EQ(result.status, ChangeStatus::RecordInTheWay);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Warning, RecordInTheWayWarning}));
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(folder.readFile("Corvan.exe"), target);
    EXPECT_EQ(folder.readFile(RecordName), recordText(row.from, row.to));
}

INSTANTIATE_TEST_SUITE_P(Records, NeverWrittenRecord,
                         testing::Values(NeverWrittenRecordCase{"FromDllToPak", "dll", "pak"},
                                         NeverWrittenRecordCase{"FromDllInCapitals", "DLL", "zip"},
                                         NeverWrittenRecordCase{"FromExe", "exe", "zip"},
                                         NeverWrittenRecordCase{"FromSysMixedCase", "sYs", "zip"},
                                         NeverWrittenRecordCase{"ToBat", "zip", "Bat"},
                                         NeverWrittenRecordCase{"ToMsi", "pak", "MSI"},
                                         NeverWrittenRecordCase{"FromScrToCmd", "scr", "cmd"},
                                         NeverWrittenRecordCase{"FromPakToPak", "pak", "pak"}),
                         [](const auto& info) { return info.param.name; });

// What may lie under the temporary names of the restore and the backup at a start besides a copy
// cut off there.
struct LeftoverCase {
    const char* name;
    void (*make)(const TempFolder& folder);
    const char* entry;  // the entry looked at
    bool removed;
};

class Leftover : public RestoreTest, public testing::WithParamInterface<LeftoverCase> {};

// Only a copy that holds the very bytes of the file it was made from, and is another file, goes
// at the start, or a second name that the backup's own copy left: then nothing is lost with it.
// A player's file under that name, a link, a file of more names, stays as it is.
TEST_P(Leftover, UnderTheTemporaryNameGoesOnlyWhenItIsACopy) {
    GetParam().make(folder);
    const std::string partial = GetParam().entry;
    const std::string before = folder.readFile(partial);

    (void)patcher.offerToFinishChange();

    EXPECT_EQ(folder.exists(partial), !GetParam().removed);
    if (!GetParam().removed) {
        EXPECT_EQ(folder.readFile(partial), before);
    }
    EXPECT_EQ(folder.readFile(BackupName), executableBytes("pak\0"s));
}

const LeftoverCase Leftovers[] = {
    {"CopyOfTheBackup",
     [](const TempFolder& f) { f.writeFile("Corvan.exe.partial", f.readFile(BackupName)); },
     "Corvan.exe.partial", true},
    {"SecondCopyBesideAPlayersFile",
     [](const TempFolder& f) {
         f.writeFile("Corvan.exe.partial", "mine");
         f.writeFile("Corvan.exe.partial2", f.readFile(BackupName));
     },
     "Corvan.exe.partial2", true},
    {"PlayersFileBeforeASecondCopy",
     [](const TempFolder& f) {
         f.writeFile("Corvan.exe.partial", "mine");
         f.writeFile("Corvan.exe.partial2", f.readFile(BackupName));
     },
     "Corvan.exe.partial", false},
    {"CutShort",
     [](const TempFolder& f) {
         f.writeFile("Corvan.exe.partial", f.readFile(BackupName).substr(0, SuffixOffset));
     },
     "Corvan.exe.partial", false},
    // Of its source's size, with other bytes: a player's file, or an older copy.
    {"SameSizeAsTheBackupOtherBytes",
     [](const TempFolder& f) { f.writeFile("Corvan.exe.partial", f.readFile("Corvan.exe")); },
     "Corvan.exe.partial", false},
    {"CopyOfTheTarget",
     [](const TempFolder& f) { f.writeFile(BackupName + ".partial", f.readFile("Corvan.exe")); },
     "Corvan.exe.备份.partial", true},
    {"SameSizeAsTheTargetOtherBytes",
     [](const TempFolder& f) { f.writeFile(BackupName + ".partial", f.readFile(BackupName)); },
     "Corvan.exe.备份.partial", false},
    {"SecondNameOfTheBackup",
     [](const TempFolder& f) { f.makeHardLink("Corvan.exe.partial", BackupName); },
     "Corvan.exe.partial", false},
    {"LinkToTheBackup",
     [](const TempFolder& f) { f.makeSymlink("Corvan.exe.partial", f.pathOf(BackupName)); },
     "Corvan.exe.partial", false},
    {"Directory", [](const TempFolder& f) { f.makeDirectory("Corvan.exe.partial"); },
     "Corvan.exe.partial", false},
    // Each name leads to the other: the leftover is its source itself.
    {"TargetALinkToTheBackupsLeftover",
     [](const TempFolder& f) {
         f.writeFile(BackupName + ".partial", f.readFile("Corvan.exe"));
         removeEntry(f, "Corvan.exe");
         f.makeSymlink("Corvan.exe", BackupName + ".partial");
     },
     "Corvan.exe.备份.partial", false},
    {"BackupALinkToTheTargetsLeftover",
     [](const TempFolder& f) {
         f.writeFile("Corvan.exe.partial", f.readFile(BackupName));
         removeEntry(f, BackupName);
         f.makeSymlink(BackupName, "Corvan.exe.partial");
     },
     "Corvan.exe.partial", false},
    {"CopyWithASecondName",
     [](const TempFolder& f) {
         f.writeFile("Corvan.exe.partial", f.readFile(BackupName));
         f.makeHardLink("spare", "Corvan.exe.partial");
     },
     "Corvan.exe.partial", false},
    // What a backup put in place by a link and an unlink leaves when it is cut off between the
    // two: the name goes, the backup stays.
    {"SecondNameLeftByTheBackup",
     [](const TempFolder& f) { f.makeHardLink(BackupName + ".partial", BackupName); },
     "Corvan.exe.备份.partial", true},
    {"ThirdNameOfTheBackup",
     [](const TempFolder& f) {
         f.makeHardLink(BackupName + ".partial", BackupName);
         f.makeHardLink("spare", BackupName);
     },
     "Corvan.exe.备份.partial", false},
};

INSTANTIATE_TEST_SUITE_P(Entries, Leftover, testing::ValuesIn(Leftovers),
                         [](const auto& info) { return info.param.name; });

class LeftoverRemoval : public RestoreTest {
  protected:
    void SetUp() override {
        RestoreTest::SetUp();
        folder.writeFile("Corvan.exe.partial", backupBytes);
        entries = folder.entries();
    }
    void TearDown() override { setFileStepHook(nullptr); }

    // A player's program moves its own file to `name`, replacing what is there; under Wine a
    // Unix program, whom no Windows sharing stops.
    void movePlayersFileTo(const std::string& name) const {
#ifdef _WIN32
        folder.runUnixShell("printf mine > player && mv player " + test::shellQuoted(name));
#else
        folder.writeFile("player", "mine");
        std::filesystem::rename(test::fsPath(folder.pathOf("player")),
                                test::fsPath(folder.pathOf(name)));
#endif
    }

    std::vector<std::string> entries;
};

// The leftover was compared, and a player's file has taken its name since: the very file that
// was compared is the only one that may go, so the player's file stays where it was put.
TEST_F(LeftoverRemoval, KeepsAPlayersFilePutAtItsNameAfterTheComparison) {
    setFileStepHook([this](FileStep step, const std::string& path) {
        if (step == FileStep::LeftoverFound) {
            movePlayersFileTo(fileNameOf(path));
        }
    });

    (void)patcher.offerToFinishChange();

    EXPECT_EQ(folder.readFile("Corvan.exe.partial"), "mine");
    EXPECT_EQ(folder.entries(), entries);
}

#ifndef _WIN32
// A spare copy of another user's is not this user's to remove.
TEST_F(LeftoverRemoval, KeepsACopyOfAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user takes root";
    }
    ASSERT_EQ(
        chown(folder.pathOf("Corvan.exe.partial").c_str(), test::OrdinaryUser, test::OrdinaryUser),
        0);

    (void)patcher.offerToFinishChange();

    EXPECT_EQ(folder.entries(), entries);
    EXPECT_TRUE(folder.readFile("Corvan.exe.partial") == backupBytes);
}
#endif

// --- A game folder swapped at its path -----------------------------------------------------

// A game folder that is moved away from outside the program while an operation holds it, as a
// player might in a file manager, and another game put at its path.
class SwappedGameFolder : public RecordTest {
  protected:
    void TearDown() override { std::filesystem::remove_all(test::fsPath(listed)); }

    // Moves the folder to `listed`, under Wine from the Unix side, since Windows itself refuses
    // to move a held folder, and gives the contents of the other game now at its path: an
    // executable of the very build the operation works on, archives of the same names and a
    // record.
    std::map<std::string, std::string> swap() const {
#ifdef _WIN32
        folder.runUnixShell("mv \"$PWD\" \"$PWD-listed\"");
#else
        std::filesystem::rename(test::fsPath(folder.path()), test::fsPath(listed));
#endif
        std::filesystem::create_directory(test::fsPath(folder.path()));
        folder.writeFile("Corvan.exe", executableBytes("zip\0"s));
        for (const char* archive : {"a.pak", "B.PAK", "中文存档.pak"}) {
            folder.writeFile(archive, "other game");
        }
        folder.writeFile(RecordName, recordText("pak", "zip"));
        return contentsOf(folder.path());
    }

    const std::string listed = folder.path() + "-listed";
};

enum class Operation { BackupOffer, Restore, Change };

struct SwappedWhileAskedCase {
    const char* name;
    Operation operation;
    // The question during which the folder is swapped, and what the player is told last.
    std::string question;
    std::string told;
};

class FolderSwappedWhileAsked : public SwappedGameFolder,
                                public testing::WithParamInterface<SwappedWhileAskedCase> {};

// The player answers Yes for the folder at its path, but another game has taken that path while
// the question was up. Nothing reaches the other game, and the player is told that the folder
// moved. The moved folder gets no backup and no restore either; a change had written its field
// before the question, and its record waits there for the next start in it.
TEST_P(FolderSwappedWhileAsked, ReachesNothingOfTheOtherGameAndSaysTheFolderMoved) {
    const SwappedWhileAskedCase& row = GetParam();
    if (row.operation == Operation::BackupOffer) {
        removeEntry(folder, BackupName);
    } else if (row.operation == Operation::Restore) {
        writeTarget("zip\0"s);
    }
    std::map<std::string, std::string> held = contentsOf(folder.path());
    std::map<std::string, std::string> other;
    prompts.onPrompt = [&](const std::string& text) {
        if (text == row.question) {
            other = swap();
        }
    };
    prompts.script({Yes});

    switch (row.operation) {
        case Operation::BackupOffer:
            (void)patcher.offerBackup();
            break;
        case Operation::Restore:
            (void)patcher.restoreFromBackup();
            break;
        case Operation::Change:
            (void)patcher.applySuffixChange("zip");
            held["Corvan.exe"] = executableBytes("zip\0"s);
            held[RecordName] = recordText("pak", "zip");
            break;
    }

    ASSERT_FALSE(other.empty()) << "the question was never asked";
    EXPECT_TRUE(contentsOf(folder.path()) == other) << "the other game was written";
    EXPECT_EQ(prompts.shown.back(), (ShownPrompt{Warning, row.told}));
    EXPECT_TRUE(contentsOf(listed) == held) << "the moved folder was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FolderSwappedWhileAsked,
    testing::Values(
        SwappedWhileAskedCase{"BackupOffer", Operation::BackupOffer, BackupQuestion,
                              "备份失败：游戏文件夹已被移走或改名。\r\n没有生成备份，下次启动时会"
                              "再次询问。"},
        SwappedWhileAskedCase{"Restore", Operation::Restore, RestoreQuestion,
                              "恢复失败：游戏文件夹已被移走或改名。\r\nCorvan.exe和备份都没有改变。"},
        SwappedWhileAskedCase{"Change", Operation::Change, confirmationText("zip", "pak"),
                              "后缀已修改，但资源包没有改名：游戏文件夹已被移走或改名。\r\n下次用本"
                              "工具打开这个游戏文件夹时，会询问是否继续改名。"}),
    [](const auto& info) { return info.param.name; });

// The game folder is swapped after the first rename. No rename and no removal meant for the
// listed folder reaches the other one. On Linux the renames go on in the listed folder, wherever
// it is now, and its record goes from it. On Windows the held folder cannot be moved at all;
// under Wine it can be from the Unix side, and the renames then stop, whichever archive came
// first: the rest are told as moved away, and the record stays in the listed folder for its next
// start.
TEST_F(SwappedGameFolder, DuringTheRenamesTheOtherFolderNeverGetsThem) {
    std::map<std::string, std::string> other;
    bool movedByWindows = false;
    setFileStepHook([&, swapped = false](FileStep step, const std::string&) mutable {
        if (step != FileStep::Renamed || std::exchange(swapped, true)) {
            return;
        }
#ifdef _WIN32
        movedByWindows = MoveFileExW(test::fsPath(folder.path()).c_str(),
                                     test::fsPath(listed).c_str(), 0) != FALSE;
#endif
        if (!movedByWindows) {
            other = swap();
        }
    });

    const ChangeResult result = changeTo("zip", {Yes});
    setFileStepHook(nullptr);

    EXPECT_FALSE(movedByWindows);
    EXPECT_TRUE(contentsOf(folder.path()) == other) << "the other game was written";
    const std::map<std::string, std::string> zipNames = {
        {"B.PAK", "B.zip"}, {"a.pak", "a.zip"}, {"中文存档.pak", "中文存档.zip"}};
#ifdef _WIN32
    ASSERT_EQ(result.renamed.size(), 1u);
    const std::string& first = result.renamed.front();
    std::vector<KeptArchive> kept;
    std::vector<std::string> listedEntries = {"Corvan.exe", BackupName, RecordName,
                                              "CorvanSuffix.exe", "old.lzma", "readme"};
    for (const auto& [archive, zipName] : zipNames) {
        listedEntries.push_back(archive == first ? zipName : archive);
        if (archive != first) {
            kept.push_back({archive, RenameProblem::NoLongerAnArchive});
        }
    }
    std::sort(listedEntries.begin(), listedEntries.end());
    EXPECT_EQ(result.kept, kept);
    EXPECT_EQ(entriesOf(listed), listedEntries);
#else
    EXPECT_THAT(result.renamed, UnorderedElementsAre("B.PAK", "a.pak", "中文存档.pak"));
    EXPECT_THAT(result.kept, IsEmpty());
    EXPECT_THAT(entriesOf(listed),
                ElementsAre("B.zip", "Corvan.exe", BackupName, "CorvanSuffix.exe", "a.zip",
                            "old.lzma", "readme", "中文存档.zip"));
#endif
}

#ifndef _WIN32
// The folder cannot be listed after the field was written: the player is told why, and the
// record stays for the next start.
TEST_F(RecordTest, AListingThatFailsAfterTheWriteIsToldAndTheRecordStays) {
    prompts.onPrompt = [this](const std::string& text) {
        if (text.starts_with("修改成功")) {
            std::filesystem::rename(test::fsPath(folder.path()),
                                    test::fsPath(folder.path() + "-moved"));
        }
    };

    const ChangeResult result = changeTo("zip", {Yes});
    std::filesystem::rename(test::fsPath(folder.path() + "-moved"), test::fsPath(folder.path()));

    EXPECT_EQ(result.listingFailure, ListingFailure::FolderMoved);
    EXPECT_EQ(prompts.shown.back(),
              (ShownPrompt{Warning,
                           "后缀已修改，但资源包没有改名：游戏文件夹已被移走或改名。\r\n"
                           "下次用本工具打开这个游戏文件夹时，会询问是否继续改名。"}));
    EXPECT_EQ(folder.readFile(RecordName), recordText("pak", "zip"));
    EXPECT_THAT(patcher.listArchives("pak"), ElementsAre("B.PAK", "a.pak", "中文存档.pak"));
}

TEST_F(RecordTest, AFolderWithoutReadPermissionIsToldAsUnreadable) {
    namespace fs = std::filesystem;
    fs::permissions(test::fsPath(folder.pathOf("Corvan.exe")), fs::perms::others_write,
                    fs::perm_options::add);
    fs::permissions(test::fsPath(folder.path()), fs::perms::owner_write | fs::perms::owner_exec |
                                                     fs::perms::others_write |
                                                     fs::perms::others_exec);

    const int listing = test::runAsOrdinaryUser([this] {
        const ChangeResult result = changeTo("zip", {Yes});
        return result.listingFailure == ListingFailure::FolderUnreadable &&
                       prompts.shown.back().text ==
                           "后缀已修改，但资源包没有改名：无法读取游戏文件夹（可能没有读取权限）。"
                           "\r\n下次用本工具打开这个游戏文件夹时，会询问是否继续改名。"
                   ? 0
                   : 1;
    });
    fs::permissions(test::fsPath(folder.path()), fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(listing, 0);
    EXPECT_EQ(fieldBytes(), "zip\0"s);
    EXPECT_EQ(folder.readFile(RecordName), recordText("pak", "zip"));
}

// A change cut off at each of its steps by a real end of the process; the next start converges
// with at most one question, and every archive is there exactly once with its own bytes.
enum class CutAt { AfterTheRecord, QuestionUp, AfterTwoRenames, AfterTheLastRename };

struct CutCase {
    const char* name;
    CutAt cut;
    bool asksAtStart;
    std::string finalSuffix;
};

class CutOffChange : public RecordTest, public testing::WithParamInterface<CutCase> {
  protected:
    // Ends the child process right after the step that the case names.
    void cutOffAtTheStep() {
        const CutAt cut = GetParam().cut;
        prompts.onPrompt = [cut](const std::string&) {
            if (cut == CutAt::QuestionUp) {
                _exit(0);
            }
        };
        setFileStepHook([cut, renames = 0](FileStep step, const std::string& path) mutable {
            const bool renamed = step == FileStep::Renamed && ++renames > 0;
            if ((cut == CutAt::AfterTheRecord && step == FileStep::NewFileWritten &&
                 fileNameOf(path) == RecordName) ||
                (cut == CutAt::AfterTwoRenames && renamed && renames == 2) ||
                (cut == CutAt::AfterTheLastRename && renamed && renames == 3)) {
                _exit(0);
            }
        });
    }
};

TEST_P(CutOffChange, TheNextStartConvergesAndLosesNothing) {
    const std::vector<std::string> stems = {"B", "a", "中文存档"};
    ASSERT_EQ(test::runInChild([this] {
                  cutOffAtTheStep();
                  (void)changeTo("zip", {Yes});
                  return 1;
              }),
              0);

    ScriptedPrompts next;
    SuffixPatcher restarted{FoundTarget{{folder.path(), "CorvanSuffix.exe"}, "Corvan.exe"}, next};
    next.script({Yes});
    ASSERT_TRUE(findTarget({folder.path(), "CorvanSuffix.exe"}));
    (void)restarted.offerBackup();
    (void)restarted.offerToFinishChange();

    EXPECT_EQ(next.shown.size(), GetParam().asksAtStart ? 1u : 0u);
    const std::string suffix = GetParam().finalSuffix;
    EXPECT_EQ(restarted.suffixBoxText(), suffix);
    EXPECT_FALSE(folder.exists(RecordName));
    for (const std::string& stem : stems) {
        const std::string original = stem + (stem == "B" ? ".PAK" : ".pak");
        const std::string now = stem + "." + (suffix == "pak" && stem == "B" ? "PAK" : suffix);
        EXPECT_EQ(folder.readFile(now), original) << now;
        EXPECT_EQ(folder.exists(original), now == original) << original;
    }
    EXPECT_EQ(folder.readFile("old.lzma"), "old.lzma");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CutOffChange,
    testing::Values(CutCase{"AfterTheRecord", CutAt::AfterTheRecord, false, "pak"},
                    CutCase{"QuestionUp", CutAt::QuestionUp, true, "zip"},
                    CutCase{"AfterTwoOfThreeRenames", CutAt::AfterTwoRenames, true, "zip"},
                    CutCase{"AfterTheLastRename", CutAt::AfterTheLastRename, false, "zip"}),
    [](const auto& info) { return info.param.name; });

enum class Copy { Backup, Restore };

struct CutCopyCase {
    const char* name;
    Copy copy;
    FileStep step;
};

class CutOffCopy : public RestoreTest, public testing::WithParamInterface<CutCopyCase> {};

// A backup or a restore cut off by a real end of the process once its copy is written, or once
// it carries its temporary name right before the rename to its own, leaves nothing of the copy
// in the folder after the next start; the restore's record, which no longer applies, goes then
// too.
TEST_P(CutOffCopy, LeavesNoTemporaryFile) {
    if (GetParam().copy == Copy::Backup) {
        removeEntry(folder, BackupName);
    }
    const auto entries = folder.entries();

    ASSERT_EQ(test::runInChild([this] {
                  setFileStepHook([](FileStep step, const std::string&) {
                      if (step == GetParam().step) {
                          _exit(0);
                      }
                  });
                  prompts.script({Yes});
                  if (GetParam().copy == Copy::Backup) {
                      (void)patcher.offerBackup();
                  } else {
                      (void)patcher.restoreFromBackup();
                  }
                  return 1;
              }),
              0);
    ScriptedPrompts next;
    SuffixPatcher restarted{FoundTarget{{folder.path(), "CorvanSuffix.exe"}, "Corvan.exe"}, next};
    (void)restarted.offerToFinishChange();

    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(folder.readFile("Corvan.exe"), targetBytes);
}

// A new backup takes its own name on Linux straight from having none: only the restore's copy
// carries a temporary name.
INSTANTIATE_TEST_SUITE_P(
    Copies, CutOffCopy,
    testing::Values(CutCopyCase{"BackupWritten", Copy::Backup, FileStep::CopyWritten},
                    CutCopyCase{"RestoreWritten", Copy::Restore, FileStep::CopyWritten},
                    CutCopyCase{"RestoreNamed", Copy::Restore, FileStep::CopyNamed}),
    [](const auto& info) { return info.param.name; });

// The new backup beside a backup of another build, cut off by a real end of the process at
// each of its steps (the question up, the old backup renamed, the copy written but not yet
// named, the notice up): the old bytes are there once, under the old name or the new one, at
// most one backup is there, and the next start, answered Yes, brings the folder together.
struct SetAsideCutCase {
    const char* name;
    std::optional<FileStep> step;  // none: at the prompt that `prompt` begins
    std::string prompt;
    std::vector<std::string> afterTheCut;
    std::string questionAtNextStart;  // empty: none
};

class CutOffSetAside : public PatcherTest, public testing::WithParamInterface<SetAsideCutCase> {
  protected:
    void SetUp() override {
        PatcherTest::SetUp();
        writeTarget("zip\0"s);
        folder.writeFile(BackupName, oldBytes);
    }
    void cutOffAtTheStep() {
        const SetAsideCutCase& row = GetParam();
        prompts.onPrompt = [&row](const std::string& text) {
            if (!row.step && text.starts_with(row.prompt)) {
                _exit(0);
            }
        };
        setFileStepHook([&row](FileStep step, const std::string&) {
            if (step == row.step) {
                _exit(0);
            }
        });
    }

    const std::string oldBytes = executableBytes("pak\0"s, SuffixOffset + 1000);
};

TEST_P(CutOffSetAside, LeavesTheOldBackupOnceAndTheNextStartConverges) {
    const SetAsideCutCase& row = GetParam();
    ASSERT_EQ(test::runInChild([this] {
                  cutOffAtTheStep();
                  prompts.script({Yes});
                  (void)patcher.offerBackup();
                  return 1;
              }),
              0);
    EXPECT_EQ(folder.entries(), row.afterTheCut);
    EXPECT_EQ(folder.readFile(folder.exists(OldBackupName) ? OldBackupName : BackupName), oldBytes);

    ScriptedPrompts next{Yes};
    SuffixPatcher restarted{FoundTarget{{folder.path(), "CorvanSuffix.exe"}, "Corvan.exe"}, next};
    (void)restarted.offerBackup();

    EXPECT_EQ(next.shown.empty() ? "" : next.shown.front().text, row.questionAtNextStart);
    EXPECT_THAT(folder.entries(),
                ElementsAre("Corvan.exe", BackupName, OldBackupName, "CorvanSuffix.exe"));
    EXPECT_EQ(folder.readFile(BackupName), executableBytes("zip\0"s));
    EXPECT_EQ(folder.readFile(OldBackupName), oldBytes);
}

const std::vector<std::string> OldBackupOnly = {"Corvan.exe", OldBackupName, "CorvanSuffix.exe"};

INSTANTIATE_TEST_SUITE_P(
    Steps, CutOffSetAside,
    testing::Values(
        SetAsideCutCase{"QuestionUp",
                        std::nullopt,
                        "Corvan.exe.备份和",
                        {"Corvan.exe", BackupName, "CorvanSuffix.exe"},
                        OtherBuildQuestion},
        SetAsideCutCase{"AfterTheRename", FileStep::Renamed, "", OldBackupOnly, BackupQuestion},
        SetAsideCutCase{"CopyWritten", FileStep::CopyWritten, "", OldBackupOnly, BackupQuestion},
        SetAsideCutCase{"NoticeUp",
                        std::nullopt,
                        "备份成功",
                        {"Corvan.exe", BackupName, OldBackupName, "CorvanSuffix.exe"},
                        ""}),
    [](const auto& info) { return info.param.name; });

// A restore from pak over zip cut off by a real end of the process right after one of its steps
// (the `count`th of that kind, or the renames' question when there is no step); the next start
// converges with at most one question: the field and every archive agree.
struct RestoreCutCase {
    const char* name;
    std::optional<FileStep> step;
    int count;
    bool asksAtStart;
    std::string finalSuffix;
};

class CutOffRestore : public RestoreTest, public testing::WithParamInterface<RestoreCutCase> {
  protected:
    void cutOffAtTheStep() {
        const RestoreCutCase& row = GetParam();
        prompts.onPrompt = [&row](const std::string& text) {
            if (!row.step && text.starts_with("修改成功")) {
                _exit(0);
            }
        };
        setFileStepHook([&row, seen = 0](FileStep step, const std::string&) mutable {
            if (step == row.step && ++seen == row.count) {
                _exit(0);
            }
        });
    }
};

TEST_P(CutOffRestore, TheNextStartConvergesWithAtMostOneQuestion) {
    ASSERT_EQ(test::runInChild([this] {
                  cutOffAtTheStep();
                  (void)restore({Yes, Yes});
                  return 1;
              }),
              0);

    ScriptedPrompts next{Yes};
    SuffixPatcher restarted{FoundTarget{{folder.path(), "CorvanSuffix.exe"}, "Corvan.exe"}, next};
    (void)restarted.offerBackup();
    (void)restarted.offerToFinishChange();

    const RestoreCutCase& row = GetParam();
    EXPECT_EQ(next.shown.size(), row.asksAtStart ? 1u : 0u);
    EXPECT_EQ(restarted.suffixBoxText(), row.finalSuffix);
    EXPECT_EQ(folder.readFile("Corvan.exe"), row.finalSuffix == "pak" ? backupBytes : targetBytes);
    EXPECT_THAT(folder.entries(),
                ElementsAre("Corvan.exe", BackupName, "CorvanSuffix.exe", "a." + row.finalSuffix,
                            "中文存档." + row.finalSuffix));
    EXPECT_EQ(folder.readFile("a." + row.finalSuffix), "a");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CutOffRestore,
    testing::Values(RestoreCutCase{"AfterTheRecord", FileStep::NewFileWritten, 1, false, "zip"},
                    RestoreCutCase{"AfterTheReplace", FileStep::Replaced, 1, true, "pak"},
                    RestoreCutCase{"QuestionUp", std::nullopt, 0, true, "pak"},
                    RestoreCutCase{"AfterOneOfTwoRenames", FileStep::Renamed, 1, true, "pak"},
                    RestoreCutCase{"AfterTheLastRename", FileStep::Renamed, 2, false, "pak"}),
    [](const auto& info) { return info.param.name; });

// A record of ours that this user cannot read is told as unreadable, at the start and at a
// click, the field's own suffix included; nothing is written, renamed or removed.
TEST_F(RecordTest, AnUnreadableRecordIsToldAsUnreadable) {
    namespace fs = std::filesystem;
    leaveUnfinishedChange();
    fs::permissions(test::fsPath(folder.pathOf(RecordName)), fs::perms::none);
    fs::permissions(test::fsPath(folder.pathOf("Corvan.exe")), fs::perms::others_write,
                    fs::perm_options::add);
    // A folder the user may write: one they may not is told at the start before anything else.
    fs::permissions(test::fsPath(folder.path()), fs::perms::others_all, fs::perm_options::add);
    const auto before = folder.entries();
    const std::string target = folder.readFile("Corvan.exe");
    const std::string clickWarning =
        "无法读取文件夹里的“Corvan.exe.改名中”（可能没有读取权限），为免出错没有做任何修改。\r\n"
        "请让它可以读取，或查看并移走它，再点“确定修改”。";
    const std::vector<ShownPrompt> expected = {
        {Warning,
         "无法读取文件夹里的“Corvan.exe.改名中”（可能没有读取权限），不知道上次的后缀修改是否做完"
         "。\r\n请让它可以读取后重新启动本工具，或查看并移走它。"},
        {Warning, clickWarning},
        {Warning, clickWarning}};

    const int told = test::runAsOrdinaryUser([&] {
        const bool asked = start({}).has_value();
        const bool refused = changeTo("zip", {}).status == ChangeStatus::RecordUnreadable &&
                             changeTo("7z", {}).status == ChangeStatus::RecordUnreadable;
        return !asked && refused && prompts.shown == expected ? 0 : 1;
    });

    EXPECT_EQ(told, 0);
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(folder.readFile("Corvan.exe"), target);
    EXPECT_EQ(folder.readFile(RecordName), recordText("pak", "zip"));
}
#endif

}  // namespace
}  // namespace corvan
