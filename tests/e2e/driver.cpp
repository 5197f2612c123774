/*
 * Drives the tool's built program from another process for end-to-end tests: it builds a game
 * folder, starts a copy of the program there, finds the program's top-level windows by process id,
 * reads and answers its message boxes, types keys and works the suffix combo box and change
 * button. Every wait polls every PollMs through waitFor, which fails the gtest test at once on a
 * message box it was not waiting for, on the program's end or on the timeout, and names the
 * visible windows it saw. A test starts a RunningTool, waits for the main window, acts, answers
 * each box, and then waits for the window to take input again before acting once more. A message
 * box's icon is identified by its handle or, when handles differ, by its pixels on the screen.
 */
#include "driver.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/win/control_ids.hpp"
#include "platform/files.hpp"
#include "platform/unicode.hpp"
#include "win_process.hpp"

namespace corvan::e2e {

namespace {

// Interval between the polls of every wait here, and of the icon retries.
constexpr DWORD PollMs = 50;

// The window's text as its own code reports it. GetWindowTextW gives only the caption stored at
// creation for a window of another process, which for a combo box is not what it shows.
std::wstring wideText(HWND window) {
    // SMTO_ABORTIFHUNG keeps a hung program from blocking the test; when the length message fails,
    // the text is empty.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, WaitLimitMs,
                             &length)) {
        return {};
    }
    // Room to spare: a caption that counts up may grow between the two messages.
    std::wstring text(length + 64, L'\0');
    DWORD_PTR copied = 0;
    // WM_GETTEXT takes the buffer size including its terminator and reports the characters copied
    // without it. If this message fails, copied stays 0 and the text comes out empty.
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, WaitLimitMs, &copied);
    // For example, a length of 10 gives a buffer of 74; copying 10 characters then trims the text
    // back to 10. The clamp keeps the terminator's slot out of the result.
    text.resize(std::min<std::size_t>(copied, text.size() - 1));
    return text;
}

// Lists the class and text of each visible window, for example ` [#32770 "Title"]`, so that a
// timeout message shows what was up instead of what was awaited.
std::string describeWindows(DWORD pid) {
    std::ostringstream out;
    for (HWND window : visibleWindowsOf(pid)) {
        out << " [" << classNameOf(window) << " \"" << textOf(window) << "\"]";
    }
    const std::string list = out.str();
    return list.empty() ? " none" : list;
}

// Quotes a box's text and title for failure messages.
std::string describeMessageBox(HWND box) {
    const MessageBoxContents contents = readMessageBox(box);
    return "\"" + contents.text + "\" (title \"" + contents.title + "\")";
}

// The 32-bit pixels of a device context's area.
std::vector<DWORD> pixelsOf(HDC source, int left, int top, int width, int height) {
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so pixel (x, y) sits at index y * width + x, the
    // same order a screen area and a rendered icon both use.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, left, top, SRCCOPY);
    // Makes sure the BitBlt has reached the DIB's bits before they are read.
    GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits);
    // The pixels are copied out before the bitmap is deleted, because the bits belong to the DIB
    // section.
    std::vector<DWORD> pixels(first, first + static_cast<std::size_t>(width) * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    // A 32-bit BI_RGB pixel reads as 0xXXRRGGBB; clearing the top byte leaves only the colour, so
    // screen captures and rendered icons compare equal when their colours match.
    for (DWORD& pixel : pixels) {
        pixel &= 0x00FFFFFF;
    }
    return pixels;
}

}  // namespace

