#include "app/script_commands.hpp"

#include <cstdio>
#include <optional>
#include <string_view>

#include "app/app_texts.hpp"
#include "app/game_folder.hpp"
#include "app/one_tool_per_folder.hpp"
#include "patcher/messages.hpp"
#include "patcher/suffix_field.hpp"

// The commands for scripts over the same patcher as the window: a Prompts that answers from the
// command line and turns what a window would show into lines on standard error.
namespace corvan {

namespace {

// A prompt's text on one line of standard error, its line breaks turned into blanks, so that a
// script reads one outcome a line.
void tellLine(std::string_view text) {
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            continue;
        }
        line += text[at] == '\n' ? ' ' : text[at];
    }
    std::fprintf(stderr, "corvan-suffix: %s\n", line.c_str());
}

// Answers the renames' question as the command line says, and a risky question Yes only with
// --force; tells every notice and warning on its line.
class CommandLinePrompts final : public Prompts {
  public:
    explicit CommandLinePrompts(const SuffixRequest& request) : request_(request) {}

    bool showPrompt(PromptKind kind, const std::string& text) override {
        switch (kind) {
            case PromptKind::Question:
                return request_.renameArchives;
            case PromptKind::RiskyQuestion:
                if (!request_.force) {
                    told_ = true;
                    tellLine(text + "\n" + std::string{ForceMissingText});
                }
                return request_.force;
            case PromptKind::Notice:
            case PromptKind::Warning:
                told_ = true;
                tellLine(text);
                return false;
        }
        return false;
    }
    void showProgress(std::size_t, std::size_t) override {}

    // Whether an outcome has been told.
    bool told() const { return told_; }

  private:
    const SuffixRequest& request_;
    bool told_ = false;
};

// The game in the folder the argument names, as the window would take it; told when there is none.
std::optional<FoundTarget> gameNamedBy(const std::string& folderArgument) {
    const GameFolderPlaces places = placesOfThisProcess(folderArgument);
    std::optional<FoundTarget> game = findGameIn(*places.argument, places.ownDirectory);
    if (!game) {
        tellLine(MissingTargetText);
    }
    return game;
}

ScriptStatus statusOfWritten(const ChangeResult& result, const SuffixRequest& request) {
    const bool archivesFollowed = result.renamesAccepted && !result.overtaken &&
                                  !result.listingFailure && result.kept.empty();
    return !request.renameArchives || archivesFollowed ? ScriptStatus::Done
                                                       : ScriptStatus::ArchivesKept;
}

}  // namespace

ScriptStatus showStoredSuffix(const std::string& folderArgument) {
    const std::optional<FoundTarget> game = gameNamedBy(folderArgument);
    if (!game) {
        return ScriptStatus::Refused;
    }
    const Opened target = holdFolder(game->folder.path)->openForReading(game->targetName);
    const std::optional<Suffix> suffix =
        target.file ? readStoredSuffix(*target.file) : std::nullopt;
    if (!suffix) {
        tellLine(StoredSuffixUnreadableText);
        return ScriptStatus::Refused;
    }
    std::printf("%s\n", suffix->text().c_str());
    return ScriptStatus::Done;
}

ScriptStatus setSuffix(const std::string& folderArgument, const SuffixRequest& request) {
    std::optional<FoundTarget> game = gameNamedBy(folderArgument);
    if (!game) {
        return ScriptStatus::Refused;
    }
    // No window to hand over to: a folder another tool holds is told, and nothing is done.
    const std::optional<InstanceLock> lock = holdGameFolderOrHandOver(
        game, [](const std::string&) { return false; }, tellLine);
    if (!lock) {
        return ScriptStatus::FolderHeld;
    }
    CommandLinePrompts prompts{request};
    SuffixPatcher patcher{std::move(*game), prompts};
    const ChangeResult result = patcher.applySuffixChange(request.suffix);
    if (result.status == ChangeStatus::AlreadyHeld) {
        return ScriptStatus::NothingToChange;
    }
    if (result.status != ChangeStatus::Written) {
        return ScriptStatus::Refused;
    }
    if (!prompts.told()) {
        const std::optional<std::size_t> renamed =
            request.renameArchives ? std::optional{result.renamed.size()} : std::nullopt;
        tellLine(scriptChangeDoneText(changeDoneText(request.suffix), renamed));
    }
    return statusOfWritten(result, request);
}

}  // namespace corvan
