#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes.hpp"
#include "platform/files.hpp"
#include "temp_folder.hpp"

namespace corvan {
namespace {

using test::TempFolder;
using testing::ElementsAre;

TEST(RunDirectory, HoldsTheRunningProgramAndHasNoTrailingSeparator) {
    const std::string program = ownExecutablePath();
    ASSERT_FALSE(runDirectory().empty());
    EXPECT_NE(runDirectory().back(), PathSeparator);
    EXPECT_EQ(joinPath(runDirectory(), fileNameOf(program)), program);
    EXPECT_TRUE(fileExists(program));
}

TEST(ListFiles, GivesEveryNonDirectoryEntrySorted) {
    TempFolder folder;
    for (const char* name : {"b.pak", "a.pak", "中文.zip", ".hidden.pak"}) {
        folder.writeFile(name, "x");
    }
    folder.markHidden(".hidden.pak");
    folder.makeDirectory("dir.pak");

    EXPECT_THAT(listFiles(folder.path()), ElementsAre(".hidden.pak", "a.pak", "b.pak", "中文.zip"));
}

TEST(ListFiles, GivesNothingForAMissingDirectory) {
    TempFolder folder;
    EXPECT_TRUE(listFiles(folder.pathOf("missing")).empty());
}

TEST(RenameFile, NeverReplacesAnExistingName) {
    TempFolder folder;
    folder.writeFile("a.pak", "old");
    folder.writeFile("a.zip", "kept");

    EXPECT_FALSE(renameFile(folder.pathOf("a.pak"), folder.pathOf("a.zip")));
    EXPECT_EQ(folder.readFile("a.pak"), "old");
    EXPECT_EQ(folder.readFile("a.zip"), "kept");

    EXPECT_TRUE(renameFile(folder.pathOf("a.pak"), folder.pathOf("b.zip")));
    EXPECT_THAT(folder.entries(), ElementsAre("a.zip", "b.zip"));
}

TEST(FileOpenForUpdate, RefusesWhatCannotBeWritten) {
    TempFolder folder;
    folder.writeFile("locked", "x");
    folder.makeReadOnly("locked");
    folder.makeDirectory("dir");

    EXPECT_FALSE(File::openForUpdate(folder.pathOf("locked")));
    EXPECT_FALSE(File::openForUpdate(folder.pathOf("dir")));
    EXPECT_FALSE(File::openForUpdate(folder.pathOf("missing")));
    EXPECT_FALSE(File::openForUpdate(""));
    EXPECT_FALSE(folder.exists("missing"));
}

TEST(FileReadAt, GivesOnlyTheBytesThatExist) {
    TempFolder folder;
    folder.writeFile("f", "abcdef");
    const auto file = File::openForReading(folder.pathOf("f"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->readAt(1, 3), "bcd");
    EXPECT_EQ(file->readAt(4, 3), "ef");
    EXPECT_EQ(file->readAt(6, 3), "");
    EXPECT_EQ(file->readAt(1000, 3), "");
}

TEST(FileWriteAt, ChangesOnlyTheBytesWritten) {
    TempFolder folder;
    folder.writeFile("f", "abcdef");
    {
        auto file = File::openForUpdate(folder.pathOf("f"));
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->writeAt(2, std::string_view{"X\0", 2}));
        EXPECT_TRUE(file->flush());
        EXPECT_EQ(file->size(), 6u);
    }
    EXPECT_EQ(folder.readFile("f"), std::string("abX\0ef", 6));
}

TEST(CopyFileWhole, CopiesEveryByteAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string bytes = test::executableBytes("pak");
    folder.writeFile("source", bytes);

    EXPECT_TRUE(copyFileWhole(folder.pathOf("source"), folder.pathOf("copy")));
    EXPECT_EQ(folder.readFile("copy"), bytes);
    EXPECT_THAT(folder.entries(), ElementsAre("copy", "source"));
}

TEST(CopyFileWhole, NeverOverwritesAnExistingEntry) {
    TempFolder folder;
    folder.writeFile("source", "new");
    folder.writeFile("copy", "precious");

    EXPECT_FALSE(copyFileWhole(folder.pathOf("source"), folder.pathOf("copy")));
    EXPECT_EQ(folder.readFile("copy"), "precious");
}

TEST(CopyFileWhole, LeavesNothingBehindWhenTheSourceCannotBeRead) {
    TempFolder folder;
    folder.makeDirectory("source");

    EXPECT_FALSE(copyFileWhole(folder.pathOf("source"), folder.pathOf("copy")));
    EXPECT_THAT(folder.entries(), ElementsAre("source"));
}

// Folders with non-ASCII names below a path longer than the old 260-character limit.
TEST(FileServices, WorkInDeepFoldersWithChineseNames) {
    TempFolder root;
    std::string deep = root.path();
    while (deep.size() < 400) {
        deep = joinPath(deep, "存档目录-archive-folder-名字很长");
    }
    std::filesystem::create_directories(test::fsPath(deep));
    const std::string archive = joinPath(deep, "存档.pak");
    {
        auto file = File::create(archive);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->writeAt(0, "data"));
    }

    EXPECT_TRUE(fileExists(archive));
    EXPECT_THAT(listFiles(deep), ElementsAre("存档.pak"));
    EXPECT_TRUE(copyFileWhole(archive, joinPath(deep, "备份")));
    EXPECT_TRUE(renameFile(archive, joinPath(deep, "存档.zip")));
    const auto renamed = File::openForUpdate(joinPath(deep, "存档.zip"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->readAt(0, 10), "data");
    EXPECT_THAT(listFiles(deep), ElementsAre("备份", "存档.zip"));
}

}  // namespace
}  // namespace corvan
