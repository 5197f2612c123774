#include "app/qt/command_line_qt.hpp"

#include <algorithm>
#include <array>
#include <string_view>

// The reading of the Linux program's command line: --help, --version, the commands for scripts,
// at most one folder, and Qt's own options, handed on to QApplication; any other option is
// refused.
namespace corvan {

namespace {

struct QtOption {
    std::string_view name;
    bool takesValue;
};

// The options every Qt program takes (QGuiApplication's, QApplication's and the X11 ones),
// handed on to QApplication. Qt reads each with one or two leading dashes.
constexpr std::array<QtOption, 14> QtOptions = {{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"widgetcount", false},
}};

// The Qt option `argument` names ("-style" or "--style"); nothing for any other. A value always
// comes as the next argument.
const QtOption* qtOptionOf(std::string_view argument) {
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    const auto option = std::find_if(QtOptions.begin(), QtOptions.end(),
                                     [&](const QtOption& known) { return known.name == argument; });
    return option == QtOptions.end() ? nullptr : &*option;
}

CommandLine refused(std::string problem) {
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.problem = std::move(problem);
    return line;
}

// The line read to its end: a command for scripts needs a folder, and the options of --set go
// with it alone.
CommandLine checkedCommand(CommandLine line, std::string_view setOption) {
    const bool scripted = line.action == CommandLine::Action::ShowSuffix ||
                          line.action == CommandLine::Action::SetSuffix;
    if (!setOption.empty() && line.action != CommandLine::Action::SetSuffix) {
        return refused("option " + std::string{setOption} + " goes only with --set");
    }
    if (scripted && !line.folder) {
        return refused("no game folder given");
    }
    return line;
}

// Makes the line a command for scripts, unless it is one of the other kind already.
bool takeCommand(CommandLine& line, CommandLine::Action command) {
    if (line.action != CommandLine::Action::Run && line.action != command) {
        return false;
    }
    line.action = command;
    return true;
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv) {
    CommandLine line;
    line.qtArguments.push_back(argv[0]);
    bool optionsEnded = false;
    // The first of --set's options given, to refuse it without --set.
    std::string_view setOption;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool isOption = !optionsEnded && argument.size() > 1 && argument.front() == '-';
        if (!isOption) {
            if (line.folder) {
                return refused("more than one folder given");
            }
            line.folder = std::string{argument};
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--version") {
            line.action = CommandLine::Action::ShowVersion;
            return line;
        } else if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::ShowHelp;
            return line;
        } else if (argument == "--show" || argument == "--set") {
            const bool set = argument == "--set";
            if (!takeCommand(
                    line, set ? CommandLine::Action::SetSuffix : CommandLine::Action::ShowSuffix)) {
                return refused("--show and --set cannot be given together");
            }
            if (set) {
                if (++index == argc) {
                    return refused("option --set needs a value");
                }
                line.request.suffix = argv[index];
            }
        } else if (argument == "--rename" || argument == "--no-rename" || argument == "--force") {
            if (setOption.empty()) {
                setOption = argument;
            }
            if (argument == "--force") {
                line.request.force = true;
            } else {
                line.request.renameArchives = argument == "--rename";
            }
        } else {
            const QtOption* option = qtOptionOf(argument);
            if (option == nullptr) {
                return refused("unknown option " + std::string{argument});
            }
            line.qtArguments.push_back(argv[index]);
            if (option->takesValue) {
                if (++index == argc) {
                    return refused("option " + std::string{argument} + " needs a value");
                }
                line.qtArguments.push_back(argv[index]);
            }
        }
    }
    return checkedCommand(std::move(line), setOption);
}

}  // namespace corvan