// Draws an icon at its own size over a solid background and returns its pixels, for comparing with
// what a box shows. The bitmap is made compatible with the screen, not the memory DC, so it has
// the screen's colour depth instead of being monochrome.
std::vector<DWORD> renderedIcon(HICON icon, int width, int height, COLORREF background) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    const RECT all{0, 0, width, height};
    FillRect(memory, &all, brush);
    // The brush is never selected into the DC, so it can go as soon as the fill is done.
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    std::vector<DWORD> pixels = pixelsOf(memory, 0, 0, width, height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

namespace {

// Pairs an icon kind with the resource number used to load its shared system icon.
struct SystemIcon {
    IconKind kind;
    WORD id;  // the IDI_ number
};

// The icons a box's icon can be told as; iconKindOf tries them in this order, and any other icon
// ends as Other.
constexpr std::array<SystemIcon, 3> SystemIcons = {
    {{IconKind::Question, 32514},  // IDI_QUESTION, IDI_EXCLAMATION, IDI_INFORMATION
     {IconKind::Exclamation, 32515},
     {IconKind::Information, 32516}}};

// With no module, LoadIconW gives the shared system icon, which is not destroyed after use.
HICON systemIcon(WORD id) {
    return LoadIconW(nullptr, MAKEINTRESOURCEW(id));
}

// Walks the box's direct children and returns the first Static whose style is SS_ICON, or null
// when there is none.
HWND iconStaticOf(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (classNameOf(child) == "Static" &&
            (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            return child;
        }
    }
    return nullptr;
}

// Which system icon the box shows. On Windows the box shows the shared system icon, so its
// handle equals LoadIconW(nullptr, ...) in this process. Under Wine every process gets icon
// handles of its own, so there the icon static's pixels on the screen are compared with each
// system icon drawn on the same background; the box may still be painting, so this is retried
// for a short while.
IconKind iconKindOf(HWND box) {
    HWND iconStatic = iconStaticOf(box);
    // A box without an icon has no icon static, or keeps it hidden.
    if (iconStatic == nullptr || !IsWindowVisible(iconStatic)) {
        return IconKind::None;
    }
    // The handle is only compared, never drawn from, so a handle of the program's process is fine
    // here.
    const auto shown = reinterpret_cast<HICON>(SendMessageW(iconStatic, STM_GETICON, 0, 0));
    if (shown == nullptr) {
        return IconKind::None;
    }
    for (const SystemIcon& icon : SystemIcons) {
        if (shown == systemIcon(icon.id)) {
            return icon.kind;
        }
    }
    RECT area{};
    GetClientRect(iconStatic, &area);
    // Maps both corners of the rectangle to screen coordinates, since the pixels are read from the
    // screen's DC.
    MapWindowPoints(iconStatic, nullptr, reinterpret_cast<POINT*>(&area), 2);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // Twenty attempts at PollMs apart give the box about a second to finish painting before the
    // icon counts as Other.
    for (int attempt = 0; attempt < 20; ++attempt) {
        HDC screen = GetDC(nullptr);
        const std::vector<DWORD> onScreen = pixelsOf(screen, area.left, area.top, width, height);
        ReleaseDC(nullptr, screen);
        // The top-left corner of every system icon is transparent: it shows the background.
        const DWORD corner = onScreen.front();
        const COLORREF background = RGB((corner >> 16) & 0xFF, (corner >> 8) & 0xFF, corner & 0xFF);
        for (const SystemIcon& icon : SystemIcons) {
            // Vector equality needs the same size and every pixel equal, so only an exact match of
            // colours over the whole area names the icon.
            if (renderedIcon(systemIcon(icon.id), width, height, background) == onScreen) {
                return icon.kind;
            }
        }
        Sleep(PollMs);
    }
    return IconKind::Other;
}

}  // namespace

// kernel32 exports wine_get_dos_file_name only under Wine, so the message appears only there and
// only with no DISPLAY variable set; otherwise the result is empty, meaning no problem.
std::string displayProblem() {
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0 &&
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name") != nullptr) {
        return "Wine has no X display to open windows on: run the tests under xvfb-run, e.g. "
               "xvfb-run -a -s \"-screen 0 1024x768x24\" ctest --preset windows";
    }
    return {};
}

