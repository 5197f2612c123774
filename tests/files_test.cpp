#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "fakes.hpp"
#ifdef _WIN32
#include <windows.h>

#include "platform/unicode.hpp"
#include "unix_mapping.hpp"
#else
#include "holding_process.hpp"
#endif
#include "platform/files.hpp"
#include "platform/held_folder.hpp"
#include "temp_folder.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#endif

namespace corvan {
namespace {

using test::runsUnderWine;
using test::TempFolder;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;
using testing::Optional;

const auto everything = [](std::string_view) { return true; };

// A rename in the folder of `from`, as an operation makes it: through the folder held for it.
FileError renameInFolder(const std::string& from, const std::string& to) {
    return holdFolder(directoryOf(from))->rename(fileNameOf(from), fileNameOf(to));
}

// What the entry `path` is, as an operation sees it: through the folder held for it.
EntryKind kindInFolder(const std::string& path) {
    return holdFolder(directoryOf(path))->kindOf(fileNameOf(path));
}

#ifdef _WIN32
// The file opened for update as an operation opens it: through the folder held for it.
Opened openForUpdateInFolder(const std::string& path) {
    return holdFolder(directoryOf(path))->openForUpdate(fileNameOf(path));
}
#endif

TEST(RunDirectory, HoldsTheRunningProgramAndHasNoTrailingSeparator) {
    const std::string program = ownExecutablePath();
    const std::optional<std::string>& directory = runDirectory();
    ASSERT_TRUE(directory.has_value());
    ASSERT_FALSE(directory->empty());
    EXPECT_NE(directory->back(), PathSeparator);
    EXPECT_EQ(joinPath(*directory, fileNameOf(program)), program);
    EXPECT_TRUE(fileExists(program));
}

TEST(ListFiles, GivesTheRegularFilesThatPassTheTestSorted) {
    TempFolder folder;
    for (const char* name : {"b.pak", "a.pak", "中文.pak", ".hidden.pak", "skipped.zip"}) {
        folder.writeFile(name, "x");
    }
    folder.markHidden(".hidden.pak");
    folder.makeDirectory("dir.pak");

    const auto endsInPak = [](std::string_view name) { return name.ends_with(".pak"); };
    EXPECT_THAT(listFiles(folder.path(), endsInPak),
                Optional(ElementsAre(".hidden.pak", "a.pak", "b.pak", "中文.pak")));
}

#ifndef _WIN32
// Links are entries of their own, never followed: whatever they point to, a dangling one
// included, they are listed. Directories, FIFOs and sockets are not.
TEST(ListFiles, GivesLinksButNeverDirectoriesOrDevices) {
    TempFolder folder;
    folder.writeFile("file.pak", "x");
    folder.makeDirectory("dir");
    folder.makeSymlink("to-file.pak", folder.pathOf("file.pak"));
    folder.makeSymlink("to-dir.pak", folder.pathOf("dir"));
    folder.makeSymlink("dangling.pak", folder.pathOf("nothing"));
    ASSERT_EQ(mkfifo(folder.pathOf("fifo.pak").c_str(), 0600), 0);

    EXPECT_THAT(listFiles(folder.path(), everything),
                Optional(ElementsAre("dangling.pak", "file.pak", "to-dir.pak", "to-file.pak")));
}

TEST(ListFiles, GivesNothingForAFolderThatCannotBeRead) {
    TempFolder folder;
    folder.writeFile("a.pak", "x");
    std::filesystem::permissions(
        test::fsPath(folder.path()),
        std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec |
            std::filesystem::perms::others_write | std::filesystem::perms::others_exec);

    EXPECT_EQ(test::runAsOrdinaryUser([&] { return listFiles(folder.path(), everything) ? 1 : 0; }),
              0);
}
#endif

TEST(ListFiles, GivesNothingForAMissingDirectoryAndNoNamesForAnEmptyOne) {
    TempFolder folder;
    EXPECT_EQ(listFiles(folder.pathOf("missing"), everything), std::nullopt);
    EXPECT_THAT(listFiles(folder.path(), everything), Optional(testing::IsEmpty()));
}

TEST(RenameFile, NeverReplacesAnExistingName) {
    TempFolder folder;
    folder.writeFile("a.pak", "old");
    folder.writeFile("a.zip", "kept");

    EXPECT_EQ(renameInFolder(folder.pathOf("a.pak"), folder.pathOf("a.zip")), FileError::Exists);
    EXPECT_EQ(folder.readFile("a.pak"), "old");
    EXPECT_EQ(folder.readFile("a.zip"), "kept");

    EXPECT_EQ(renameInFolder(folder.pathOf("a.pak"), folder.pathOf("b.zip")), FileError::None);
    EXPECT_THAT(folder.entries(), ElementsAre("a.zip", "b.zip"));
}

// Whatever has taken an archive's name since the listing and is neither a file nor a link is
// refused where the rename happens, and stays as it is.
TEST(RenameFile, RefusesWhatIsNeitherAFileNorALink) {
    TempFolder folder;
    folder.makeDirectory("dir.pak");
    EXPECT_EQ(renameInFolder(folder.pathOf("dir.pak"), folder.pathOf("dir.zip")),
              FileError::NotAFile);
#ifndef _WIN32
    ASSERT_EQ(mkfifo(folder.pathOf("fifo.pak").c_str(), 0600), 0);
    EXPECT_EQ(renameInFolder(folder.pathOf("fifo.pak"), folder.pathOf("fifo.zip")),
              FileError::NotAFile);
    EXPECT_THAT(folder.entries(), ElementsAre("dir.pak", "fifo.pak"));
#else
    EXPECT_THAT(folder.entries(), ElementsAre("dir.pak"));
#endif
}

// A change of letter case is a rename of the same file, on systems that tell case or not.
TEST(RenameFile, ChangesTheLetterCaseOfAName) {
    TempFolder folder;
    folder.writeFile("a.pak", "data");

    EXPECT_EQ(renameInFolder(folder.pathOf("a.pak"), folder.pathOf("a.PAK")), FileError::None);
    EXPECT_THAT(folder.entries(), ElementsAre("a.PAK"));
    EXPECT_EQ(folder.readFile("a.PAK"), "data");
}

#ifndef _WIN32
// Where case is told, the other spelling is another file: taken, as any other name would be, and
// said so (the look whether the folder ignores case must not change the answer).
TEST(RenameFile, RefusesAnotherFileOfTheNewSpelling) {
    TempFolder folder;
    folder.writeFile("a.pak", "archive");
    folder.writeFile("a.PAK", "other");

    EXPECT_EQ(renameInFolder(folder.pathOf("a.pak"), folder.pathOf("a.PAK")), FileError::Exists);
    EXPECT_EQ(folder.readFile("a.pak"), "archive");
    EXPECT_EQ(folder.readFile("a.PAK"), "other");
    EXPECT_THAT(folder.entries(), ElementsAre("a.PAK", "a.pak"));
}
#endif

// A link among the archives is renamed as a link: it keeps pointing where it pointed, and what
// it points to keeps its name and bytes.
enum class LinkTarget { FileOutside, FileOfTheFolder, Missing };

struct LinkRenameCase {
    const char* name;
    LinkTarget target;
};

// What the rename of a link gives on this platform. POSIX and Windows rename the link itself;
// Wine can only reach what a Unix link points to, so there the link is kept and the rename
// refused.
FileError expectedLinkRename() {
    return runsUnderWine() ? FileError::LinkUnsupported : FileError::None;
}

class RenameLink : public testing::TestWithParam<LinkRenameCase> {
  protected:
    std::string target() const {
        switch (GetParam().target) {
            case LinkTarget::FileOutside:
                return outside.pathOf("b.pak");
            case LinkTarget::FileOfTheFolder:
                return folder.pathOf("real.pak");
            case LinkTarget::Missing:
                return outside.pathOf("gone.pak");
        }
        return {};
    }

