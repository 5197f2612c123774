#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "patcher/patcher.hpp"
#include "patcher/suffix_field.hpp"
#include "temp_folder.hpp"

namespace corvan {
namespace {

using namespace std::string_literals;
using test::executableBytes;
using test::FakeSuffixBox;
using test::ScriptedPrompts;
using test::ShownPrompt;
using test::TempFolder;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr auto Question = PromptStyle::Question;
const std::string BackupName = "Corvan.exe.备份";
const std::string BackupQuestion = "本文件将修改Corvan.exe文件，是否备份？";

// A game folder with the tool in it, and the patcher working on it through fake controls.
class PatcherTest : public testing::Test {
  protected:
    void SetUp() override { folder.writeFile("CorvanSuffix.exe", "tool"); }

    void writeTarget(std::string_view field, std::string_view name = "Corvan.exe") {
        folder.writeFile(name, executableBytes(field));
    }
    std::string fieldBytes() const {
        return folder.readFile("Corvan.exe").substr(SuffixOffset, SuffixFieldWidth);
    }
    std::vector<std::string> archiveList() const {
        std::vector<std::string> names;
        for (int i = 0; i < state.archiveList.archiveListCount(); ++i) {
            names.push_back(state.archiveList.archiveListItemText(i));
        }
        return names;
    }
    void changeTo(const std::string& suffix, std::initializer_list<int> answers) {
        box.text = suffix;
        prompts.script(answers);
        patcher.applySuffixChange();
    }

    TempFolder folder;
    FakeSuffixBox box;
    ScriptedPrompts prompts;
    ProgramState state;
    SuffixPatcher patcher{GameFolder{folder.path(), "CorvanSuffix.exe"}, box, prompts, state};
};

TEST(ArchiveList, KeepsTheOrderOfAddingAndGivesEmptyTextOutsideIt) {
    ArchiveList list;
    EXPECT_EQ(list.addArchiveListItem("b.pak"), 0);
    EXPECT_EQ(list.addArchiveListItem("a.pak"), 1);
    EXPECT_EQ(list.archiveListCount(), 2);
    EXPECT_EQ(list.archiveListItemText(0), "b.pak");
    EXPECT_EQ(list.archiveListItemText(1), "a.pak");
    EXPECT_EQ(list.archiveListItemText(2), "");
    EXPECT_EQ(list.archiveListItemText(-1), "");
    list.clearArchiveList();
    EXPECT_EQ(list.archiveListCount(), 0);
}

// --- Refresh ---------------------------------------------------------------------------------

class RefreshTest : public PatcherTest {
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

class RefreshFromField : public RefreshTest, public testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshFromField, ShowsTheStoredSuffixAndListsWhatCarriesIt) {
    const RefreshCase& row = GetParam();
    writeTarget(row.field);

    patcher.refreshFromTarget();

