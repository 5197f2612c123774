#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_texts.hpp"
#include "app/one_tool_per_folder.hpp"
#include "child_process.hpp"
#include "fakes.hpp"
#include "patcher/messages.hpp"
#include "patcher/patcher.hpp"
#include "temp_folder.hpp"

#ifndef _WIN32
#include <sys/xattr.h>
#include <unistd.h>
#endif

// A game folder this user cannot write, and the folders that must never pass for one: the start
// says so once, instead of the lock file's warning and the backup question, and a click's refusal
// names the remedy of the folder's system.
namespace corvan {
namespace {

using namespace std::string_literals;
using test::No;
using test::ScriptedPrompts;
using test::ShownPrompt;
using test::TempFolder;

// How the game folder is put out of this user's reach, or only seems to be.
enum class Rights {
    ReadOnlyMount,       // a bind mount of the folder onto itself, read-only
    AnotherUsersFolder,  // root's folder of mode 0755, the player an ordinary user
    WritableByAclOnly,   // the same, with an ACL entry that lets the player write it
    FullDisk,            // a small file system with no room left: full, not read-only
};

struct RightsCase {
    const char* name;
    Rights rights;
    // Why a click is refused, in a folder the player cannot write.
    const char* clickWarning = "";
};

void PrintTo(const RightsCase& c, std::ostream* out) {
    *out << c.name;
}

#ifdef _WIN32
// Wine tells a read-only mount as a denied write; its files are Unix files.
constexpr const char* ReadOnlyMountClickWarning =
    "没有修改Corvan.exe的权限，没有做任何修改。\r\n请检查它的权限，再点“确定修改”。";
#else
constexpr const char* ReadOnlyMountClickWarning =
    "Corvan.exe所在的磁盘或文件夹不能写入，没有做任何修改。";
#endif

const RightsCase UnwritableFolders[] = {
    {"ReadOnlyMount", Rights::ReadOnlyMount, ReadOnlyMountClickWarning},
#ifndef _WIN32
    {"AnotherUsersFolder", Rights::AnotherUsersFolder,
     "没有修改Corvan.exe的权限，没有做任何修改。\r\n请检查它的权限，再点“确定修改”。"},
#endif
};

// A wrong "cannot" here would cost the player the lock and the backup offer.
const RightsCase WritableFolders[] = {
#ifndef _WIN32
    {"WritableByAclOnly", Rights::WritableByAclOnly},
#endif
    {"FullDisk", Rights::FullDisk},
};

bool isWritableCase(const RightsCase& c) {
    return c.rights == Rights::WritableByAclOnly || c.rights == Rights::FullDisk;
}

#ifndef _WIN32
// An access ACL (the kernel's xattr form) giving the ordinary user rwx on a folder of mode 0755.
bool letOrdinaryUserWrite(const std::string& folder) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t NoId = 0xFFFFFFFF;
    struct {
        std::uint32_t version = 2;
        Entry entries[5] = {{0x01, 7, NoId},
                            {0x02, 7, test::OrdinaryUser},
                            {0x04, 5, NoId},
                            {0x10, 7, NoId},
                            {0x20, 5, NoId}};
    } acl;
    return setxattr(folder.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
}
#endif

// The folder "game" in a scratch folder, holding Corvan.exe and, under the lock file's name, a
// directory, so that the lock file can never be taken; then put in the case's state, natively or
// from Wine's Unix side. Mounts go again at the end.
class GameFolderRights : public testing::TestWithParam<RightsCase> {
  protected:
    void SetUp() override {
        scratch.makeDirectory("game");
        if (rights() == Rights::FullDisk &&
            !scratch.succeedsInShell("mount -t tmpfs -o size=3m none game")) {
            GTEST_SKIP() << "mounting a file system takes root";
        }
        Opened target = File::createNew(joinPath(gamePath(), "Corvan.exe"));
        ASSERT_TRUE(target.file);
        ASSERT_EQ(target.file->writeAt(0, test::executableBytes("pak\0"s)), FileError::None);
        std::filesystem::create_directory(test::fsPath(joinPath(gamePath(), FolderLockName)));
        if (!takeRights()) {
            GTEST_SKIP() << "this case takes root: a mount, another user or an ACL";
        }
    }
    void TearDown() override { scratch.succeedsInShell("umount game; umount game"); }

    Rights rights() const { return GetParam().rights; }
    std::string gamePath() const { return scratch.pathOf("game"); }
    FoundTarget game() const { return {{gamePath(), "CorvanSuffix.exe"}, "Corvan.exe"}; }

