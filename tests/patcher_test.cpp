#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.hpp"
#include "patcher/messages.hpp"
#include "patcher/patcher.hpp"
#include "patcher/suffix_field.hpp"
#include "temp_folder.hpp"

#ifndef _WIN32
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#endif

namespace corvan {
namespace {

using namespace std::string_literals;
using test::executableBytes;
using test::No;
using test::ScriptedPrompts;
using test::ShownPrompt;
using test::TempFolder;
using test::Yes;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Optional;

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
    SuffixPatcher patcher{GameFolder{folder.path(), "CorvanSuffix.exe"}, prompts};
};

// --- Refresh and the archive listing ---------------------------------------------------------

class ListingTest : public PatcherTest {
  protected:
    void SetUp() override {
        PatcherTest::SetUp();
        folder.writeFile(BackupName, "backup");
        for (const char* name : {"a.pak", "B.PAK", "中文存档.pak", ".hidden.pak", "[1].pak", ".pak",
                                 "x.zi", "pak", "readme", "x.apak", "archive.pakx", "a.pak.txt"}) {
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

    const std::string shown = patcher.refreshFromTarget();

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
        RefreshCase{"NothingCarriesIt", "zip\0"s, "zip", {}},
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
    EXPECT_EQ(patcher.refreshFromTarget(), "pak");
}

// --- Suffix change -----------------------------------------------------------------------------

class ChangeTest : public PatcherTest {
  protected:
    void SetUp() override {
        PatcherTest::SetUp();
        writeTarget("pak\0"s);
        for (const char* name : {"a.pak", "B.PAK", "中文存档.pak", "old.zip", "readme"}) {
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
                                              "old.zip", "readme", "中文存档.zip"));
    EXPECT_EQ(folder.readFile("中文存档.zip"), "中文存档.pak");
    EXPECT_EQ(result.status, ChangeStatus::Written);
    EXPECT_EQ(result.oldSuffix, "pak");
    EXPECT_TRUE(result.renamesAccepted);
    EXPECT_THAT(result.renamed, ElementsAre("B.PAK", "a.pak", "中文存档.pak"));
    EXPECT_THAT(result.kept, IsEmpty());
    EXPECT_EQ(result.suffixText, "zip");
    EXPECT_EQ(prompts.progress.back(), std::make_pair(std::size_t{3}, std::size_t{3}));
}

// The front end gets a turn while a large folder is listed, before the archives are counted, and
// then at every rename.
TEST_F(ChangeTest, ReportsProgressWhileListingALargeFolderAndWhileRenaming) {
    for (int i = 0; i < 2100; ++i) {
        folder.writeFile("other" + std::to_string(i) + ".txt", "x");
    }

    changeTo("zip", {Yes});

    using Step = std::pair<std::size_t, std::size_t>;
    EXPECT_THAT(prompts.progress, ElementsAre(Step{0, 0}, Step{0, 0}, Step{0, 3}, Step{1, 3},
                                              Step{2, 3}, Step{3, 3}));
}

TEST_F(ChangeTest, NoWritesTheFieldButRenamesNothing) {
    const ChangeResult result = changeTo("zip", {No});

    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(fieldBytes(), "zip\0"s);
    EXPECT_THAT(folder.entries(), ElementsAre("B.PAK", "Corvan.exe", "CorvanSuffix.exe", "a.pak",
                                              "old.zip", "readme", "中文存档.pak"));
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
    EXPECT_THAT(result.renamed, ElementsAre("B.PAK", "中文存档.pak"));
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1],
              (ShownPrompt{Warning,
                           "有1个资源包（共3个）没有改成zip：\r\na.pak：已有同名文件（a.zip）\r\n"
                           "这些文件保留原名，没有文件丢失。"}));
}

TEST_F(ChangeTest, TheSameSuffixAgainChangesNoFile) {
    const auto before = folder.entries();

    const ChangeResult result = changeTo("PAK", {Yes});

    EXPECT_EQ(prompts.shown.at(0).text,
              "修改成功！文件后缀已修改为：PAK\r\n是否把pak文件修改为PAK格式？");
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(fieldBytes(), "PAK\0"s);
    EXPECT_THAT(result.kept, IsEmpty());
}

struct RefusedCase {
    const char* name;
    std::string typed;
    std::string field;
    ChangeStatus status;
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
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Warning, changeRefusedText(row.status)}));
    EXPECT_EQ(folder.readFile("Corvan.exe"), before);
    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(result.suffixText, fieldText(row.field.substr(0, SuffixReadLength)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedChange,
    testing::Values(RefusedCase{"Empty", "", "pak\0"s, ChangeStatus::InvalidSuffix},
                    RefusedCase{"FourLetters", "zipx", "pak\0"s, ChangeStatus::InvalidSuffix},
                    RefusedCase{"Wildcard", "z*p", "pak\0"s, ChangeStatus::InvalidSuffix},
                    RefusedCase{"Chinese", "中", "pak\0"s, ChangeStatus::InvalidSuffix},
                    RefusedCase{"FieldWithoutZeroByte", "zip", "pakX", ChangeStatus::UnknownBuild},
                    RefusedCase{"LongTextInField", "zip", "abcdefgh", ChangeStatus::UnknownBuild},
                    RefusedCase{"HighByteInField", "zip", "p\x80\0\0"s, ChangeStatus::UnknownBuild},
                    RefusedCase{"EmptyField", "zip", "\0\0\0\0"s, ChangeStatus::UnknownBuild}),
    [](const auto& info) { return info.param.name; });

struct UnwritableCase {
    const char* name;
    void (*make)(const TempFolder& folder);
    ChangeStatus status;
};

class UnwritableTarget : public ChangeTest, public testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableTarget, IsNotWrittenAndThePlayerIsToldWhy) {
    GetParam().make(folder);
    const auto entries = folder.entries();

