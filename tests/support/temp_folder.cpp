/*
 * Makes and removes the scratch folders the tests work in, with helpers for UTF-8 paths, shell
 * quoting and fake executables. Each name a test passes is joined onto path_ and turned into a
 * filesystem path through fsPath. Under Wine, entries the Windows side cannot make or see (FIFOs,
 * Unix links, mode bits, mounts) go through runUnixShell. That call writes a script, starts
 * /bin/sh and polls for its output file, and it sets madeOnUnixSide_, so the destructor removes
 * the folder from the Unix side. A mount made by mountReadOnly is recorded, and the destructor
 * unmounts it first.
 */
#include "temp_folder.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "patcher/suffix_field.hpp"
#include "platform/files.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace corvan::test {

fs::path fsPath(std::string_view utf8) {
    // Going through std::u8string makes the bytes read as UTF-8; a plain std::string would be
    // taken in the native narrow encoding on Windows.
    return fs::path{std::u8string{utf8.begin(), utf8.end()}};
}

namespace {

// The inverse of fsPath: the path's text as UTF-8 bytes in a plain string.
std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// For example, the hint "mapping" gives "corvan-mapping-" followed by one random unsigned number.
std::string uniqueName(std::string_view hint) {
    std::random_device random;
    return "corvan-" + std::string{hint} + "-" + std::to_string(random());
}

#ifdef _WIN32
using UnixFileName = char*(CDECL*)(const wchar_t*);

// A Wine-only export of kernel32; it is null on Windows itself, which is how runsUnderWine tells
// the two apart.
UnixFileName wineUnixFileName() {
    return reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

#endif

}  // namespace

#ifdef _WIN32
std::string unixPathOf(const std::string& path) {
    // Wine allocates the answer on the process heap, so it is copied into a std::string before
    // HeapFree.
    char* const unixPath = wineUnixFileName()(fsPath(path).c_str());
    if (unixPath == nullptr) {
        throw std::runtime_error("no Unix path for " + path);
    }
    std::string text{unixPath};
    HeapFree(GetProcessHeap(), 0, unixPath);
    return text;
}
#endif

bool runsUnderWine() {
#ifdef _WIN32
    return wineUnixFileName() != nullptr;
#else
    return false;
#endif
}

// Each quote closes the quoting, adds an escaped quote and reopens, so it's becomes 'it'\''s'.
std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string{"'\\''"} : std::string{c};
    }
    return quoted + "'";
}

// Each byte is i*7 mod 251: byte 1 is 7, and byte 36 is 252 mod 251, which is 1. The field
// overwrites bytes from SuffixOffset and stops at size, so a size at or below SuffixOffset holds
// none of it.
std::string executableBytes(std::string_view field, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 % 251);
    }
    for (std::size_t i = 0; i < field.size() && SuffixOffset + i < size; ++i) {
        bytes[SuffixOffset + i] = field[i];
    }
    return bytes;
}

std::string executableBytes(std::string_view field) {
    return executableBytes(field, SuffixOffset + 4096);
}

TempFolder::TempFolder() : TempFolder("游戏目录") {}

TempFolder::TempFolder(std::string_view nameHint)
    : path_(utf8Of(fs::temp_directory_path() / fsPath(uniqueName(nameHint)))) {
    fs::create_directories(fsPath(path_));
}

TempFolder::~TempFolder() {
    // Set only when mountReadOnly's mount succeeded.
    if (mountedReadOnly_) {
        // From outside the mount, which the shell's folder would keep busy.
        succeedsInShell("here=\"$PWD\" && cd / && umount -l \"$here\"");
    }
#ifdef _WIN32
    // Windows calls under Wine cannot see or remove everything the Unix side made.
    if (madeOnUnixSide_) {
        // When the Unix removal throws, control falls through to the Windows removal below.
        try {
            runUnixShell("rm -rf -- " + shellQuoted(unixPathOf(path_)));
            return;
        } catch (const std::runtime_error&) {
        }
    }
    // The extended-length form lets the C runtime reach below 260 characters.
    const fs::path root = L"\\\\?\\" + fsPath(path_).wstring();
#else
    const fs::path root = fsPath(path_);
#endif
    std::error_code ignored;
    // Error codes keep the destructor from throwing. Each entry gets owner permissions before the
    // iterator descends into it, so folders and files made read-only can still be listed and
    // removed.
    for (fs::recursive_directory_iterator it{root, ignored}, end; it != end;
         it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
#ifdef _WIN32
        // Clears the read-only attribute and the hidden and system attributes that markHidden
        // sets.
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    }
    fs::remove_all(root, ignored);
}

std::string TempFolder::pathOf(std::string_view name) const {
    return joinPath(path_, name);
}