    TempFolder folder;
    TempFolder outside{"outside"};
};

TEST_P(RenameLink, RenamesTheLinkAndNeverMovesWhatItPointsTo) {
    folder.writeFile("real.pak", "real");
    outside.writeFile("b.pak", "mod");
    try {
        folder.makeSymlink("link.pak", target());
    } catch (const std::filesystem::filesystem_error& error) {
        GTEST_SKIP() << "this system cannot make the link: " << error.what();
    }
    EXPECT_EQ(kindInFolder(folder.pathOf("link.pak")), EntryKind::Link);
    if (GetParam().target != LinkTarget::Missing) {
        EXPECT_THAT(listFiles(folder.path(), everything), Optional(Contains("link.pak")));
    }

    const FileError error = renameInFolder(folder.pathOf("link.pak"), folder.pathOf("link.zip"));

    EXPECT_EQ(error, expectedLinkRename());
    if (expectedLinkRename() == FileError::None) {
        EXPECT_EQ(kindInFolder(folder.pathOf("link.zip")), EntryKind::Link);
#ifndef _WIN32
        EXPECT_EQ(std::filesystem::read_symlink(test::fsPath(folder.pathOf("link.zip"))), target());
        EXPECT_FALSE(folder.exists("link.pak"));
#endif
    }
#ifdef _WIN32
    if (runsUnderWine()) {
        EXPECT_EQ(folder.runUnixShell("readlink link.pak; ls link.zip"),
                  folder.runUnixShell("readlink link.pak") +
                      "ls: cannot access 'link.zip': No such file or directory\n");
    }
#endif
    EXPECT_EQ(folder.readFile("real.pak"), "real");
    EXPECT_THAT(outside.entries(), ElementsAre("b.pak"));
    EXPECT_EQ(outside.readFile("b.pak"), "mod");
}

INSTANTIATE_TEST_SUITE_P(Links, RenameLink,
                         testing::Values(LinkRenameCase{"ToAFileOutside", LinkTarget::FileOutside},
                                         LinkRenameCase{"ToAFileOfTheFolder",
                                                        LinkTarget::FileOfTheFolder},
                                         LinkRenameCase{"Dangling", LinkTarget::Missing}),
                         [](const auto& info) { return info.param.name; });

#ifndef _WIN32
TEST(RenameFile, ADanglingLinkCountsAsTakingItsName) {
    TempFolder folder;
    folder.writeFile("data.pak", "data");
    folder.makeSymlink("data.zip", folder.pathOf("nothing"));

    EXPECT_EQ(renameInFolder(folder.pathOf("data.pak"), folder.pathOf("data.zip")),
              FileError::Exists);
    EXPECT_EQ(folder.readFile("data.pak"), "data");
    EXPECT_EQ(kindInFolder(folder.pathOf("data.zip")), EntryKind::Link);
}

// Sets the seccomp filter `filter` on this process for the rest of its life. False when the
// system refuses it.
template <std::size_t Length>
bool filterSystemCalls(sock_filter (&filter)[Length]) {
    const sock_fprog program{static_cast<unsigned short>(Length), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Makes this process's file system calls behave as on a file system without a no-replace rename
// (NTFS through FUSE): renameat2 fails with EINVAL; with `links` false also without links
// (exFAT through FUSE): linkat fails with EPERM. False when the system refuses the filter.
bool withoutNoReplaceRenames(bool links = true) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        // No system call has the number ~0: with links, linkat passes.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, links ? ~0u : SYS_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return filterSystemCalls(filter);
}

struct WeakRenames {
    const char* name;
    bool links;
};

class RenameOnFuseDisks : public testing::TestWithParam<WeakRenames> {};

// There a rename is a link and an unlink, or, where no link can be made either, a rename to a
// name checked free right before. Either way a free name is taken and a taken one never replaced:
// another file, a dangling link, or the file itself under a second name, which a rename cut off
// between its link and its unlink leaves and only the finish of the tool's own change settles.
TEST_P(RenameOnFuseDisks, TakesAFreeNameAndReplacesNothing) {
    TempFolder folder;
    folder.writeFile("a.pak", "a");
    folder.makeHardLink("a.zip", "a.pak");
    folder.writeFile("b.pak", "b");
    folder.writeFile("b.zip", "other");
    folder.writeFile("c.pak", "c");
    folder.writeFile("d.pak", "d");
    folder.makeSymlink("d.zip", folder.pathOf("nothing"));

    const int result = test::runInChild([&] {
        if (!withoutNoReplaceRenames(GetParam().links)) {
            return 125;
        }
        const auto held = holdFolder(folder.path());
        const bool secondNameKept = held->rename("a.pak", "a.zip") == FileError::Exists;
        const bool otherKept = held->rename("b.pak", "b.zip") == FileError::Exists;
        const bool renamed = held->rename("c.pak", "c.zip") == FileError::None;
        const bool linkKept = held->rename("d.pak", "d.zip") == FileError::Exists;
        return secondNameKept && otherKept && renamed && linkKept ? 0 : 1;
    });

    ASSERT_NE(result, 125) << "the system refused the filter";
    EXPECT_EQ(result, 0);
    EXPECT_THAT(folder.entries(),
                ElementsAre("a.pak", "a.zip", "b.pak", "b.zip", "c.zip", "d.pak", "d.zip"));
    EXPECT_EQ(folder.readFile("a.zip"), "a");
    EXPECT_EQ(folder.readFile("b.zip"), "other");
    EXPECT_EQ(folder.readFile("c.zip"), "c");
    EXPECT_EQ(kindInFolder(folder.pathOf("d.zip")), EntryKind::Link);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RenameOnFuseDisks,
                         testing::Values(WeakRenames{"WithLinks", true},
                                         WeakRenames{"WithoutLinks", false}),
                         [](const auto& info) { return std::string{info.param.name}; });

// A copy put in place there by a link and an unlink and cut off between the two leaves its
// temporary name as a second name of the copy. The next clean-up removes that name, and a spare
// copy beside it, with the same care that a moved name needs there: a player's file stays.
TEST(RenameWithoutNoReplace, LeftoversOfACutOffCopyGoAndNothingElse) {
    TempFolder folder;
    const std::string bytes = test::executableBytes("pak");
    folder.writeFile("source", bytes);
    folder.writeFile("copy", bytes);
    folder.makeHardLink("copy.partial", "copy");
    folder.writeFile("copy.partial2", bytes);
    folder.writeFile("copy.partial3", "mine");

    const int result = test::runInChild([&] {
        if (!withoutNoReplaceRenames()) {
            return 125;
        }
        holdFolder(folder.path())->removeLeftoverCopies("copy", "source");
        return 0;
    });

    ASSERT_NE(result, 125) << "the system refused the filter";
    EXPECT_THAT(folder.entries(), ElementsAre("copy", "copy.partial3", "source"));
    EXPECT_TRUE(folder.readFile("copy") == bytes);
    EXPECT_EQ(folder.readFile("copy.partial3"), "mine");
}

// A file system mounted read-only for the test; where mounting is not allowed, it is skipped.
TEST(FileErrors, AReadOnlyDiskIsToldApartFromAReadOnlyFile) {
    TempFolder disk;
    disk.makeDirectory("disk");
    const std::string mountPoint = disk.pathOf("disk");
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    {
        Opened file = File::createNew(joinPath(mountPoint, "a.pak"));
        ASSERT_TRUE(file.file);
    }
    ASSERT_EQ(mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

    EXPECT_EQ(renameInFolder(joinPath(mountPoint, "a.pak"), joinPath(mountPoint, "a.zip")),
              FileError::DiskReadOnly);
    EXPECT_EQ(File::openForUpdate(joinPath(mountPoint, "a.pak")).error, FileError::DiskReadOnly);
    EXPECT_EQ(holdFolder(mountPoint)->writeNewFile("new", "x").error, FileError::DiskReadOnly);
    umount(mountPoint.c_str());
}
#endif

TEST(EntryKind, TellsFilesFromDirectoriesWithoutFollowingLinks) {
    TempFolder folder;
    folder.writeFile("file", "x");
    folder.makeDirectory("dir");
    EXPECT_EQ(kindInFolder(folder.pathOf("file")), EntryKind::RegularFile);
    EXPECT_EQ(kindInFolder(folder.pathOf("dir")), EntryKind::Directory);
    EXPECT_EQ(kindInFolder(folder.pathOf("missing")), EntryKind::Missing);
#ifndef _WIN32
    folder.makeSymlink("link", folder.pathOf("file"));
    folder.makeSymlink("dangling", folder.pathOf("missing"));
    EXPECT_EQ(kindInFolder(folder.pathOf("link")), EntryKind::Link);
    EXPECT_EQ(kindInFolder(folder.pathOf("dangling")), EntryKind::Link);
    ASSERT_EQ(mkfifo(folder.pathOf("fifo").c_str(), 0600), 0);
    EXPECT_EQ(kindInFolder(folder.pathOf("fifo")), EntryKind::Other);
#endif
}

TEST(FileOpenForUpdate, RefusesWhatCannotBeWrittenAndSaysWhy) {
    TempFolder folder;
    folder.writeFile("locked", "x");
    folder.makeReadOnly("locked");
    folder.makeDirectory("dir");

    EXPECT_EQ(File::openForUpdate(folder.pathOf("locked")).error, FileError::ReadOnly);
    EXPECT_EQ(File::openForUpdate(folder.pathOf("dir")).error, FileError::NotAFile);
    EXPECT_EQ(File::openForUpdate(folder.pathOf("missing")).error, FileError::Missing);
    EXPECT_FALSE(File::openForUpdate("").file);
    EXPECT_FALSE(folder.exists("missing"));
}

#ifndef _WIN32
using test::HoldingProcess;

class FileHeldElsewhere : public testing::TestWithParam<HoldingProcess::Hold> {
  protected:
    void SetUp() override {
        folder.writeFile("Corvan.exe", "game");
        other.writeFile("Corvan.exe", "game");
    }

    std::string path() const { return folder.pathOf("Corvan.exe"); }

    TempFolder folder;
    TempFolder other;
};

// Another process that has the file open or mapped, as the running game has its executable,
// keeps it from being opened for update; the same name or bytes elsewhere, or this process's own
// handle, do not. It stays readable throughout.
TEST_P(FileHeldElsewhere, IsRefusedForUpdateUntilLetGoButStaysReadable) {
    const HoldingProcess copyHolder{other.pathOf("Corvan.exe"), GetParam()};
    ASSERT_TRUE(copyHolder.holding());
    {
        const Opened own = File::openForReading(path());
        ASSERT_TRUE(own.file);
        EXPECT_FALSE(own.file->isOpenElsewhere());
        EXPECT_EQ(File::openForUpdate(path()).error, FileError::None);
    }

    HoldingProcess game{path(), GetParam()};
    ASSERT_TRUE(game.holding());
    EXPECT_EQ(File::openForUpdate(path()).error, FileError::InUse);
    EXPECT_TRUE(File::openForReading(path()).file);

    game.release();
    EXPECT_EQ(File::openForUpdate(path()).error, FileError::None);
}

INSTANTIATE_TEST_SUITE_P(Holds, FileHeldElsewhere,
                         testing::Values(HoldingProcess::Hold::Open, HoldingProcess::Hold::Mapped),
                         [](const auto& info) {
                             return info.param == HoldingProcess::Hold::Open ? "Open" : "Mapped";
                         });

// A game run by another user is not in this user's view of /proc; on the player's own file the
// lease sees it all the same. On a file of another owner the lease is not to be had and /proc
// shows the player's own game.
struct HolderCase {
    const char* name;
    uid_t fileOwner;
    uid_t holder;
};

class FileHeldByAUser : public testing::TestWithParam<HolderCase> {};

TEST_P(FileHeldByAUser, IsRefusedForUpdateToThePlayer) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as two users takes root";
    }
    const HolderCase& row = GetParam();
    TempFolder folder;
    folder.writeFile("Corvan.exe", "game");
    const std::string path = folder.pathOf("Corvan.exe");
    ASSERT_EQ(chown(path.c_str(), row.fileOwner, row.fileOwner), 0);
    namespace fs = std::filesystem;
    fs::permissions(test::fsPath(path), fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
    const auto playersOpen = [&] {
        return test::runAsOrdinaryUser(
            [&] { return static_cast<int>(File::openForUpdate(path).error); });
    };

    HoldingProcess game{path, HoldingProcess::Hold::Open, row.holder};
    ASSERT_TRUE(game.holding());
    EXPECT_EQ(playersOpen(), static_cast<int>(FileError::InUse));
    game.release();
    EXPECT_EQ(playersOpen(), static_cast<int>(FileError::None));
}

constexpr uid_t AnotherUser = test::OrdinaryUser - 1;

INSTANTIATE_TEST_SUITE_P(
    Users, FileHeldByAUser,
    testing::Values(HolderCase{"AnotherUsersGameOnThePlayersFile", test::OrdinaryUser, AnotherUser},
                    HolderCase{"ThePlayersGameOnAFileOfAnotherOwner", 0, test::OrdinaryUser}),
    [](const auto& info) { return std::string{info.param.name}; });

// For anyone but root, opening a file without write permission fails just as a file of another
// owner does; its mode tells the two apart.
// The check asks for a write lease for a moment. A game that opens its executable in that moment
// makes the kernel signal the tool, which must live on. The game's opens here do not wait for the
// lease (O_NONBLOCK): one that finds it held shows that the signal has gone out.
TEST(FileIsOpenElsewhere, OutlivesAGameThatOpensTheFileDuringTheCheck) {
    TempFolder folder;
    folder.writeFile("Corvan.exe", "game");
    const std::string path = folder.pathOf("Corvan.exe");
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int leaseError = fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 0 : errno;
        close(fd);
        if (leaseError != 0) {
            GTEST_SKIP() << "no lease on this file here: " << std::strerror(leaseError);
        }
    }
    const pid_t tool = test::startChild([&] {
        const Opened own = File::openForReading(path);
        while (own.file) {
            (void)own.file->isOpenElsewhere();
        }
        return 1;
    });
    ASSERT_GT(tool, 0);

    bool openedDuringTheLease = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!openedDuringTheLease && std::chrono::steady_clock::now() < deadline) {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        openedDuringTheLease = fd == -1 && errno == EWOULDBLOCK;
        if (fd != -1) {
            close(fd);
        }
    }
    kill(tool, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);

