#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/instance_lock.hpp"
#include "temp_folder.hpp"

// Drives the real CorvanSuffix.exe from outside: folders to run it in, the running process, and
// its windows as another program sees them.
namespace corvan::e2e {

inline constexpr std::string_view ToolName = "CorvanSuffix.exe";
inline constexpr std::string_view TargetName = "Corvan.exe";
inline constexpr std::string_view BackupName = "Corvan.exe.备份";
inline constexpr std::string_view RecordName = "Corvan.exe.改名中";
// The suffix field of a game folder's Corvan.exe: "pak" and its zero byte.
inline constexpr std::string_view StoredPak{"pak\0", 4};
inline constexpr std::string_view StoredZip{"zip\0", 4};
// Every prompt's title.
inline constexpr std::string_view PromptTitle = "Tarrowby提示！";

// How long a test waits for a window or an exit before it gives up.
inline constexpr DWORD WaitLimitMs = 15000;

// Empty when the tests can open windows; otherwise why not.
std::string displayProblem();

// Gives this process a null standard error before anything starts Wine's desktop process, which
// would otherwise inherit it. ctest waits for every holder of a test's output pipe, and the
// desktop process outlives the test by the Wine server's linger time (a minute), which made
// each test that started it last that minute longer. Harmless on Windows.
void detachStandardErrorFromDesktop();

// The base of every end-to-end test: the real program's windows need a display, and Wine's
// desktop process must not hold the test's output.
class DesktopTest : public testing::Test {
  protected:
    void SetUp() override {
        detachStandardErrorFromDesktop();
        const std::string problem = displayProblem();
        ASSERT_TRUE(problem.empty()) << problem;
    }
};

// The freshly built programs, as Windows paths.
std::string toolBuildPath();

// Copies a program into the folder under its own file name and returns the copy's path.
std::string copyProgramInto(const test::TempFolder& folder, const std::string& programPath);

struct GameFolderContents {
    bool target = true;  // a Corvan.exe holding StoredPak
    bool backup = false;
    // Further files: name and content.
    std::vector<std::pair<std::string, std::string>> files = {};
};

// Fills `folder` as a game folder that the tool has been started in before (its lock file is
// there with Corvan.exe; a start without Corvan.exe makes none) and copies the tool into it;
// returns the tool's path.
std::string makeGameFolder(const test::TempFolder& folder, const GameFolderContents& contents);

// The index of the first byte where the two differ, none when they are equal.
std::optional<std::size_t> firstDifference(std::string_view a, std::string_view b);
// Checks that the folder's Corvan.exe is the one makeGameFolder writes, with `field` in its
// suffix field, byte for byte.
void expectTargetHolds(const test::TempFolder& folder, std::string_view field);

// One started program, with its folder as working directory. A program still running when the
// object goes is killed, so that a failing test leaves no process behind.
class RunningTool {
  public:
    explicit RunningTool(const std::string& exePath);
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    bool started() const { return process_ != nullptr; }
    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_; }
    // QueryPerformanceCounter just before CreateProcessW.
    LONGLONG startTicks() const { return startTicks_; }
    bool hasEnded() const;
    // The exit code, or none when the program still runs after the timeout.
    std::optional<DWORD> waitForExit(DWORD timeoutMs = WaitLimitMs) const;
    // Ends the program at once, without its own clean-up, and waits until it is gone; false when
    // it could not be ended.
    bool kill() const;

  private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
    LONGLONG startTicks_ = 0;
};

// ---- files held as another program holds them ----