    EXPECT_EQ(box.text, row.shown);
    EXPECT_EQ(state.currentSuffix, row.shown);
    EXPECT_EQ(archiveList(), row.archives);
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

TEST_F(RefreshTest, GivesTheSameListTwiceAndFollowsTheFolder) {
    writeTarget("pak");
    patcher.refreshFromTarget();
    const auto first = archiveList();
    patcher.refreshFromTarget();
    EXPECT_EQ(archiveList(), first);

    folder.writeFile("new.pak", "n");
    std::filesystem::remove(test::fsPath(folder.pathOf("a.pak")));
    patcher.refreshFromTarget();
    EXPECT_THAT(archiveList(),
                ElementsAre(".hidden.pak", ".pak", "B.PAK", "[1].pak", "new.pak", "中文存档.pak"));
}

TEST_F(RefreshTest, ReadOnlyTargetShowsNothingAndListsNothing) {
    writeTarget("pak");
    folder.makeReadOnly("Corvan.exe");
    box.text = "zip";

    patcher.refreshFromTarget();

    EXPECT_EQ(box.text, "");
    EXPECT_EQ(state.currentSuffix, "");
    EXPECT_THAT(archiveList(), IsEmpty());
}

// --- Suffix change -----------------------------------------------------------------------------

class ChangeTest : public PatcherTest {
  protected:
    void SetUp() override {
        PatcherTest::SetUp();
        writeTarget("pak\xEE");
        for (const char* name : {"a.pak", "B.PAK", "中文存档.pak", "old.zip", "readme"}) {
            folder.writeFile(name, name);
        }
        patcher.refreshFromTarget();
    }
};

TEST_F(ChangeTest, YesWritesTheFieldAsksOnceAndRenamesEveryArchive) {
    const std::string before = folder.readFile("Corvan.exe");

    changeTo("zip", {AnswerYes});

    EXPECT_THAT(prompts.shown,
                ElementsAre(ShownPrompt{
                    "修改成功！文件后缀已修改为：zip\r\n是否把pak文件修改为zip格式？", Question}));
    std::string expected = before;
    expected.replace(SuffixOffset, SuffixFieldWidth, "zip\0"s);
    EXPECT_EQ(folder.readFile("Corvan.exe"), expected);
    EXPECT_THAT(folder.entries(), ElementsAre("B.zip", "Corvan.exe", "CorvanSuffix.exe", "a.zip",
                                              "old.zip", "readme", "中文存档.zip"));
    EXPECT_EQ(folder.readFile("中文存档.zip"), "中文存档.pak");
    EXPECT_EQ(box.text, "zip");
    EXPECT_EQ(state.currentSuffix, "zip");
    EXPECT_THAT(archiveList(), ElementsAre("B.zip", "a.zip", "old.zip", "中文存档.zip"));
}

TEST_F(ChangeTest, NoWritesTheFieldButRenamesNothing) {
    changeTo("zip", {AnswerNo});

    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(fieldBytes(), "zip\0"s);
    EXPECT_THAT(folder.entries(), ElementsAre("B.PAK", "Corvan.exe", "CorvanSuffix.exe", "a.pak",
                                              "old.zip", "readme", "中文存档.pak"));
    EXPECT_EQ(box.text, "zip");
    EXPECT_THAT(archiveList(), ElementsAre("old.zip"));
}

TEST_F(ChangeTest, ShorterSuffixKeepsTheFourthFieldByte) {
    changeTo("7z", {AnswerYes});

    EXPECT_EQ(fieldBytes(), "7z\0\xEE"s);
    EXPECT_EQ(box.text, "7z");
    EXPECT_THAT(archiveList(), ElementsAre("B.7z", "a.7z", "中文存档.7z"));
}

TEST_F(ChangeTest, AnArchiveWhoseNewNameIsTakenKeepsItsNameAndData) {
    folder.writeFile("a.zip", "other");

    changeTo("zip", {AnswerYes});

    EXPECT_EQ(folder.readFile("a.pak"), "a.pak");
    EXPECT_EQ(folder.readFile("a.zip"), "other");
    EXPECT_THAT(archiveList(), ElementsAre("B.zip", "a.zip", "old.zip", "中文存档.zip"));
}

TEST_F(ChangeTest, TheSameSuffixAgainChangesNoFile) {
    const auto before = folder.entries();

    changeTo("PAK", {AnswerYes});

    EXPECT_EQ(prompts.shown.at(0).text,
              "修改成功！文件后缀已修改为：PAK\r\n是否把pak文件修改为PAK格式？");
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(fieldBytes(), "PAK\0"s);
    EXPECT_THAT(archiveList(), ElementsAre("B.PAK", "a.pak", "中文存档.pak"));
}

class RefusedChange : public ChangeTest, public testing::WithParamInterface<std::string> {};

TEST_P(RefusedChange, AsksNothingChangesNothingAndShowsTheStoredSuffix) {
    const std::string before = folder.readFile("Corvan.exe");
    const auto entries = folder.entries();

    changeTo(GetParam(), {});

    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_EQ(folder.readFile("Corvan.exe"), before);
    EXPECT_EQ(folder.entries(), entries);
    EXPECT_EQ(box.text, "pak");
}

INSTANTIATE_TEST_SUITE_P(Suffixes, RefusedChange, testing::Values("", "zipx", "z*p", "中"));

TEST_F(ChangeTest, AReadOnlyTargetIsNeitherWrittenNorAskedAbout) {
    folder.makeReadOnly("Corvan.exe");

    changeTo("zip", {});

    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_EQ(fieldBytes(), "pak\xEE"s);
    EXPECT_TRUE(folder.exists("a.pak"));
    EXPECT_EQ(box.text, "");
}

TEST_F(PatcherTest, TheExeSuffixNeverReachesTheTargetTheBackupOrTheTool) {
    writeTarget("exe");
    folder.writeFile(BackupName, "backup");
    folder.writeFile("other.exe", "other");
    patcher.refreshFromTarget();
    EXPECT_THAT(archiveList(), ElementsAre("other.exe"));

    changeTo("zip", {AnswerYes});

    EXPECT_THAT(folder.entries(),
                ElementsAre("Corvan.exe", BackupName, "CorvanSuffix.exe", "other.zip"));
    EXPECT_EQ(fieldBytes().substr(0, 3), "zip");
}

// --- Start-up check ----------------------------------------------------------------------------

TEST_F(PatcherTest, MissingTargetShowsOneNoticeAndEndsTheProgram) {
    folder.writeFile("a.pak", "a");
    prompts.script({AnswerOk});

    EXPECT_FALSE(patcher.checkTargetAndOfferBackup());

    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{"请将此补丁与Corvan.exe文件放至同一目录！",
                                                       PromptStyle::Exclamation}));
    EXPECT_THAT(folder.entries(), ElementsAre("CorvanSuffix.exe", "a.pak"));
    EXPECT_EQ(box.text, "");
    EXPECT_THAT(archiveList(), IsEmpty());
}

// Every casing is found, and the backup and the refresh use the name that was found.
class TargetCasing : public PatcherTest, public testing::WithParamInterface<std::string> {};

TEST_P(TargetCasing, IsFoundBackedUpAndRead) {
    writeTarget("pak", GetParam());
    folder.writeFile("a.pak", "a");
    prompts.script({AnswerYes, AnswerOk});

    EXPECT_TRUE(patcher.checkTargetAndOfferBackup());

    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{BackupQuestion, Question},
                                           ShownPrompt{"备份成功！", PromptStyle::Information}));
    EXPECT_EQ(folder.readFile(BackupName), folder.readFile(GetParam()));
    EXPECT_EQ(box.text, "pak");
    EXPECT_THAT(archiveList(), ElementsAre("a.pak"));
}