// Points the process's standard error at NUL. The static makes this happen once however often it
// is called, and the handle is kept open because it stays the standard error.
void detachStandardErrorFromDesktop() {
    static const bool detached = [] {
        HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        return nul != INVALID_HANDLE_VALUE && SetStdHandle(STD_ERROR_HANDLE, nul) != FALSE;
    }();
    (void)detached;
}

// The program's build path from CORVAN_TOOL_PATH, in Windows form.
std::string toolBuildPath() {
    return test::windowsPathOf(CORVAN_TOOL_PATH);
}

// Copies the program into the folder under its own file name. TRUE makes the copy fail when that
// name already exists there; the copy's path is returned even then, so the test goes on and fails
// on the recorded failure.
std::string copyProgramInto(const test::TempFolder& folder, const std::string& programPath) {
    const std::string copy = folder.pathOf(fileNameOf(programPath));
    if (!CopyFileW(toWide(programPath).c_str(), toWide(copy).c_str(), TRUE)) {
        ADD_FAILURE() << "cannot copy " << programPath << " to " << copy << ": error "
                      << GetLastError();
    }
    return copy;
}

// Writes the target and the backup first, then the extra files, and the lock file last and only
// when there is a target; the program copied into the same folder is what the test starts.
std::string makeGameFolder(const test::TempFolder& folder, const GameFolderContents& contents) {
    if (contents.target) {
        folder.writeFile(TargetName, test::executableBytes(StoredPak));
    }
    if (contents.backup) {
        folder.writeFile(BackupName, test::executableBytes(StoredPak));
    }
    for (const auto& [name, content] : contents.files) {
        folder.writeFile(name, content);
    }
    if (contents.target) {
        folder.writeFile(FolderLockName, "");
    }
    return copyProgramInto(folder, toolBuildPath());
}

// Where two byte strings first differ: for "abc" and "abd" that is 2, for "ab" and "abc" it is 2
// (the shorter's length), and for equal strings it is nullopt.
std::optional<std::size_t> firstDifference(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) {
            return i;
        }
    }
    return a.size() == b.size() ? std::nullopt : std::optional{common};
}

// Comparing through firstDifference makes a failure show the first offset where the target's bytes
// part from those expected for `field`, not two whole files.
void expectTargetHolds(const test::TempFolder& folder, std::string_view field) {
    EXPECT_EQ(firstDifference(folder.readFile(TargetName), test::executableBytes(field)),
              std::nullopt);
}

// ---- held files and archives ----