    const ChangeResult result = changeTo("zip", {});

    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Warning, changeRefusedText(result.status)}));
    EXPECT_EQ(folder.entries(), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableTarget,
    testing::Values(UnwritableCase{"ReadOnly",
                                   [](const TempFolder& f) { f.makeReadOnly("Corvan.exe"); },
                                   ChangeStatus::TargetReadOnly},
                    UnwritableCase{"Missing",
                                   [](const TempFolder& f) { removeEntry(f, "Corvan.exe"); },
                                   ChangeStatus::TargetMissing},
                    UnwritableCase{"Directory",
                                   [](const TempFolder& f) {
                                       removeEntry(f, "Corvan.exe");
                                       f.makeDirectory("Corvan.exe");
                                   },
                                   ChangeStatus::TargetNotAFile}),
    [](const auto& info) { return info.param.name; });

TEST_F(PatcherTest, TheExeSuffixNeverReachesTheTargetTheBackupOrTheTool) {
    writeTarget("exe\0"s);
    folder.writeFile(BackupName, "backup");
    folder.writeFile("other.exe", "other");
    EXPECT_THAT(patcher.listArchives("exe"), ElementsAre("other.exe"));

    changeTo("zip", {Yes});

    EXPECT_THAT(folder.entries(),
                ElementsAre("Corvan.exe", BackupName, "CorvanSuffix.exe", "other.zip"));
    EXPECT_EQ(fieldBytes(), "zip\0"s);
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
    ASSERT_EQ(patcher.refreshFromTarget(), "pak");
    GetParam().change(folder);

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_EQ(result.status, ChangeStatus::Written);
    EXPECT_EQ(result.oldSuffix, "pak");
    EXPECT_EQ(result.renamed, GetParam().renamed);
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
                                     {"B.zip", "Corvan.exe", "CorvanSuffix.exe", "a.pak", "old.zip",
                                      "readme", "中文存档.zip"},
                                     {"B.PAK", "中文存档.pak"}},
                    FolderChangeCase{"ArchiveAdded",
                                     [](const TempFolder& f) { f.writeFile("new.pak", "n"); },
                                     {"B.zip", "Corvan.exe", "CorvanSuffix.exe", "a.zip", "new.zip",
                                      "old.zip", "readme", "中文存档.zip"},
                                     {"B.PAK", "a.pak", "new.pak", "中文存档.pak"}},
                    FolderChangeCase{"ArchiveRemoved",
                                     [](const TempFolder& f) { removeEntry(f, "B.PAK"); },
                                     {"Corvan.exe", "CorvanSuffix.exe", "a.zip", "old.zip",
                                      "readme", "中文存档.zip"},
                                     {"a.pak", "中文存档.pak"}},
                    // The window showed nothing; the field, read at the click, says pak.
                    FolderChangeCase{"TargetWasUnreadableAtTheRefresh",
                                     [](const TempFolder&) {},
                                     {"B.zip", "Corvan.exe", "CorvanSuffix.exe", "a.zip", "old.zip",
                                      "readme", "中文存档.zip"},
                                     {"B.PAK", "a.pak", "中文存档.pak"}}),
    [](const auto& info) { return info.param.name; });