    // The notice of a folder the player cannot write, on Linux and under Wine alike, naming the
    // folder in Linux: as Wine names it there, or as the kernel resolves it.
    std::string notice() const {
#ifdef _WIN32
        const std::string shown = test::unixPathOf(gamePath());
#else
        const std::string shown = std::filesystem::canonical(gamePath()).string();
#endif
        return "游戏文件夹“" + shown +
               "”不能写入，本工具只能显示Corvan.exe记着的后缀，不能修改，也不能备份。\r\n"
               "请关闭本工具，让这个文件夹属于你或给你写入权限（只读挂载的磁盘要重新挂载为可写），"
               "再运行本工具。";
    }

    // Runs `body` as the player, an ordinary user where the case needs one; 0 is success.
    int asThePlayer(const std::function<int()>& body) const {
#ifndef _WIN32
        if (rights() == Rights::AnotherUsersFolder || rights() == Rights::WritableByAclOnly) {
            return test::runAsOrdinaryUser(body);
        }
#endif
        return body();
    }

    TempFolder scratch;
    ScriptedPrompts prompts;

  private:
    bool takeRights() const {
        switch (rights()) {
            case Rights::ReadOnlyMount:
                return scratch.succeedsInShell(
                    "mount --bind game game && mount -o remount,bind,ro game");
            case Rights::FullDisk:
                return !scratch.succeedsInShell("head -c 4M /dev/zero >game/filler");
#ifndef _WIN32
            case Rights::AnotherUsersFolder:
                return geteuid() == 0;
            case Rights::WritableByAclOnly:
                return geteuid() == 0 && letOrdinaryUserWrite(gamePath());
#else
            case Rights::AnotherUsersFolder:
            case Rights::WritableByAclOnly:
                break;
#endif
        }
        return false;
    }
};

// No question whose Yes could only fail: where the folder cannot be written, one warning says so
// and what to do instead, and the suffix is still shown.
TEST_P(GameFolderRights, TheStartOffersTheBackupOnlyWhereTheFolderCanBeWritten) {
    const std::vector<ShownPrompt> expected = {
        isWritableCase(GetParam())
            ? ShownPrompt{PromptKind::Question, std::string{BackupQuestionText}}
            : ShownPrompt{PromptKind::Warning, notice()}};

    const int told = asThePlayer([&] {
        prompts.script({No});
        SuffixPatcher patcher{game(), prompts};
        (void)patcher.offerBackup();
        return prompts.shown == expected && patcher.suffixBoxText() == "pak" ? 0 : 1;
    });

    EXPECT_EQ(told, 0);
}

// Where nothing can be changed, two tools cannot get in each other's way: the lock file that
// cannot be taken is not told.
TEST_P(GameFolderRights, TheLockFileIsToldOnlyWhereTheFolderCanBeWritten) {
    const std::vector<std::string_view> expected = isWritableCase(GetParam())
                                                       ? std::vector{LockFileUnusableText}
                                                       : std::vector<std::string_view>{};

    const int told = asThePlayer([&] {
        std::vector<std::string_view> warnings;
        const auto lock = holdFolderOrHandOver(
            gamePath(), [](const std::string&) { return false; },
            [&](std::string_view warning) { warnings.push_back(warning); });
        return lock && warnings == expected ? 0 : 1;
    });

    EXPECT_EQ(told, 0);
}

INSTANTIATE_TEST_SUITE_P(Unwritable, GameFolderRights, testing::ValuesIn(UnwritableFolders),
                         [](const auto& info) { return std::string{info.param.name}; });
INSTANTIATE_TEST_SUITE_P(Writable, GameFolderRights, testing::ValuesIn(WritableFolders),
                         [](const auto& info) { return std::string{info.param.name}; });

class UnwritableGameFolder : public GameFolderRights {};

// The click's refusal gives the remedy of the system the folder's rights are set on: under Wine
// the Unix permissions, never Windows' "run as administrator".
TEST_P(UnwritableGameFolder, AClickIsRefusedWithTheRemedyOfTheFoldersSystem) {
    const std::vector<ShownPrompt> expected = {{PromptKind::Warning, GetParam().clickWarning}};

    const int refused = asThePlayer([&] {
        SuffixPatcher patcher{game(), prompts};
        const ChangeResult result = patcher.applySuffixChange("zip");
        return result.status == ChangeStatus::TargetRefused && prompts.shown == expected ? 0 : 1;
    });

    EXPECT_EQ(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, UnwritableGameFolder, testing::ValuesIn(UnwritableFolders),
                         [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace corvan