    ASSERT_TRUE(openedDuringTheLease) << "no open came while the check held its lease";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL) << "the tool was ended by " << strsignal(WTERMSIG(status));
}

TEST(FileOpenForUpdate, TellsAReadOnlyFileAsReadOnlyForAnOrdinaryUser) {
    TempFolder folder;
    folder.writeFile("locked", "x");
    folder.makeReadOnly("locked");
    folder.writeFile("others", "x");
    std::filesystem::permissions(test::fsPath(folder.pathOf("others")),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_write |
                                     std::filesystem::perms::others_read);

    const auto errorFor = [&](const char* name) {
        return test::runAsOrdinaryUser(
            [&] { return static_cast<int>(File::openForUpdate(folder.pathOf(name)).error); });
    };
    EXPECT_EQ(errorFor("locked"), static_cast<int>(FileError::ReadOnly));
    EXPECT_EQ(errorFor("others"), static_cast<int>(FileError::Denied));
}
#endif

TEST(FileCreateNew, NeverOpensAnExistingEntry) {
    TempFolder folder;
    folder.writeFile("taken", "precious");
    folder.makeDirectory("dir");

    EXPECT_EQ(File::createNew(folder.pathOf("taken")).error, FileError::Exists);
    EXPECT_EQ(File::createNew(folder.pathOf("dir")).error, FileError::Exists);
    EXPECT_EQ(folder.readFile("taken"), "precious");
    EXPECT_TRUE(File::createNew(folder.pathOf("new")).file);
    EXPECT_TRUE(folder.exists("new"));
}

