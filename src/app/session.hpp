#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/work_pace.hpp"
#include "patcher/patcher.hpp"

// The window's side of the tool, the same for every front end: the start-up steps, the change
// and the restore run to their end, when each command may run, the busy state of long work and a
// close asked for meanwhile. The window does only its toolkit's part, through SessionWindow, and
// forwards the player's commands.
namespace corvan {

// What the player asks of the window.
enum class Command { Change, Restore, About };

// What a window does for the session, in its toolkit.
class SessionWindow {
  public:
    virtual ~SessionWindow() = default;
    virtual void showSuffix(const std::string& text) = 0;
    // A modal message box titled PromptTitle; true only when a question is answered Yes. The
    // boxes of the start-up come before the window is shown, and have no owner.
    virtual bool showMessageBox(PromptKind kind, const std::string& text) = 0;
    // Long work begins: the window takes no input and shows the wait cursor.
    virtual void enterBusyState() = 0;
    // Long work has ended: the normal cursor, the window's title and input are back.
    virtual void leaveBusyState() = 0;
    virtual void showCaption(const std::string& caption) = 0;
    // Handles the events that are waiting, so that the window keeps answering.
    virtual void handlePendingEvents() = 0;
    // Closes the window: the player asked for it while a change ran.
    virtual void close() = 0;
};

class Session final : public Prompts {
  public:
    // A session on the game that the program has found, and holds the folder of.
    Session(FoundTarget game, SessionWindow& window);

    // The start-up, before the window is shown: offers a backup, shows the suffix and offers to
    // finish a change that was cut off.
    void start();
    // The change button: writes the typed suffix and renames the archives, to the end.
    void change(const std::string& typedSuffix);
    // The restore command; it runs like a change, to its end.
    void restore();
    void showAbout();
    // Whether a command runs now: none while work runs, restore only while a backup exists. The
    // window greys out what is not available; the commands above do nothing then, for a command
    // reaches the window however it looks (a posted message, a key).
    bool available(Command command) const;

    // True while a change, a restore or the offer to finish a change that was cut off runs.
    bool working() const { return working_; }
    // True while the folder holds a backup to restore from.
    bool backupExists() const;
    // The player asks to close the window. False while work runs: the window closes once it has
    // finished.
    bool mayClose();

    // Ends the busy state, then shows the box.
    bool showPrompt(PromptKind kind, const std::string& text) override;
    // Keeps the window answering and shows the progress in its caption, at the pace of WorkPace.
    void showProgress(std::size_t done, std::size_t total) override;

  private:
    // Ends a piece of work (a start-up question, a change, a restore), during which no command
    // was taken: the busy state ends, and a close asked for meanwhile happens now.
    void finishWork();
    void leaveBusyState();

    SessionWindow& window_;
    SuffixPatcher patcher_;
    WorkPace pace_;
    bool working_ = false;
    bool closeAsked_ = false;
};

}  // namespace corvan
