#pragma once

#include <optional>
#include <string>
#include <vector>

// The Linux program's command line, read before Qt starts, so that --help, --version and a wrong
// option are answered without a display.
namespace corvan {

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    // The game folder given, as bytes, so that any file name works.
    std::optional<std::string> folder;
    // What QApplication gets: the program's name and Qt's own options with their values.
    std::vector<char*> qtArguments;
    // Why the line was refused, for Refuse.
    std::string problem;
};

// Our options (-h, --help, --version), at most one folder, "--" before a folder whose name starts
// with "-", and Qt's own options; any other argument starting with "-" is refused. The first
// option that answers or refuses decides.
CommandLine readCommandLine(int argc, char** argv);

}  // namespace corvan