TEST(FileReadAt, GivesOnlyTheBytesThatExist) {
    TempFolder folder;
    folder.writeFile("f", "abcdef");
    const Opened file = File::openForReading(folder.pathOf("f"));
    ASSERT_TRUE(file.file);
    EXPECT_EQ(file.file->readAt(1, 3), "bcd");
    EXPECT_EQ(file.file->readAt(4, 3), "ef");
    EXPECT_EQ(file.file->readAt(6, 3), "");
    EXPECT_EQ(file.file->readAt(1000, 3), "");
}

TEST(FileWriteAt, ChangesOnlyTheBytesWritten) {
    TempFolder folder;
    folder.writeFile("f", "abcdef");
    {
        Opened file = File::openForUpdate(folder.pathOf("f"));
        ASSERT_TRUE(file.file);
        EXPECT_EQ(file.file->writeAt(2, std::string_view{"X\0", 2}), FileError::None);
        EXPECT_EQ(file.file->flush(), FileError::None);
        EXPECT_EQ(file.file->size(), 6u);
    }
    EXPECT_EQ(folder.readFile("f"), std::string("abX\0ef", 6));
}

// A game folder with a source to copy, and a folder outside it that must never change.
class CopyTest : public testing::Test {
  protected:
    FileError copy() {
        const Opened source = File::openForReading(folder.pathOf("source"));
        EXPECT_TRUE(source.file);
        return source.file ? holdFolder(folder.path())->copyWhole(*source.file, "copy")
                           : FileError::Other;
    }

    // Runs `act` when the copy has reached `at`.
    static void atStep(FileStep at, const std::function<void()>& act) {
        setFileStepHook([at, act](FileStep step, const std::string&) {
            if (step == at) {
                act();
            }
        });
    }

    TempFolder folder;
    TempFolder outside{"outside"};
    const std::string bytes = test::executableBytes("pak");

    void SetUp() override {
        folder.writeFile("source", bytes);
        outside.writeFile("precious", "outside data");
    }
    void TearDown() override { setFileStepHook(nullptr); }
};

TEST_F(CopyTest, CopiesEveryByteAndLeavesNoTemporaryFile) {
    EXPECT_EQ(copy(), FileError::None);
    EXPECT_EQ(folder.readFile("copy"), bytes);
    EXPECT_THAT(folder.entries(), ElementsAre("copy", "source"));
}

// The copy's name taken before the copy, or by another program while the copy was written: the
// entry is never replaced, and the copy leaves nothing of its own.
class CopyOntoTakenName : public CopyTest, public testing::WithParamInterface<bool> {};

TEST_P(CopyOntoTakenName, NeverOverwritesTheEntry) {
    const auto take = [this] { folder.writeFile("copy", "precious"); };
    const bool whileCopying = GetParam();
    if (whileCopying) {
        atStep(FileStep::CopyWritten, take);
    } else {
        take();
    }

    EXPECT_EQ(copy(), FileError::Exists);
    EXPECT_TRUE(folder.readFile("copy") == "precious") << "the entry was overwritten";
    EXPECT_THAT(folder.entries(), ElementsAre("copy", "source"));
}