INSTANTIATE_TEST_SUITE_P(Casings, TargetCasing,
                         testing::Values("Corvan.exe", "corvan.exe", "Corvan.EXE", "corvan.EXE"));

TEST_F(PatcherTest, BackupDeclinedLeavesNoTraceAndIsOfferedAgain) {
    writeTarget("pak");
    prompts.script({AnswerNo});

    EXPECT_TRUE(patcher.checkTargetAndOfferBackup());
    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{BackupQuestion, Question}));
    EXPECT_THAT(folder.entries(), ElementsAre("Corvan.exe", "CorvanSuffix.exe"));
    EXPECT_EQ(box.text, "pak");

    prompts.script({AnswerNo});
    EXPECT_TRUE(patcher.checkTargetAndOfferBackup());
    EXPECT_EQ(prompts.shown.size(), 2u);
}

class ExistingBackup : public PatcherTest, public testing::WithParamInterface<bool> {};

TEST_P(ExistingBackup, SilencesTheOffer) {
    writeTarget("pak");
    const bool isDirectory = GetParam();
    isDirectory ? folder.makeDirectory(BackupName) : folder.writeFile(BackupName, "earlier");

    EXPECT_TRUE(patcher.checkTargetAndOfferBackup());

    EXPECT_THAT(prompts.shown, IsEmpty());
    EXPECT_EQ(box.text, "pak");
    if (!isDirectory) {
        EXPECT_EQ(folder.readFile(BackupName), "earlier");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExistingBackup, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Directory" : "File"; });

TEST_F(PatcherTest, FailedCopyIsNotConfirmedAndLeavesNoBackup) {
    folder.makeDirectory("Corvan.exe");
    prompts.script({AnswerYes});

    EXPECT_TRUE(patcher.checkTargetAndOfferBackup());

    EXPECT_THAT(prompts.shown, ElementsAre(ShownPrompt{BackupQuestion, Question}));
    EXPECT_THAT(folder.entries(), ElementsAre("Corvan.exe", "CorvanSuffix.exe"));
    EXPECT_EQ(box.text, "");
}

TEST_F(PatcherTest, ALeftoverOfAnInterruptedCopyNeitherSilencesNorSpoilsTheBackup) {
    writeTarget("pak");
    folder.writeFile(BackupName + ".partial", "cut");
    prompts.script({AnswerYes, AnswerOk});

    EXPECT_TRUE(patcher.checkTargetAndOfferBackup());

    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(folder.readFile(BackupName), folder.readFile("Corvan.exe"));
    EXPECT_THAT(folder.entries(), ElementsAre("Corvan.exe", BackupName, "CorvanSuffix.exe"));
}

}  // namespace
}  // namespace corvan