void TempFolder::writeFile(std::string_view name, std::string_view bytes) const {
    std::ofstream{fsPath(pathOf(name)), std::ios::binary}.write(
        bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::readFile(std::string_view name) const {
    std::error_code ignored;
    // is_regular_file follows links, so a folder, a FIFO or a missing name gives empty bytes
    // without opening the entry; opening a FIFO would block until a writer came.
    if (!fs::is_regular_file(fsPath(pathOf(name)), ignored)) {
        return {};
    }
    std::ifstream input{fsPath(pathOf(name)), std::ios::binary};
    return {std::istreambuf_iterator<char>{input}, std::istreambuf_iterator<char>{}};
}

void TempFolder::makeDirectory(std::string_view name) const {
    fs::create_directory(fsPath(pathOf(name)));
}

void TempFolder::makeReadOnly(std::string_view name) const {
    // Clears every write bit; on Windows this sets the read-only attribute.
    fs::permissions(fsPath(pathOf(name)),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

void TempFolder::markHidden([[maybe_unused]] std::string_view name) const {
#ifdef _WIN32
    SetFileAttributesW(fsPath(pathOf(name)).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
#endif
}

void TempFolder::makeSymlink(std::string_view name, const std::string& target) const {
#ifdef _WIN32
    // Wine's CreateSymbolicLinkW reports success and makes nothing; a Unix link is made instead.
    if (runsUnderWine()) {
        // A target without a separator stays relative to the link's folder; any other target is
        // turned into the Unix path.
        const bool relative = target.find(PathSeparator) == std::string::npos;
        runUnixShell("ln -s " + shellQuoted(relative ? target : unixPathOf(target)) + " " +
                     shellQuoted(name));
        return;
    }
#endif
    fs::create_symlink(fsPath(target), fsPath(pathOf(name)));
}

void TempFolder::makeHardLink(std::string_view name, std::string_view existing) const {
    fs::create_hard_link(fsPath(pathOf(existing)), fsPath(pathOf(name)));
}

void TempFolder::makeFifo(std::string_view name) const {
#ifdef _WIN32
    runUnixShell("mkfifo " + shellQuoted(name));
#else
    if (mkfifo(pathOf(name).c_str(), 0644) != 0) {
        throw std::runtime_error("cannot make a FIFO");
    }
#endif
}

unsigned TempFolder::unixModeOf(std::string_view name) const {
#ifdef _WIN32
    // stat prints octal text such as "644\n"; stoul in base 8 stops at the newline and gives 420.
    return static_cast<unsigned>(
        std::stoul(runUnixShell("stat -c %a " + shellQuoted(name)), nullptr, 8));
#else
    struct stat status {};
    if (lstat(pathOf(name).c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + std::string{name});
    }
    // lstat reads the link itself, not its target; the mask drops the file type and keeps the
    // permission, setuid, setgid and sticky bits.
    return status.st_mode & 07777;
#endif
}

bool TempFolder::exists(std::string_view name) const {
    // symlink_status makes a dangling link count as existing.
    return fs::exists(fs::symlink_status(fsPath(pathOf(name))));
}

bool TempFolder::succeedsInShell(const std::string& command) const {
#ifdef _WIN32
    // The command's own output is dropped and only its exit status is echoed, so only "0\n" means
    // success.
    return runUnixShell("{ " + command + "; } >/dev/null 2>&1; echo $?") == "0\n";
#else
    // std::system gives the wait status, which is 0 only when the shell exited with 0.
    return std::system(
               ("cd " + shellQuoted(path_) + " && { " + command + "; } >/dev/null 2>&1").c_str()) ==
           0;
#endif
}

// The shell starts in the folder as it was, below the mount: the mount is reached by the path.
bool TempFolder::mountReadOnly() const {
    // Binds the folder over itself, then remounts it read-only; if the remount fails, the bind is
    // undone and false is returned, so the destructor finds no mount.
    mountedReadOnly_ = succeedsInShell(
        "here=\"$PWD\" && mount --bind \"$here\" \"$here\" && "
        "{ mount -o remount,bind,ro \"$here\" || { umount \"$here\"; false; }; }");
    return mountedReadOnly_;
}

#ifdef _WIN32
std::string TempFolder::runUnixShell(std::string_view command) const {
    if (!runsUnderWine()) {
        throw std::runtime_error("a Unix shell is only there under Wine");
    }
    // Wine starts a Unix program without a handle to wait on: the output file, renamed into
    // place at the end, tells that the command is done. The command goes in a script file, so
    // that no quoting of a command line stands between it and the shell.
    const std::string output = utf8Of(fs::temp_directory_path() / fsPath(uniqueName("shell")));
    const std::string unixOutput = unixPathOf(output);
    // Output goes to a .part file that is renamed at the end, so once the plain name exists, the
    // command has finished and its output is complete.
    std::ofstream{fsPath(output + ".sh"), std::ios::binary}
        << "cd " << shellQuoted(unixPathOf(path_)) << " && { " << command << "\n} >"
        << shellQuoted(unixOutput + ".part") << " 2>&1; mv " << shellQuoted(unixOutput + ".part")
        << " " << shellQuoted(unixOutput) << "\n";
    // Set before the shell starts, so the destructor removes from the Unix side even if this call
    // throws further on.
    madeOnUnixSide_ = true;
    std::wstring commandLine = L"/bin/sh " + fsPath(unixOutput + ".sh").wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw std::runtime_error("cannot start /bin/sh under Wine");
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // 600 polls of 50 ms allow about 30 seconds; after that, the missing file makes the next check
    // throw.
    for (int wait = 0; wait < 600 && !fs::exists(fsPath(output)); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream input{fsPath(output), std::ios::binary};
    if (!input) {
        throw std::runtime_error("the Unix shell gave no answer");
    }
    std::string text{std::istreambuf_iterator<char>{input}, std::istreambuf_iterator<char>{}};
    input.close();
    fs::remove(fsPath(output));
    fs::remove(fsPath(output + ".sh"));
    return text;
}
#endif

std::vector<std::string> TempFolder::entries() const {
    return entriesOf(path_);
}

std::vector<std::string> entriesOf(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fsPath(path))) {
        names.push_back(utf8Of(entry.path().filename()));
    }
    // Sorting makes comparisons independent of the order in which the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> contentsOf(const std::string& path) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : entriesOf(path)) {
        // A folder yields no bytes here, so only its name counts in the comparison.
        std::ifstream file{fsPath(path) / fsPath(name), std::ios::binary};
        contents[name] = std::string{std::istreambuf_iterator<char>{file}, {}};
    }
    return contents;
}

}  // namespace corvan::test
