#pragma once

#include <string>

// The Linux program's commands for scripts: show the stored suffix, or change it as a click does,
// with the same records, lock and safeguards, and without a window. The questions a click asks are
// answered by the command line; each outcome is one line on standard error and an exit status.
namespace corvan {

// The exit statuses of the commands, for scripts to act on. 2 is the refused command line's.
enum class ScriptStatus {
    Done = 0,             // the suffix was shown, or written with the archives as asked
    NothingToChange = 3,  // Corvan.exe holds the suffix already, and no change to it is unfinished
    Refused = 4,          // nothing was changed; the line says why
    ArchivesKept = 5,     // the suffix was written, but archives that were to follow kept theirs
    FolderHeld = 6,       // another copy of the tool has the game folder open; nothing was changed
};

// What --set asks for.
struct SuffixRequest {
    std::string suffix;
    // The answer to the question whether the archives follow the new suffix.
    bool renameArchives = true;
    // Yes to the questions a click answers No to by default: a suffix that other files of the
    // folder carry. Without it they are refused.
    bool force = false;
};

// Prints the suffix Corvan.exe in the folder holds on standard output. Refused when the folder
// holds no Corvan.exe, or its field holds no suffix.
ScriptStatus showStoredSuffix(const std::string& folderArgument);

// Changes the suffix in the folder as a click does, under the folder's lock.
ScriptStatus setSuffix(const std::string& folderArgument, const SuffixRequest& request);

}  // namespace corvan