HeldFile::HeldFile(const std::string& path, DWORD access, DWORD share)
    : handle_(CreateFileW(toWidePath(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // On failure the handle stays invalid, so release and the destructor do nothing with it.
    if (handle_ == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open " << path << ": error " << GetLastError();
    }
}

HeldFile::~HeldFile() {
    release();
}

// Can be called before destruction to let the program get at the file; calling it twice closes the
// handle only once.
void HeldFile::release() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
}

// For example, the stem "存档00003" with the suffix "sav" gives "存档00003.sav".
std::string Archive::nameWith(std::string_view suffix) const {
    return stem + "." + std::string{suffix};
}

// Writes `count` new archives with distinct names and contents. CREATE_NEW fails on a name that
// already exists, and the first failure returns the archives written until then.
std::vector<Archive> writeArchives(const test::TempFolder& folder, std::size_t count,
                                   std::string_view suffix) {
    std::vector<Archive> archives;
    archives.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char number[16];
        // Five digits with zeros in front: 7 becomes "00007".
        std::snprintf(number, sizeof number, "%05zu", i);
        Archive archive{std::string{"存档"} + number, std::string{"archive "} + number + "\n"};
        // Lengths differ too, so that two archives swapped or cut show.
        archive.content.append(i % 61, static_cast<char>('a' + i % 26));
        const std::string path = folder.pathOf(archive.nameWith(suffix));
        const HANDLE file = CreateFileW(toWidePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        // The written count is checked as well, so a short write counts as a failure too.
        const bool ok = file != INVALID_HANDLE_VALUE &&
                        WriteFile(file, archive.content.data(),
                                  static_cast<DWORD>(archive.content.size()), &written, nullptr) &&
                        written == archive.content.size();
        // The error is read before CloseHandle, which could change it.
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        if (!ok) {
            ADD_FAILURE() << "cannot write " << path << ": error " << error;
            return archives;
        }
        archives.push_back(std::move(archive));
    }
    return archives;
}

// ---- RunningTool ----

RunningTool::RunningTool(const std::string& exePath) {
    // The program runs with its own folder as its working directory.
    const std::wstring path = toWide(exePath);
    const std::wstring folder = std::filesystem::path{path}.parent_path().wstring();
    const test::StartedProcess started = test::startProcess(path, folder);
    // When the start fails the handle stays null, and every member below treats the tool as not
    // started.
    if (started.process == nullptr) {
        ADD_FAILURE() << "cannot start " << exePath << ": error " << started.error;
        return;
    }
    process_ = started.process;
    pid_ = started.pid;
    startTicks_ = started.startTicks;
}

RunningTool::~RunningTool() {
    if (process_ == nullptr) {
        return;
    }
    if (!hasEnded()) {
        // The folder goes next; its files are free only once the process is gone.
        kill();
    }
    // Closed only after the process has ended or been killed.
    CloseHandle(process_);
}

// Ends the process with exit code 1 and waits up to WaitLimitMs for it to be gone; false when the
// tool never started, the termination failed or the process still runs.
bool RunningTool::kill() const {
    return process_ != nullptr && TerminateProcess(process_, 1) &&
           WaitForSingleObject(process_, WaitLimitMs) == WAIT_OBJECT_0;
}

// A tool that never started counts as ended; the zero timeout checks without waiting.
bool RunningTool::hasEnded() const {
    return process_ == nullptr || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
}

// The exit code, or nullopt when the tool never started or has not ended within the timeout.
std::optional<DWORD> RunningTool::waitForExit(DWORD timeoutMs) const {
    if (process_ == nullptr || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

// ---- windows ----

std::string classNameOf(HWND window) {
    // A class name is at most 256 characters long.
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return toUtf8(name);
}

// Goes through wideText, so a window of the program's process reports what it shows.
std::string textOf(HWND window) {
    return toUtf8(wideText(window));
}

// Message boxes have the dialog class "#32770", so any dialog of the program counts as a message
// box here.
bool isMessageBox(HWND window) {
    return classNameOf(window) == "#32770";
}

bool isMainWindow(HWND window) {
    return toWide(classNameOf(window)) == MainWindowClass;
}

namespace {

// Handed to collectWindow through the LPARAM of EnumWindows.
struct WindowSearch {
    DWORD pid;
    bool visibleOnly;
    std::vector<HWND> found;
};

// Returning TRUE keeps the enumeration going, so every top-level window is looked at.
BOOL CALLBACK collectWindow(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.pid && (!search.visibleOnly || IsWindowVisible(window))) {
        search.found.push_back(window);
    }
    return TRUE;
}

// EnumWindows gives top-level windows only, so child controls never appear in the result.
std::vector<HWND> windowsOf(DWORD pid, bool visibleOnly) {
    WindowSearch search{pid, visibleOnly, {}};
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

std::vector<HWND> visibleWindowsOf(DWORD pid) {
    return windowsOf(pid, true);
}

// Hidden windows are included, so the main window is found before it is shown, as expectPrompt
// needs.
HWND mainWindowOf(DWORD pid) {
    for (HWND window : windowsOf(pid, false)) {
        if (isMainWindow(window)) {
            return window;
        }
    }
    return nullptr;
}

namespace {

// What a wait on the program is for: a visible window that `accepts` takes, or else a state that
// `reached` finds, given the milliseconds left. `what` names it in a failure.
struct Awaited {
    // Used only to name the wait in failure messages. Both defaults return false, so an Awaited
    // sets the one it waits on.
    std::string_view what;
    std::function<bool(HWND)> accepts = [](HWND) { return false; };
    std::function<bool(DWORD leftMs)> reached = [](DWORD) { return false; };
};

// Polls the program every PollMs until what it awaits comes, and fails the test, naming what it
// saw, at once on a message box that the wait does not take, on the program's end and on the
// timeout. The window taken, or null for a state reached; none on failure.
std::optional<HWND> waitFor(const RunningTool& tool, const Awaited& awaited, DWORD timeoutMs) {
    // The deadline is fixed once, so time spent in the callbacks counts against the timeout.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // An accepted window is checked before the message box test, so a wait that accepts
        // message boxes takes them instead of failing on them.
        for (HWND window : visibleWindowsOf(tool.pid())) {
            if (awaited.accepts(window)) {
                return window;
            }
            if (isMessageBox(window)) {
                ADD_FAILURE() << "unexpected message box " << describeMessageBox(window)
                              << " while waiting for " << awaited.what;
                return std::nullopt;
            }
        }
        const ULONGLONG now = GetTickCount64();
        // The time left is clamped to 0 past the deadline. `reached` is asked before the end
        // check, so a wait for the end itself succeeds.
        if (awaited.reached(now < deadline ? static_cast<DWORD>(deadline - now) : 0)) {
            return nullptr;
        }
        if (tool.hasEnded()) {
            ADD_FAILURE() << "the program ended with exit code " << tool.waitForExit(0).value_or(0)
                          << " while waiting for " << awaited.what;
            return std::nullopt;
        }
        // The deadline is checked only after a full pass, so even a zero timeout polls once.
        if (GetTickCount64() >= deadline) {
            ADD_FAILURE() << "no " << awaited.what << " after " << timeoutMs
                          << " ms; visible windows:" << describeWindows(tool.pid());
            return std::nullopt;
        }
        Sleep(PollMs);
    }
}

}  // namespace

// An unstarted tool gives null without a further failure, since its constructor has already
// recorded one; a failed wait also gives null.
HWND waitForWindow(const RunningTool& tool, const std::function<bool(HWND)>& predicate,
                   DWORD timeoutMs) {
    if (!tool.started()) {
        return nullptr;
    }
    return waitFor(tool, {.what = "the awaited window", .accepts = predicate}, timeoutMs)
        .value_or(nullptr);
}

HWND waitForMessageBox(const RunningTool& tool) {
    return waitForWindow(tool, isMessageBox);
}

HWND waitForMainWindow(const RunningTool& tool) {
    return waitForWindow(tool, isMainWindow);
}

// Waits until the main window's suffix combo box shows exactly `text`.
HWND waitForSuffixBoxText(const RunningTool& tool, const std::string& text, DWORD timeoutMs) {
    return waitForWindow(
        tool,
        [&](HWND window) { return isMainWindow(window) && textOf(suffixBoxOf(window)) == text; },
        timeoutMs);
}

// True once the program's thread answers a message within the time left and the main window is
// enabled; a modal box up over the window keeps it disabled. `eachPoll`, when set, runs before
// each check.
bool waitForIdleWindow(const RunningTool& tool, HWND mainWindow, DWORD timeoutMs,
                       const std::function<void()>& eachPoll) {
    const auto idle = [&](DWORD leftMs) {
        if (eachPoll) {
            eachPoll();
        }
        // Returns once the program's thread has taken messages again; only then does the
        // window's state mean anything.
        DWORD_PTR ignored = 0;
        return SendMessageTimeoutW(mainWindow, WM_NULL, 0, 0, SMTO_NORMAL, leftMs, &ignored) &&
               IsWindowEnabled(mainWindow);
    };
    return waitFor(tool, {.what = "the window to take input again", .reached = idle}, timeoutMs)
        .has_value();
}

// The end must come with no message box showing up first; any box fails the wait. The exit code
// then comes at once through waitForExit(0).
std::optional<DWORD> waitForQuietExit(const RunningTool& tool, DWORD timeoutMs) {
    const auto ended = [&](DWORD) { return tool.hasEnded(); };
    if (!waitFor(tool, {.what = "the program's end", .reached = ended}, timeoutMs)) {
        return std::nullopt;
    }
    return tool.waitForExit(0);
}

// Names compared with EXPECT_STREQ in expectPrompt, so a wrong icon fails with words, not numbers.
const char* nameOf(IconKind kind) {
    switch (kind) {
        case IconKind::None:
            return "none";
        case IconKind::Question:
            return "question";
        case IconKind::Exclamation:
            return "exclamation";
        case IconKind::Information:
            return "information";
        case IconKind::Other:
            break;
    }
    return "other";
}

MessageBoxContents readMessageBox(HWND box) {
    const auto hasButton = [box](int id) {
        HWND button = GetDlgItem(box, id);
        // A button counts only when it exists and is visible.
        return button != nullptr && IsWindowVisible(button) != FALSE;
    };
    MessageBoxContents contents;
    contents.title = textOf(box);
    // The box's text is read from its child with the id 0xFFFF.
    contents.text = textOf(GetDlgItem(box, 0xFFFF));
    contents.hasOk = hasButton(IDOK);
    contents.hasYes = hasButton(IDYES);
    contents.hasNo = hasButton(IDNO);
    contents.icon = iconKindOf(box);
    // The default button is drawn as one by its style; the dialog's DM_GETDEFID does not follow
    // MB_DEFBUTTON2 under Wine.
    for (const int id : {IDOK, IDYES, IDNO}) {
        HWND button = GetDlgItem(box, id);
        if (button != nullptr &&
            (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            contents.defaultButton = id;
        }
    }
    return contents;
}

// Checks the box's title, text, icon and buttons: OK alone, or Yes together with No. It also
// checks the owner, which must be the main window when that window is visible and none otherwise.
void expectPrompt(HWND box, const std::string& text, IconKind icon, bool yesNo) {
    const MessageBoxContents shown = readMessageBox(box);
    EXPECT_EQ(shown.title, PromptTitle);
    EXPECT_EQ(shown.text, text);
    EXPECT_EQ(shown.hasOk, !yesNo);
    EXPECT_EQ(shown.hasYes, yesNo);
    EXPECT_EQ(shown.hasNo, yesNo);
    EXPECT_STREQ(nameOf(shown.icon), nameOf(icon));
    // The main window is looked up from the box's own process, hidden windows included.
    DWORD pid = 0;
    GetWindowThreadProcessId(box, &pid);
    HWND mainWindow = mainWindowOf(pid);
    const bool windowShown = mainWindow != nullptr && IsWindowVisible(mainWindow);
    EXPECT_EQ(GetWindow(box, GW_OWNER), windowShown ? mainWindow : nullptr)
        << (windowShown ? "a prompt over the window is owned by it"
                        : "a prompt before the window is shown has no owner");
}

// A risky question is a Yes/No box with the exclamation icon whose default button is No.
void expectRiskyQuestion(HWND box, const std::string& text) {
    expectPrompt(box, text, IconKind::Exclamation, true);
    EXPECT_EQ(readMessageBox(box).defaultButton, IDNO);
}

// Posts the click the way a real button would notify, with the button's handle, so the call does
// not wait on the box's modal loop; it then waits up to WaitLimitMs for the box to go.
void answer(HWND box, int buttonId) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, buttonId)));
    // Returns once the box is down, so that a following wait sees only what comes next.
    const ULONGLONG deadline = GetTickCount64() + WaitLimitMs;
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (GetTickCount64() >= deadline) {
            ADD_FAILURE() << "the box stayed up after button " << buttonId << " was pressed";
            return;
        }
        Sleep(PollMs);
    }
}

