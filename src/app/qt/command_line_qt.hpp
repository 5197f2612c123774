#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/script_commands.hpp"

// The Linux program's command line, read before Qt starts, so that --help, --version, a wrong
// option and the commands for scripts are answered without a display.
namespace corvan {

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse, ShowSuffix, SetSuffix };
    Action action = Action::Run;
    // The game folder given, as bytes, so that any file name works.
    std::optional<std::string> folder;
    // What QApplication gets: the program's name and Qt's own options with their values.
    std::vector<char*> qtArguments;
    // Why the line was refused, for Refuse.
    std::string problem;
    // What --set and the options that go with it ask for, for SetSuffix.
    SuffixRequest request;
};

// Our options (-h, --help, --version; --show, or --set SUFFIX with --rename, --no-rename and
// --force, each with a folder), at most one folder, "--" before a folder whose name starts with
// "-", and Qt's own options; any other argument starting with "-" is refused. The first option
// that answers or refuses decides; of --rename and --no-rename the last one counts.
CommandLine readCommandLine(int argc, char** argv);

}  // namespace corvan