INSTANTIATE_TEST_SUITE_P(Moments, CopyOntoTakenName, testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "WhileItIsWritten" : "BeforeTheCopy";
                         });

// The copy is read back and compared with its source byte for byte: a source that changed while
// it was copied, at the same size, gives no copy.
TEST_F(CopyTest, ASourceThatChangesWhileItIsCopiedGivesNoCopy) {
    std::string changed = bytes;
    changed[changed.size() / 2] ^= 1;
    atStep(FileStep::CopyFilled, [&] { folder.writeFile("source", changed); });

    EXPECT_EQ(copy(), FileError::Other);
    EXPECT_THAT(folder.entries(), ElementsAre("source"));
}

// The copy takes the place of the existing file in one step; natively it keeps the old file's
// permission bits, as the game's executable may need them.
TEST_F(CopyTest, ReplaceMakesAnExistingFileACopyAndLeavesNoTemporaryFile) {
    folder.writeFile("copy", "old bytes");
    namespace fs = std::filesystem;
    [[maybe_unused]] const fs::perms mode =
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
#ifndef _WIN32
    fs::permissions(test::fsPath(folder.pathOf("copy")), mode);
#endif
    const Opened source = File::openForReading(folder.pathOf("source"));
    ASSERT_TRUE(source.file);

    EXPECT_EQ(holdFolder(folder.path())->replaceWhole(*source.file, "copy"), FileError::None);

    EXPECT_EQ(folder.readFile("copy"), bytes);
    EXPECT_EQ(folder.readFile("source"), bytes);
    EXPECT_THAT(folder.entries(), ElementsAre("copy", "source"));
#ifndef _WIN32
    EXPECT_EQ(fs::status(test::fsPath(folder.pathOf("copy"))).permissions(), mode);
#endif
}

TEST_F(CopyTest, ReplaceNeverTakesThePlaceOfADirectory) {
    folder.makeDirectory("copy");
    folder.writeFile("copy/inside", "kept");
    const Opened source = File::openForReading(folder.pathOf("source"));
    ASSERT_TRUE(source.file);

    EXPECT_EQ(holdFolder(folder.path())->replaceWhole(*source.file, "copy"), FileError::NotAFile);

    EXPECT_EQ(folder.readFile("copy/inside"), "kept");
    EXPECT_THAT(folder.entries(), ElementsAre("copy", "source"));
}

#ifndef _WIN32
// Makes this process's file system calls behave as on a file system without unnamed files (FAT,
// exFAT, NTFS through FUSE): an open with O_TMPFILE fails with EOPNOTSUPP. False when the system
// refuses the filter.
bool withoutUnnamedFiles() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
        // The low half of the flags, on a little-endian machine.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return filterSystemCalls(filter);
}
#endif

enum class Swap { MovedAway, ReplacedByAnother };

struct SwappedCopyCase {
    const char* name;
    Swap swap;
    // True for a replace of an existing file, false for a copy to a new name.
    bool replacing;
    // Only natively: the copy made on a file system without unnamed files, under a temporary
    // name.
    bool withoutUnnamedFiles;
};

class FolderSwappedBeforeTheCopy : public CopyTest,
                                   public testing::WithParamInterface<SwappedCopyCase> {
  protected:
    void TearDown() override {
        CopyTest::TearDown();
        std::filesystem::remove_all(test::fsPath(moved));
    }

    // Moves the folder away from outside, under Wine from the Unix side, where its handle cannot
    // keep it in place; another folder may then take its path.
    void moveAway() const {
#ifdef _WIN32
        folder.runUnixShell("mv \"$PWD\" \"$PWD-moved\"");
#else
        std::filesystem::rename(test::fsPath(folder.path()), test::fsPath(moved));
#endif
    }

    // The copy or the replace, in a child without unnamed files where the row asks for it.
    FileError copyInto(HeldFolder& held, const File& source) const {
        const auto copy = [&] {
            return GetParam().replacing ? held.replaceWhole(source, "copy")
                                        : held.copyWhole(source, "copy");
        };
#ifndef _WIN32
        if (GetParam().withoutUnnamedFiles) {
            const int result = test::runInChild([&] {
                return withoutUnnamedFiles() ? static_cast<int>(copy()) : 125;
            });
            EXPECT_NE(result, 125) << "the system refused the filter";
            return static_cast<FileError>(result);
        }
#endif
        return copy();
    }

    const std::string moved = folder.path() + "-moved";
};

// The folder is moved away, or replaced by another, between the hold and the copy. Nothing is
// written at its path. On Linux the copy goes into the held folder, wherever it is now; under
// Wine, which reaches the folder by its path, nothing is written at all and the folder is told
// as missing.
TEST_P(FolderSwappedBeforeTheCopy, WritesNothingAtItsPath) {
    if (GetParam().replacing) {
        folder.writeFile("copy", "old bytes");
    }
    const Opened source = File::openForReading(folder.pathOf("source"));
    ASSERT_TRUE(source.file);
    const std::unique_ptr<HeldFolder> held = holdFolder(folder.path());
    const auto before = test::contentsOf(folder.path());
    moveAway();
    std::map<std::string, std::string> other;
    if (GetParam().swap == Swap::ReplacedByAnother) {
        std::filesystem::create_directory(test::fsPath(folder.path()));
        folder.writeFile("copy", "other game");
        other = test::contentsOf(folder.path());
    }

    const FileError error = copyInto(*held, *source.file);

    if (GetParam().swap == Swap::ReplacedByAnother) {
        EXPECT_TRUE(test::contentsOf(folder.path()) == other) << "the other folder was written";
    } else {
        EXPECT_FALSE(std::filesystem::exists(test::fsPath(folder.path())));
    }
#ifdef _WIN32
    EXPECT_EQ(error, FileError::Missing);
    EXPECT_TRUE(test::contentsOf(moved) == before) << "the moved folder was written";
#else
    EXPECT_EQ(error, FileError::None);
    EXPECT_THAT(test::entriesOf(moved), ElementsAre("copy", "source"));
    EXPECT_EQ(test::contentsOf(moved)["copy"], bytes);
#endif
}

const SwappedCopyCase SwappedCopies[] = {
    {"MovedAwayBeforeACopy", Swap::MovedAway, false, false},
    {"ReplacedBeforeACopy", Swap::ReplacedByAnother, false, false},
    {"ReplacedBeforeAReplace", Swap::ReplacedByAnother, true, false},
#ifndef _WIN32
    {"ReplacedBeforeACopyWithoutUnnamedFiles", Swap::ReplacedByAnother, false, true},
    {"ReplacedBeforeAReplaceWithoutUnnamedFiles", Swap::ReplacedByAnother, true, true},
#endif
};