namespace {

// The next box that comes up, checked by `check` and answered with `buttonId`; false when none
// came.
bool answerNext(const RunningTool& tool, const std::function<void(HWND)>& check, int buttonId) {
    // Null only after waitFor has already failed the test.
    HWND box = waitForMessageBox(tool);
    if (box == nullptr) {
        return false;
    }
    check(box);
    answer(box, buttonId);
    return true;
}

}  // namespace

// Any button other than OK means the prompt must be a Yes/No box.
bool answerNextPrompt(const RunningTool& tool, const std::string& text, IconKind icon,
                      int buttonId) {
    return answerNext(
        tool, [&](HWND box) { expectPrompt(box, text, icon, buttonId != IDOK); }, buttonId);
}

bool answerNextRiskyQuestion(const RunningTool& tool, const std::string& text, int buttonId) {
    return answerNext(
        tool, [&](HWND box) { expectRiskyQuestion(box, text); }, buttonId);
}

// After OK is pressed, waits for the main window to take input again, so the next step acts on a
// settled window.
bool acknowledgeWarning(const RunningTool& tool, HWND mainWindow, const std::string& text) {
    if (!answerNextPrompt(tool, text, IconKind::Exclamation, IDOK)) {
        ADD_FAILURE() << "no warning came: " << text;
        return false;
    }
    return waitForIdleWindow(tool, mainWindow);
}