// The target could not be read when the window was filled, and the field was changed outside the
// tool since: the old suffix is what the field holds at the click, not what the window showed.
TEST_F(ChangeTest, TheOldSuffixIsReadAtTheClick) {
    folder.makeReadOnly("Corvan.exe");
    ASSERT_EQ(patcher.refreshFromTarget(), "pak");
    std::filesystem::permissions(test::fsPath(folder.pathOf("Corvan.exe")),
                                 std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    writeTarget("zip\0"s);

    const ChangeResult result = changeTo("pak", {Yes});

    EXPECT_EQ(result.oldSuffix, "zip");
    EXPECT_EQ(prompts.shown.at(0).text,
              "修改成功！文件后缀已修改为：pak\r\n是否把zip文件修改为pak格式？");
    EXPECT_THAT(result.renamed, ElementsAre("old.zip"));
    EXPECT_TRUE(folder.exists("old.pak"));
}

// Right before each rename the entry is checked again: what is no regular file any more is left
// alone and reported.
TEST_F(ChangeTest, AnArchiveReplacedDuringTheRenamesIsLeftAlone) {
    prompts.onProgress = [this](std::size_t done) {
        if (done == 1) {
            removeEntry(folder, "a.pak");
            folder.makeDirectory("a.pak");
            folder.writeFile("a.pak/inside", "kept");
        }
    };

    const ChangeResult result = changeTo("zip", {Yes});

    EXPECT_THAT(result.renamed, ElementsAre("B.PAK", "中文存档.pak"));
    EXPECT_THAT(result.kept, ElementsAre(KeptArchive{"a.pak", RenameProblem::NoLongerAnArchive}));
    EXPECT_EQ(folder.readFile("a.pak/inside"), "kept");
    EXPECT_FALSE(folder.exists("a.zip"));
}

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

// --- Start-up check ----------------------------------------------------------------------------

TEST_F(PatcherTest, MissingTargetShowsOneNoticeAndEndsTheProgram) {
    folder.writeFile("a.pak", "a");

    const StartResult result = patcher.checkTargetAndOfferBackup();

    EXPECT_FALSE(result.targetFound);
    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{Warning, "请将此补丁与Corvan.exe文件放至同一目录！"}));
    EXPECT_THAT(folder.entries(), ElementsAre("CorvanSuffix.exe", "a.pak"));
    EXPECT_EQ(result.suffixText, "");
}

// Every casing is found, and the backup and the refresh use the name that was found.
class TargetCasing : public PatcherTest, public testing::WithParamInterface<std::string> {};

TEST_P(TargetCasing, IsFoundBackedUpAndRead) {
    writeTarget("pak\0"s, GetParam());
    folder.writeFile("a.pak", "a");
    prompts.script({Yes});

    const StartResult result = patcher.checkTargetAndOfferBackup();

    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, BackupQuestion},
                                           ShownPrompt{PromptKind::Notice, "备份成功！"}));
    EXPECT_EQ(result.backup, BackupResult::Made);
    EXPECT_EQ(folder.readFile(BackupName), folder.readFile(GetParam()));
    EXPECT_EQ(result.suffixText, "pak");
    EXPECT_THAT(patcher.listArchives(result.suffixText), ElementsAre("a.pak"));
}

INSTANTIATE_TEST_SUITE_P(Casings, TargetCasing,
                         testing::Values("Corvan.exe", "corvan.exe", "Corvan.EXE", "corvan.EXE"));