INSTANTIATE_TEST_SUITE_P(Swaps, FolderSwappedBeforeTheCopy, testing::ValuesIn(SwappedCopies),
                         [](const auto& info) { return info.param.name; });

// Whatever an earlier run left under the temporary name is never opened, followed, emptied or
// removed: the copy goes to another new name.
enum class Leftover {
    PlainFile,
    ReadOnlyFile,
    Directory,
    HardLinkToSource,
    LinkToSource,
    LinkOutside,
    DanglingLink
};

struct LeftoverCase {
    const char* name;
    Leftover leftover;
};

class CopyOverLeftover : public CopyTest, public testing::WithParamInterface<LeftoverCase> {
  protected:
    void makeLeftover(const std::string& name) {
        switch (GetParam().leftover) {
            case Leftover::PlainFile:
                return folder.writeFile(name, "cut");
            case Leftover::ReadOnlyFile:
                folder.writeFile(name, "cut");
                return folder.makeReadOnly(name);
            case Leftover::Directory:
                return folder.makeDirectory(name);
            case Leftover::HardLinkToSource:
                return folder.makeHardLink(name, "source");
            case Leftover::LinkToSource:
                return folder.makeSymlink(name, folder.pathOf("source"));
            case Leftover::LinkOutside:
                return folder.makeSymlink(name, outside.pathOf("precious"));
            case Leftover::DanglingLink:
                return folder.makeSymlink(name, outside.pathOf("nothing"));
        }
    }
};

TEST_P(CopyOverLeftover, GoesToANewNameAndChangesNothingElse) {
    try {
        makeLeftover("copy.partial");
    } catch (const std::filesystem::filesystem_error& error) {
        GTEST_SKIP() << "this system cannot make the leftover: " << error.what();
    }
    const std::vector<std::string> before = folder.entries();
    const std::string leftoverBytes = folder.readFile("copy.partial");

    EXPECT_EQ(copy(), FileError::None);

    EXPECT_EQ(folder.readFile("copy"), bytes);
    EXPECT_EQ(folder.readFile("source"), bytes);
    EXPECT_EQ(folder.readFile("copy.partial"), leftoverBytes);
    EXPECT_EQ(outside.readFile("precious"), "outside data");
    EXPECT_THAT(outside.entries(), ElementsAre("precious"));
    std::vector<std::string> expected = before;
    expected.insert(expected.begin(), "copy");
    EXPECT_EQ(folder.entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(Leftovers, CopyOverLeftover,
                         testing::Values(LeftoverCase{"PlainFile", Leftover::PlainFile},
                                         LeftoverCase{"ReadOnlyFile", Leftover::ReadOnlyFile},
                                         LeftoverCase{"Directory", Leftover::Directory},
                                         LeftoverCase{"HardLinkToSource",
                                                      Leftover::HardLinkToSource},
                                         LeftoverCase{"LinkToSource", Leftover::LinkToSource},
                                         LeftoverCase{"LinkOutside", Leftover::LinkOutside},
                                         LeftoverCase{"DanglingLink", Leftover::DanglingLink}),
                         [](const auto& info) { return info.param.name; });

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
        Opened file = File::createNew(archive);
        ASSERT_TRUE(file.file);
        EXPECT_EQ(file.file->writeAt(0, "data"), FileError::None);
    }

    EXPECT_TRUE(fileExists(archive));
    EXPECT_THAT(listFiles(deep, everything), Optional(ElementsAre("存档.pak")));
    {
        const Opened source = File::openForReading(archive);
        ASSERT_TRUE(source.file);
        EXPECT_EQ(holdFolder(deep)->copyWhole(*source.file, "备份"), FileError::None);
    }
    EXPECT_EQ(renameInFolder(archive, joinPath(deep, "存档.zip")), FileError::None);
    const Opened renamed = File::openForUpdate(joinPath(deep, "存档.zip"));
    ASSERT_TRUE(renamed.file);
    EXPECT_EQ(renamed.file->readAt(0, 10), "data");
    EXPECT_THAT(listFiles(deep, everything), Optional(ElementsAre("备份", "存档.zip")));
}

// Entries that already hold the new name, each of which a rename has replaced or quietly
// skipped somewhere (under Wine: a dangling link, or another name of the archive itself; on
// Windows and under Wine: the name in other letters' case).
enum class Taker { PlainFile, HardLinkToArchive, LinkToArchive, DanglingLink, OtherCase };

struct TakerCase {
    const char* name;
    Taker taker;
    // Whether many other files of the folder were renamed first, as in a change of many
    // archives: the new names may then be looked up another way than in a change of few.
    bool afterManyRenames;
};

class RenameOntoTakenName : public testing::TestWithParam<TakerCase> {
  protected:
    void makeTaker(const std::string& name) {
        switch (GetParam().taker) {
            case Taker::PlainFile:
                return folder.writeFile(name, "other");
            case Taker::HardLinkToArchive:
                return folder.makeHardLink(name, "sound.pak");
            case Taker::LinkToArchive:
                return folder.makeSymlink(name, folder.pathOf("sound.pak"));
            case Taker::DanglingLink:
                return folder.makeSymlink(name, folder.pathOf("nothing"));
            case Taker::OtherCase:
                return folder.writeFile("SOUND.ZIP", "other");
        }
    }