// ---- key input ----

namespace {

// With KEYEVENTF_UNICODE the character goes in wScan and wVk stays 0.
INPUT keyInput(WORD virtualKey, WORD unicode, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = unicode;
    input.ki.dwFlags = flags;
    return input;
}

// SendInput returns how many inputs it put in the stream; fewer than given means input was blocked
// or failed.
void send(std::vector<INPUT> inputs) {
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) {
        ADD_FAILURE() << "SendInput took " << sent << " of " << inputs.size() << " inputs: error "
                      << GetLastError();
    }
}

}  // namespace

// Shift down, key down, key up and Shift up go in one SendInput call, so no other input lands
// between them.
void pressKey(WORD virtualKey, bool shift) {
    std::vector<INPUT> inputs;
    if (shift) {
        inputs.push_back(keyInput(VK_SHIFT, 0, 0));
    }
    inputs.push_back(keyInput(virtualKey, 0, 0));
    inputs.push_back(keyInput(virtualKey, 0, KEYEVENTF_KEYUP));
    if (shift) {
        inputs.push_back(keyInput(VK_SHIFT, 0, KEYEVENTF_KEYUP));
    }
    send(std::move(inputs));
}

// Characters that a key gives alone or with Shift are typed as real key presses; others, which
// need Ctrl or Alt or have no key at all (-1), go as Unicode packets. For example, 'A' on a US
// layout gives 0x0141: Shift plus key 0x41.
void typeText(std::wstring_view text) {
    for (const wchar_t character : text) {
        const SHORT key = VkKeyScanW(character);
        // Low byte: the key; high byte: the shift state, where 1 is Shift alone.
        if (key != -1 && (HIBYTE(key) & ~1) == 0) {
            pressKey(LOBYTE(key), HIBYTE(key) == 1);
        } else {
            send({keyInput(0, character, KEYEVENTF_UNICODE),
                  keyInput(0, character, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)});
        }
    }
}

