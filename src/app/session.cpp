#include "app/session.hpp"

#include <utility>

#include "app/version.hpp"
#include "patcher/messages.hpp"

// The session's part of each command: the start-up, the change and the restore run to their end,
// the command guards, and the busy state of long work with a close asked for meanwhile.
namespace corvan {

Session::Session(FoundTarget game, SessionWindow& window)
    : window_(window), patcher_(std::move(game), *this) {}

void Session::start() {
    patcher_.offerBackup();
    window_.showSuffix(patcher_.suffixBoxText());
    working_ = true;
    patcher_.offerToFinishChange();
    finishWork();
}

void Session::change(const std::string& typedSuffix) {
    if (!available(Command::Change)) {
        return;
    }
    working_ = true;
    window_.showSuffix(patcher_.applySuffixChange(typedSuffix).suffixText);
    finishWork();
}

void Session::restore() {
    if (!available(Command::Restore)) {
        return;
    }
    working_ = true;
    window_.showSuffix(patcher_.restoreFromBackup().suffixText);
    finishWork();
}

void Session::showAbout() {
    if (available(Command::About)) {
        showPrompt(PromptKind::Notice, aboutText(CORVAN_VERSION_STRING));
    }
}

bool Session::available(Command command) const {
    if (working_) {
        return false;
    }
    switch (command) {
        case Command::Change:
            return true;
        case Command::Restore:
            return backupExists();
        case Command::About:
            return true;
    }
    return false;
}

bool Session::backupExists() const {
    return patcher_.backupExists();
}

bool Session::mayClose() {
    closeAsked_ = working_;
    return !working_;
}

void Session::finishWork() {
    working_ = false;
    leaveBusyState();
    if (closeAsked_) {
        window_.close();
    }
}

bool Session::showPrompt(PromptKind kind, const std::string& text) {
    // The player answers with the normal cursor and the title in the caption.
    leaveBusyState();
    return window_.showMessageBox(kind, text);
}

void Session::showProgress(std::size_t done, std::size_t total) {
    const WorkPace::Turn turn = pace_.step(done, total);
    // From the first step of the work on, no input reaches the window; it still answers.
    if (turn.first) {
        window_.enterBusyState();
    }
    if (turn.caption) {
        window_.showCaption(*turn.caption);
    }
    if (turn.handleMessages) {
        window_.handlePendingEvents();
    }
}

void Session::leaveBusyState() {
    if (pace_.working()) {
        pace_.finish();
        window_.leaveBusyState();
    }
}

}  // namespace corvan