    // More renames in the folder than any way of looking up new names waits for.
    void renameManyOthers() {
        constexpr int Others = 100;
        for (int i = 0; i < Others; ++i) {
            folder.writeFile("other" + std::to_string(i) + ".pak", "");
        }
        for (int i = 0; i < Others; ++i) {
            const std::string name = "other" + std::to_string(i);
            ASSERT_EQ(renameInFolder(folder.pathOf(name + ".pak"), folder.pathOf(name + ".zip")),
                      FileError::None);
        }
        // The taker comes after the renames: past a tick of the folder's clock, as another
        // program's change would.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    TempFolder folder;
};

TEST_P(RenameOntoTakenName, KeepsBothEntriesAsTheyAre) {
    folder.writeFile("sound.pak", "archive");
    if (GetParam().afterManyRenames) {
        renameManyOthers();
    }
    try {
        makeTaker("sound.zip");
    } catch (const std::filesystem::filesystem_error& error) {
        GTEST_SKIP() << "this system cannot make the entry: " << error.what();
    }
    const EntryKind takerKind = kindInFolder(folder.pathOf("sound.zip"));

    EXPECT_EQ(renameInFolder(folder.pathOf("sound.pak"), folder.pathOf("sound.zip")),
              FileError::Exists);

    EXPECT_EQ(folder.readFile("sound.pak"), "archive");
    EXPECT_NE(takerKind, EntryKind::Missing);
    EXPECT_EQ(kindInFolder(folder.pathOf("sound.zip")), takerKind);
}

const TakerCase takerCases[] = {
    {"PlainFile", Taker::PlainFile, false},
    {"HardLinkToArchive", Taker::HardLinkToArchive, false},
    {"LinkToArchive", Taker::LinkToArchive, false},
    {"DanglingLink", Taker::DanglingLink, false},
    {"PlainFileAfterManyRenames", Taker::PlainFile, true},
    {"HardLinkToArchiveAfterManyRenames", Taker::HardLinkToArchive, true},
    {"LinkToArchiveAfterManyRenames", Taker::LinkToArchive, true},
    {"DanglingLinkAfterManyRenames", Taker::DanglingLink, true},
#ifdef _WIN32
    {"OtherCase", Taker::OtherCase, false},
    {"OtherCaseAfterManyRenames", Taker::OtherCase, true},
#endif
};

INSTANTIATE_TEST_SUITE_P(Takers, RenameOntoTakenName, testing::ValuesIn(takerCases),
                         [](const auto& info) { return info.param.name; });

#ifdef _WIN32
// Device names address the device, with any suffix and whatever the form of the path.
class RenameToDeviceName : public testing::TestWithParam<const char*> {};

TEST_P(RenameToDeviceName, RefusesTheNameInShortAndLongPaths) {
    TempFolder folder;
    folder.writeFile("a.pak", "data");

    for (const std::string& directory : {folder.path(), "\\\\?\\" + folder.path()}) {
        EXPECT_EQ(renameInFolder(joinPath(directory, "a.pak"), joinPath(directory, GetParam())),
                  FileError::BadName)
            << directory;
    }
    EXPECT_THAT(folder.entries(), ElementsAre("a.pak"));
    EXPECT_EQ(folder.readFile("a.pak"), "data");
}

INSTANTIATE_TEST_SUITE_P(Devices, RenameToDeviceName,
                         testing::Values("con.pak", "NUL.pak", "aux.zip", "com1.pak", "lpt9.pak",
                                         "prn", "con .pak", "conin$.pak"));

TEST(ListFiles, GivesNoLinkToAFolder) {
    TempFolder folder;
    folder.makeDirectory("dir.pak");
    try {
        folder.makeSymlink("to-dir.pak", folder.pathOf("dir.pak"));
    } catch (const std::filesystem::filesystem_error& error) {
        GTEST_SKIP() << "this system cannot make the link: " << error.what();
    }
    EXPECT_EQ(kindInFolder(folder.pathOf("to-dir.pak")), EntryKind::Directory);
    EXPECT_THAT(listFiles(folder.path(), [](std::string_view) { return true; }),
                Optional(ElementsAre()));
}

// Unix names that Wine lists but no Windows call can address reliably: each is kept with its
// reason, whatever the form of the path, and the folder stays as it was.
struct UnixNameCase {
    const char* name;
    const char* makeCommand;
};

class UnaddressableUnixName : public testing::TestWithParam<UnixNameCase> {};

TEST_P(UnaddressableUnixName, IsListedButNeverRenamed) {
    if (!runsUnderWine()) {
        GTEST_SKIP() << "only Wine shows such names";
    }
    TempFolder folder;
    folder.runUnixShell(GetParam().makeCommand);
    const std::string before = folder.runUnixShell("ls -A | od -c");
    const auto names = listFiles(folder.path(), [](std::string_view) { return true; });
    ASSERT_TRUE(names);
    ASSERT_THAT(*names, Not(ElementsAre()));

    for (const std::string& name : *names) {
        const std::string newName = name.substr(0, name.size() - 3) + "zip";
        for (const std::string& directory : {folder.path(), "\\\\?\\" + folder.path()}) {
            const auto held = holdFolder(directory);
            EXPECT_EQ(held->kindOf(name), EntryKind::RegularFile) << name;
            EXPECT_EQ(held->rename(name, newName), FileError::BadName) << name;
        }
    }
    EXPECT_EQ(folder.runUnixShell("ls -A | od -c"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnaddressableUnixName,
    testing::Values(UnixNameCase{"Star", "touch '*.pak'"},
                    UnixNameCase{"QuestionMark", "touch 'a?.pak'"},
                    UnixNameCase{"Backslash", "touch 'b\\c.pak'"},
                    UnixNameCase{"NotUtf8", "printf '\\376.pak\\0\\377.pak\\0' | xargs -0 touch"},
                    UnixNameCase{"Devices",
                                 "touch con.pak nul.pak aux.pak com1.pak lpt1.pak prn.pak"}),
    [](const auto& info) { return info.param.name; });
#endif

// ---- a game on btrfs: one device in /proc/PID/maps for every subvolume ----

// btrfs gives every subvolume a device of its own in stat(), but maps names all of them by the
// file system's device, and the first file made in each subvolume has inode number 257. The
// mapped file is known all the same: its own mapping is told by its device and inode, and a file
// of the same number in another subvolume is told apart through the process's /proc entry.
enum class BtrfsMapping { TheFile, TheFileThroughARemovedName, SameNumberInAnotherSubvolume };

struct BtrfsCase {
    const char* name;
    BtrfsMapping mapping;
    FileError expected;
};

class FileOnBtrfs : public testing::TestWithParam<BtrfsCase> {
  protected:
    void SetUp() override {
        // Two subvolumes, each holding a Corvan.exe made first, so both have inode number 257;
        // the other one is longer.
        mounted_ = shell(
            "[ \"$(id -u)\" = 0 ] && command -v mkfs.btrfs && truncate -s 200M disk.img && "
            "mkfs.btrfs -q disk.img && mkdir disk && mount -o loop disk.img disk && "
            "btrfs -q subvolume create disk/a && btrfs -q subvolume create disk/b && "
            "head -c 4096 /dev/zero >disk/a/Corvan.exe && head -c 8192 /dev/zero "
            ">disk/b/Corvan.exe && chmod 666 disk/a/Corvan.exe disk/b/Corvan.exe && "
            "[ \"$(stat -c %i disk/a/Corvan.exe)\" = \"$(stat -c %i disk/b/Corvan.exe)\" ]");
        if (!mounted_) {
            GTEST_SKIP() << "no btrfs here: it takes root, mkfs.btrfs (btrfs-progs) and a loop "
                            "device";
        }
    }
    void TearDown() override {
        game_.reset();
        if (mounted_) {
            shell("umount disk");
        }
    }

    std::string pathOf(std::string_view subvolume) const {
        return joinPath(joinPath(folder_.pathOf("disk"), subvolume), "Corvan.exe");
    }

    // Runs a POSIX shell command in the folder; true when it succeeds.
    bool shell(const std::string& command) const { return folder_.succeedsInShell(command); }

    // A native game that maps the file `file` of the mount ("a/Corvan.exe"), reached through a
    // hard link that is removed once it maps when `throughRemovedName`. Natively it runs as the
    // ordinary user: the player, on root's file, for whom no lease is to be had.
    bool startGame(const std::string& file, bool throughRemovedName) {
        const std::string mapped = throughRemovedName ? "disk/a/game" : "disk/" + file;
        if (throughRemovedName && !shell("ln disk/" + file + " " + mapped)) {
            return false;
        }
#ifdef _WIN32
        auto game = std::make_shared<test::UnixMapping>(folder_, "perl \"$MAP\" " + mapped);
        const bool holding = game->mapping();
#else
        auto game = std::make_shared<test::HoldingProcess>(
            folder_.pathOf(mapped), test::HoldingProcess::Hold::Mapped, test::OrdinaryUser);
        const bool holding = game->holding();
#endif
        game_ = game;
        return holding && (!throughRemovedName || shell("rm " + mapped));
    }

    // What the player's opening of `path` for a change meets; natively as the ordinary user.
    FileError playersOpen(const std::string& path) const {
#ifdef _WIN32
        return openForUpdateInFolder(path).error;
#else
        return static_cast<FileError>(test::runAsOrdinaryUser(
            [&] { return static_cast<int>(File::openForUpdate(path).error); }));
#endif
    }

    TempFolder folder_;
    bool mounted_ = false;
    std::shared_ptr<void> game_;
};

TEST_P(FileOnBtrfs, IsInUseOnlyWhileItsOwnMappingIsThere) {
    const BtrfsCase& row = GetParam();
    const std::string mapped =
        row.mapping == BtrfsMapping::SameNumberInAnotherSubvolume ? "b/Corvan.exe" : "a/Corvan.exe";
    ASSERT_TRUE(startGame(mapped, row.mapping == BtrfsMapping::TheFileThroughARemovedName));

    EXPECT_EQ(playersOpen(pathOf("a")), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Mappings, FileOnBtrfs,
    testing::Values(BtrfsCase{"TheFile", BtrfsMapping::TheFile, FileError::InUse},
                    BtrfsCase{"TheFileThroughARemovedName",
                              BtrfsMapping::TheFileThroughARemovedName, FileError::InUse},
                    BtrfsCase{"SameNumberInAnotherSubvolume",
                              BtrfsMapping::SameNumberInAnotherSubvolume, FileError::None}),
    [](const auto& info) { return std::string{info.param.name}; });

#ifdef _WIN32
// ---- under Wine: a process met before this one maps a file of the game's inode number ----

// Wine gives a file's inode number and no device, so the look through the Unix processes' maps
// learns the file's device from this process's own view of it, and a line of the inode number met
// before that view counts only once the view's device turns out to be its own. A process that
// comes first in /proc and maps a file of the same number on another file system leaves the game
// free; mapping the game itself, it holds it. It maps through a second name, removed once it
// maps, so that no path tells the two files apart.
struct EarlierMappingCase {
    const char* name;
    const char* fileSystem;  // "one", the game's, or "two", the other one
    FileError expected;
};

class FileMappedByAnEarlierProcess : public testing::TestWithParam<EarlierMappingCase> {
  protected:
    void SetUp() override {
        // Two file systems of their own, each with a Corvan.exe made first: one inode number.
        mounted_ = runsUnderWine() &&
                   shell("[ \"$(id -u)\" = 0 ] && mkdir one two && mount -t tmpfs none one && "
                         "mount -t tmpfs none two && head -c 4096 /dev/zero >one/Corvan.exe && "
                         "head -c 8192 /dev/zero >two/Corvan.exe && "
                         "[ \"$(stat -c %i one/Corvan.exe)\" = \"$(stat -c %i two/Corvan.exe)\" ]");
        if (!mounted_) {
            GTEST_SKIP() << "takes Wine, root and two tmpfs mounts";
        }
    }
    void TearDown() override {
        game_.reset();
        if (mounted_) {
            shell("umount one two");
        }
    }

    // Runs a POSIX shell command in the folder; true when it succeeds.
    bool shell(const std::string& command) const {
        return folder_.runUnixShell("{ " + command + "; } >/dev/null 2>&1; echo $?") == "0\n";
    }

    // This process's Unix process id, which Wine does not tell: the process that maps a file
    // that no other maps.
    std::string ownUnixProcess() const {
        folder_.writeFile("marker", "marker");
        const HANDLE file = CreateFileW(toWidePath(folder_.pathOf("marker")).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        const HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        void* const view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 1);
        std::string process = folder_.runUnixShell(
            "grep -lF \"$(pwd -P)/marker\" /proc/[0-9]*/maps 2>/dev/null | cut -d/ -f3");
        UnmapViewOfFile(view);
        CloseHandle(section);
        CloseHandle(file);
        return process.substr(0, process.find('\n'));
    }

    // A native game that maps the Corvan.exe of `fileSystem` through the name "game", removed
    // once it maps, from a process that /proc lists before this one, by number and by name
    // alike: the kernel gives the next free pid after the last one it gave (ns_last_pid, which
    // root may set), here one of as many digits below this process's. Its pid goes to "game-pid".
    bool startEarlierGame(const std::string& fileSystem) {
        const std::string file = fileSystem + "/game";
        if (!shell("ln " + fileSystem + "/Corvan.exe " + file)) {
            return false;
        }
        const std::string self = ownUnixProcess();
        game_ = std::make_unique<test::UnixMapping>(
            folder_,
            "self=" + self +
                "; p=$((self - 1)); while [ -e /proc/$p ] && [ ${#p} = ${#self} ]; do "
                "p=$((p - 1)); done; if [ ${#p} != ${#self} ]; then echo no pid below >&2; "
                "else echo $((p - 1)) >/proc/sys/kernel/ns_last_pid; perl \"$MAP\" " +
                file + " & game=$!; echo $game >game-pid; trap 'kill $game; wait $game' TERM; " +
                "wait $game; fi");
        const std::string game = folder_.readFile("game-pid");
        return game_->mapping() && shell("rm " + file) && !self.empty() &&
               game.size() == self.size() + 1 && game < self;
    }

    TempFolder folder_;
    bool mounted_ = false;
    std::unique_ptr<test::UnixMapping> game_;
};

TEST_P(FileMappedByAnEarlierProcess, IsInUseOnlyWhenItIsTheGameItself) {
    if (!startEarlierGame(GetParam().fileSystem)) {
        GTEST_SKIP() << "no process of a pid before this one's maps the file: " << game_->why();
    }

    EXPECT_EQ(openForUpdateInFolder(folder_.pathOf("one/Corvan.exe")).error, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Mappings, FileMappedByAnEarlierProcess,
    testing::Values(EarlierMappingCase{"TheGame", "one", FileError::InUse},
                    EarlierMappingCase{"SameNumberOnAnotherFileSystem", "two", FileError::None}),
    [](const auto& info) { return std::string{info.param.name}; });
#endif

}  // namespace
}  // namespace corvan