// The active and focused windows of the thread that owns `window`; both are empty when the
// thread's state cannot be read.
KeyboardState keyboardStateOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
        return {};
    }
    return {info.hwndActive, info.hwndFocus};
}

// The condition is checked first, so one that already holds returns at once; a timeout gives false
// without recording a failure.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(PollMs);
    }
    return true;
}

// ---- controls ----

HWND suffixBoxOf(HWND mainWindow) {
    // The combo box is found by its control id.
    return GetDlgItem(mainWindow, IdSuffixBox);
}

// The edit control inside the combo box, or null when the box has none.
HWND suffixEditOf(HWND mainWindow) {
    return FindWindowExW(suffixBoxOf(mainWindow), nullptr, L"Edit", nullptr);
}

HWND changeButtonOf(HWND mainWindow) {
    return GetDlgItem(mainWindow, IdChangeButton);
}

std::pair<DWORD, DWORD> suffixSelectionOf(HWND mainWindow) {
    // Both ends come in the result's words; pointers would not cross into the program's process.
    const auto both = static_cast<DWORD>(SendMessageW(suffixEditOf(mainWindow), EM_GETSEL, 0, 0));
    // The low word holds the selection's start and the high word its end.
    return {LOWORD(both), HIWORD(both)};
}

std::vector<std::string> suffixListItems(HWND mainWindow) {
    HWND box = suffixBoxOf(mainWindow);
    std::vector<std::string> items;
    // CB_GETCOUNT returns CB_ERR (negative) on failure, so the loop then runs no times.
    const auto count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // CB_ERR from the length stops the list at the items read until then.
        if (length < 0) {
            break;
        }
        // One more character for the terminator, which is trimmed off below.
        std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(item.data()));
        item.resize(static_cast<std::size_t>(length));
        items.push_back(toUtf8(item));
    }
    return items;
}