// An open handle on a file, as the running game or an archive viewer holds it, with the given
// access and sharing; closed on release() or when the object goes.
class HeldFile {
  public:
    HeldFile(const std::string& path, DWORD access, DWORD share);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release();

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// One archive of a game folder: its name without the suffix and its bytes.
struct Archive {
    std::string stem;
    std::string content;
    std::string nameWith(std::string_view suffix) const;
};

// Writes `count` archives with the suffix, each with bytes of its own, under names that sort in
// the order of their index. Written with plain CreateFileW and WriteFile, which is fast enough
// for thousands of files.
std::vector<Archive> writeArchives(const test::TempFolder& folder, std::size_t count,
                                   std::string_view suffix);

// ---- windows of another process ----

std::string classNameOf(HWND window);
std::string textOf(HWND window);
bool isMessageBox(HWND window);
bool isMainWindow(HWND window);

// The process's visible top-level windows.
std::vector<HWND> visibleWindowsOf(DWORD pid);
// Its main window, visible or not; null when it has none.
HWND mainWindowOf(DWORD pid);

// Polls every 50 ms for a visible top-level window of the program that satisfies `predicate`.
// Fails the test at once, naming what it saw, when the program puts up a message box the
// predicate does not accept or ends; fails on the timeout. Returns null on failure.
HWND waitForWindow(const RunningTool& tool, const std::function<bool(HWND)>& predicate,
                   DWORD timeoutMs = WaitLimitMs);
HWND waitForMessageBox(const RunningTool& tool);
HWND waitForMainWindow(const RunningTool& tool);
// Waits until the visible main window's suffix box shows `text`: the sign that a click has been
// handled to the end.
HWND waitForSuffixBoxText(const RunningTool& tool, const std::string& text,
                          DWORD timeoutMs = WaitLimitMs);
// Waits until the program has handled a click to its end: the main window answers a sent message
// and takes input again. While a change runs or a prompt is up the window takes no input, so an
// enabled window that answers is back in the program's message loop. Fails at once on a message
// box or an end meanwhile. `eachPoll`, when given, runs before every check.
bool waitForIdleWindow(const RunningTool& tool, HWND mainWindow, DWORD timeoutMs = WaitLimitMs,
                       const std::function<void()>& eachPoll = {});
// Waits for the program to end, failing at once on any message box it puts up meanwhile.
std::optional<DWORD> waitForQuietExit(const RunningTool& tool, DWORD timeoutMs = WaitLimitMs);

// How the icon looks drawn at its own size on a background of the given colour: one 0x00RRGGBB
// pixel each, row by row from the top.
std::vector<DWORD> renderedIcon(HICON icon, int width, int height, COLORREF background);

enum class IconKind { None, Question, Exclamation, Information, Other };
const char* nameOf(IconKind kind);

struct MessageBoxContents {
    std::string title;
    std::string text;
    bool hasOk = false;
    bool hasYes = false;
    bool hasNo = false;
    IconKind icon = IconKind::None;
    // The button that Enter presses (IDOK, IDYES, IDNO); 0 for none.
    int defaultButton = 0;
};

MessageBoxContents readMessageBox(HWND box);
// Checks a prompt: its title, text, buttons (OK, or Yes and No) and icon, and its owner: none
// before the main window is shown (task-modal), the main window once it is shown.
void expectPrompt(HWND box, const std::string& text, IconKind icon, bool yesNo);
// Checks a question that guards a risky step: as expectPrompt with Yes and No and the exclamation
// icon, and with No the default button, so that Enter keeps things as they are.
void expectRiskyQuestion(HWND box, const std::string& text);
// Presses one of the box's buttons (IDOK, IDYES, IDNO) and waits until the box is down.
void answer(HWND box, int buttonId);
// Checks the next box that comes up as expectPrompt does and presses `buttonId` (IDOK, IDYES or
// IDNO); false when no box came.
bool answerNextPrompt(const RunningTool& tool, const std::string& text, IconKind icon,
                      int buttonId);
// Checks the next box as expectRiskyQuestion does and presses `buttonId` (IDYES or IDNO); false
// when no box came.
bool answerNextRiskyQuestion(const RunningTool& tool, const std::string& text, int buttonId);
// After the player's step: one warning box comes, says `text`, is closed with OK, and the window
// is idle again without any further box. False when no box came or the window did not come back.
bool acknowledgeWarning(const RunningTool& tool, HWND mainWindow, const std::string& text);

// ---- real key input, as the keyboard gives it to the foreground window ----

// Presses and releases the key, with Shift held around it when `shift`.
void pressKey(WORD virtualKey, bool shift = false);
// Types the text key by key: a character of the keyboard layout with its key (and Shift when it
// needs it), any other as the Unicode key input an input method or the on-screen keyboard sends.
void typeText(std::wstring_view text);

// The active window and the window with the keyboard focus in the thread of `window`.
struct KeyboardState {
    HWND active = nullptr;
    HWND focus = nullptr;
};
KeyboardState keyboardStateOf(HWND window);

// Polls every 50 ms until `condition` holds; false when it still does not after the timeout.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = WaitLimitMs);

// ---- the main window's controls ----

HWND suffixBoxOf(HWND mainWindow);
HWND suffixEditOf(HWND mainWindow);
HWND changeButtonOf(HWND mainWindow);
// The selection in the suffix box's edit field: first and one past the last character.
std::pair<DWORD, DWORD> suffixSelectionOf(HWND mainWindow);
std::vector<std::string> suffixListItems(HWND mainWindow);
void setSuffixBoxText(HWND mainWindow, const std::string& text);
// Clicks the change button without waiting for the click to be handled.
void clickChangeButton(HWND mainWindow);

// ---- the player's commands ----

// Types the suffix, clicks and returns the question that follows a written field, checked; null
// when no box came.
HWND askForChange(const RunningTool& tool, HWND mainWindow, const std::string& newSuffix,
                  const std::string& oldSuffix);
// The change as the player makes it: type, click, answer Yes to the renames; false when the
// question did not come.
bool changeWithYes(const RunningTool& tool, HWND mainWindow, const std::string& newSuffix,
                   const std::string& oldSuffix);
// Chooses the restore in the window menu and returns its question, checked; null when no box
// came.
HWND askForRestore(const RunningTool& tool, HWND mainWindow);
// The restore as the player makes it: the window menu's command, Yes to its question; false when
// the question did not come.
bool restoreWithYes(const RunningTool& tool, HWND mainWindow);

}  // namespace corvan::e2e
