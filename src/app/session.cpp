#include "app/session.hpp"

#include <utility>

#include "app/version.hpp"
#include "patcher/messages.hpp"

namespace corvan {

Session::Session(GameFolder folder, SessionWindow& window)
    : folder_(std::move(folder)), window_(window) {}

bool Session::start() {
    std::optional<FoundTarget> target = findTarget(folder_);
    if (!target) {
        showPrompt(PromptKind::Warning, std::string{MissingTargetText});
        return false;
    }
    patcher_.emplace(std::move(*target), *this);
    patcher_->offerBackup();
    window_.showSuffix(patcher_->refreshFromTarget());
    working_ = true;
    patcher_->offerToFinishChange();
    finishWork();
    return true;
}

void Session::change(const std::string& typedSuffix) {
    working_ = true;
    window_.showSuffix(patcher_->applySuffixChange(typedSuffix).suffixText);
    finishWork();
}

void Session::restore() {
    working_ = true;
    window_.showSuffix(patcher_->restoreFromBackup().suffixText);
    finishWork();
}

void Session::showAbout() {
    showPrompt(PromptKind::Notice, aboutText(CORVAN_VERSION_STRING));
}

bool Session::backupExists() const {
    return patcher_ && patcher_->backupExists();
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