void setSuffixBoxText(HWND mainWindow, const std::string& text) {
    const std::wstring wide = toWide(text);
    // The system copies WM_SETTEXT's string into the program's process; the call returns once the
    // combo box has handled it.
    SendMessageW(suffixBoxOf(mainWindow), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// Sends WM_COMMAND with BN_CLICKED and the button's handle, as a real click notifies the button's
// parent.
void clickChangeButton(HWND mainWindow) {
    // Posted: the click puts up a modal box, and a sent message would wait for its answer.
    PostMessageW(mainWindow, WM_COMMAND, MAKEWPARAM(IdChangeButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(mainWindow, IdChangeButton)));
}

// ---- the player's commands ----

namespace {

// The box that comes next, checked as a question with `text`; null when none came.
HWND nextQuestion(const RunningTool& tool, const std::string& text) {
    // Null only after waitFor has already failed the test.
    HWND question = waitForMessageBox(tool);
    if (question != nullptr) {
        expectPrompt(question, text, IconKind::Question, true);
    }
    return question;
}

}  // namespace

// Sets the new suffix, clicks change, and expects the Question box whose text names both the new
// and the old suffix; returns that box, or null when none came.
HWND askForChange(const RunningTool& tool, HWND mainWindow, const std::string& newSuffix,
                  const std::string& oldSuffix) {
    setSuffixBoxText(mainWindow, newSuffix);
    clickChangeButton(mainWindow);
    return nextQuestion(tool, "修改成功！文件后缀已修改为：" + newSuffix + "\r\n是否把" +
                                  oldSuffix + "文件修改为" + newSuffix + "格式？");
}

namespace {

// Presses Yes on the question, when one came.
bool answerYes(HWND question) {
    // Null means the wait has already failed the test.
    if (question == nullptr) {
        return false;
    }
    answer(question, IDYES);
    return true;
}

}  // namespace

// True only when the question came and Yes was pressed on it.
bool changeWithYes(const RunningTool& tool, HWND mainWindow, const std::string& newSuffix,
                   const std::string& oldSuffix) {
    return answerYes(askForChange(tool, mainWindow, newSuffix, oldSuffix));
}

HWND askForRestore(const RunningTool& tool, HWND mainWindow) {
    // Posted, as the window menu's item sends it: the command puts up a modal box.
    PostMessageW(mainWindow, WM_SYSCOMMAND, IdRestoreCommand, 0);
    return nextQuestion(tool,
                        "是否用备份Corvan.exe.备份恢复Corvan.exe？\r\n"
                        "现在的Corvan.exe会被备份的内容替换，备份本身保留。");
}

// True only when the restore question came and Yes was pressed on it.
bool restoreWithYes(const RunningTool& tool, HWND mainWindow) {
    return answerYes(askForRestore(tool, mainWindow));
}

}  // namespace corvan::e2e