TEST_F(PatcherTest, BackupDeclinedLeavesNoTraceAndIsOfferedAgain) {
    writeTarget("pak\0"s);
    prompts.script({No});

    const StartResult result = patcher.checkTargetAndOfferBackup();
    EXPECT_EQ(result.backup, BackupResult::Declined);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, BackupQuestion}));
    EXPECT_THAT(folder.entries(), ElementsAre("Corvan.exe", "CorvanSuffix.exe"));
    EXPECT_EQ(result.suffixText, "pak");

    prompts.script({No});
    (void)patcher.checkTargetAndOfferBackup();
    EXPECT_EQ(prompts.shown.size(), 2u);
}

class ExistingBackup : public PatcherTest, public testing::WithParamInterface<bool> {};

TEST_P(ExistingBackup, SilencesTheOffer) {
    writeTarget("pak\0"s);
    const bool isDirectory = GetParam();
    isDirectory ? folder.makeDirectory(BackupName) : folder.writeFile(BackupName, "earlier");

    const StartResult result = patcher.checkTargetAndOfferBackup();

    EXPECT_EQ(result.backup, BackupResult::AlreadyThere);
    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_EQ(result.suffixText, "pak");
    if (!isDirectory) {
        EXPECT_EQ(folder.readFile(BackupName), "earlier");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExistingBackup, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Directory" : "File"; });

TEST_F(PatcherTest, UnreadableTargetGivesNoBackupAndSaysWhy) {
    folder.makeDirectory("Corvan.exe");
    prompts.script({Yes});

    const StartResult result = patcher.checkTargetAndOfferBackup();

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

    const StartResult result = patcher.checkTargetAndOfferBackup();

    EXPECT_EQ(result.backup, BackupResult::Made);
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(folder.readFile(BackupName), folder.readFile("Corvan.exe"));
    EXPECT_EQ(folder.readFile(BackupName + ".partial"), "cut");
    EXPECT_THAT(folder.entries(),
                ElementsAre("Corvan.exe", BackupName, BackupName + ".partial", "CorvanSuffix.exe"));
}

#ifndef _WIN32
// A folder on a small file system of its own, mounted for the test; where mounting is not
// allowed (not root), the test is skipped.
class FullDiskTest : public testing::Test {
  protected:
    void SetUp() override {
        disk.makeDirectory("disk");
        mountPoint = disk.pathOf("disk");
        // Room for the executable, not for a copy of it.
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=3m") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
        }
        mounted = true;
        game.emplace(mountPoint);
    }
    void TearDown() override {
        if (mounted) {
            umount(mountPoint.c_str());
        }
    }

    TempFolder disk;
    std::string mountPoint;
    bool mounted = false;
    std::optional<std::string> game;
};

TEST_F(FullDiskTest, BackupFailsLeavesNothingAndIsOfferedAgain) {
    const std::string target = joinPath(*game, "Corvan.exe");
    {
        Opened file = File::createNew(target);
        ASSERT_TRUE(file.file);
        ASSERT_EQ(file.file->writeAt(0, executableBytes("pak\0"s)), FileError::None);
    }
    ScriptedPrompts prompts{Yes};
    SuffixPatcher patcher{GameFolder{*game, "CorvanSuffix.exe"}, prompts};

    const StartResult result = patcher.checkTargetAndOfferBackup();

    EXPECT_EQ(result.backup, BackupResult::Failed);
    EXPECT_EQ(result.backupError, FileError::NoSpace);
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{Question, BackupQuestion},
                                           ShownPrompt{Warning,
                                                       "备份失败：磁盘空间不足。\r\n"
                                                       "没有生成备份，下次启动时会再次询问。"}));
    EXPECT_THAT(listFiles(*game, [](std::string_view) { return true; }),
                Optional(ElementsAre("Corvan.exe")));
    EXPECT_EQ(result.suffixText, "pak");

    prompts.script({No});
    EXPECT_EQ(patcher.checkTargetAndOfferBackup().backup, BackupResult::Declined);
}
#endif

}  // namespace
}  // namespace corvan
