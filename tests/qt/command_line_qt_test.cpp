/*
 * Checks readCommandLine against a table of argument lists, each run as if typed after the program
 * name corvan-suffix. Every case states the expected action, folder and refusal message. The Qt
 * arguments are compared only for Run and the suffix request only for SetSuffix, so cases for
 * other actions leave those fields empty. The cases cover ending the options with --, Qt options
 * that take a value, commands that conflict, and which option counts when several are given.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/qt/command_line_qt.hpp"

namespace corvan {
namespace {

using Action = CommandLine::Action;

// One row of the table. The trailing fields have defaults, so short rows need only name the case,
// the arguments, the action and perhaps the folder.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;  // after the program's name
    Action action;
    std::optional<std::string> folder = std::nullopt;
    // Expected Qt arguments without the program name, which the test puts in front before
    // comparing.
    std::vector<std::string> qtArguments = {};  // after the program's name
    // Expected refusal message. It stays empty in every case that is not refused.
    std::string problem = {};
    // What --set asks for, read for SetSuffix.
    SuffixRequest request = {};
};

class ReadCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ReadCommandLine, TakesOursHandsQtItsOwnAndRefusesTheRest) {
    // argv[0] is the program name, so readCommandLine sees the same shape that main receives, and
    // the Qt arguments are expected to keep it as their first entry.
    std::vector<std::string> texts{"corvan-suffix"};
    texts.insert(texts.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    // These pointers point into texts, which must stay alive and unchanged in size until
    // readCommandLine returns, because growing texts could move its strings.
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }

    // The count comes from argv's size, so it includes the program name.
    const CommandLine line = readCommandLine(static_cast<int>(argv.size()), argv.data());

    EXPECT_EQ(line.action, GetParam().action);
    // The folder is compared for every action, so the refused cases also expect no folder.
    EXPECT_EQ(line.folder, GetParam().folder);
    EXPECT_EQ(line.problem, GetParam().problem);
    if (line.action == Action::Run) {
        std::vector<std::string> qtArguments{"corvan-suffix"};
        qtArguments.insert(qtArguments.end(), GetParam().qtArguments.begin(),
                           GetParam().qtArguments.end());
        // Copying into std::vector<std::string> lets one EXPECT_EQ compare the contents of
        // qtArguments, whatever container holds them, with order included.
        EXPECT_EQ(std::vector<std::string>(line.qtArguments.begin(), line.qtArguments.end()),
                  qtArguments);
    }
    if (line.action == Action::SetSuffix) {
        EXPECT_EQ(line.request.suffix, GetParam().request.suffix);
        EXPECT_EQ(line.request.renameArchives, GetParam().request.renameArchives);
        EXPECT_EQ(line.request.force, GetParam().request.force);
    }
}

// The name generator reuses each case's name, so names must stay unique and use only letters,
// digits or underscores for gtest to accept them. Among the rows, an unknown option refuses even
// with --help after it, --help wins over a --set read before it, and the last of --rename and
// --no-rename decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLine,
    testing::Values(
        CommandLineCase{"Nothing", {}, Action::Run},
        CommandLineCase{"AFolder", {"/games/corvan"}, Action::Run, "/games/corvan"},
        CommandLineCase{"Help", {"--help"}, Action::ShowHelp},
        CommandLineCase{"ShortHelp", {"-h"}, Action::ShowHelp},
        CommandLineCase{"Version", {"a", "--version"}, Action::ShowVersion, "a"},
        CommandLineCase{"UnknownOption",
                        {"--bogus", "--help"},
                        Action::Refuse,
                        std::nullopt,
                        {},
                        "unknown option --bogus"},
        CommandLineCase{"TwoFolders",
                        {"a", "b"},
                        Action::Refuse,
                        std::nullopt,
                        {},
                        "more than one folder given"},
        CommandLineCase{"DashDashEndsTheOptions", {"--", "-folder"}, Action::Run, "-folder"},
        CommandLineCase{"HelpAfterDashDashIsAFolder", {"--", "--help"}, Action::Run, "--help"},
        CommandLineCase{"DotSlashBeforeADashFolder", {"./-folder"}, Action::Run, "./-folder"},
        CommandLineCase{"ALoneDashIsAFolder", {"-"}, Action::Run, "-"},
        CommandLineCase{"QtOptionsWithTheirValues",
                        {"-platform", "offscreen", "a", "--style", "fusion", "-reverse"},
                        Action::Run,
                        "a",
                        {"-platform", "offscreen", "--style", "fusion", "-reverse"}},
        CommandLineCase{"QtOptionsValueThatLooksLikeAFolder",
                        {"-display", ":1"},
                        Action::Run,
                        std::nullopt,
                        {"-display", ":1"}},
        CommandLineCase{"QtOptionWithoutItsValue",
                        {"a", "-platform"},
                        Action::Refuse,
                        std::nullopt,
                        {},
                        "option -platform needs a value"},
        CommandLineCase{"Show", {"--show", "g"}, Action::ShowSuffix, "g"},
        CommandLineCase{
            "SetRenamesByDefault", {"--set", "zip", "g"}, Action::SetSuffix, "g", {}, {}, {"zip"}},
        CommandLineCase{"SetWithItsOptionsBefore",
                        {"--no-rename", "--force", "--set", "zip", "--", "-g"},
                        Action::SetSuffix,
                        "-g",
                        {},
                        {},
                        {"zip", false, true}},
        CommandLineCase{"TheLastRenameOptionCounts",
                        {"--set", "zip", "--no-rename", "--rename", "g"},
                        Action::SetSuffix,
                        "g",
                        {},
                        {},
                        {"zip", true, false}},
        CommandLineCase{"HelpBeforeAnyCommand", {"--set", "zip", "--help"}, Action::ShowHelp},
        CommandLineCase{"SetWithoutItsValue",
                        {"g", "--set"},
                        Action::Refuse,
                        std::nullopt,
                        {},
                        "option --set needs a value"},
        CommandLineCase{"ShowWithoutAFolder",
                        {"--show"},
                        Action::Refuse,
                        std::nullopt,
                        {},
                        "no game folder given"},
        CommandLineCase{"ShowAndSet",
                        {"--show", "--set", "zip", "g"},
                        Action::Refuse,
                        std::nullopt,
                        {},
                        "--show and --set cannot be given together"},
        CommandLineCase{"RenameOptionWithoutSet",
                        {"--no-rename", "g"},
                        Action::Refuse,
                        std::nullopt,
                        {},
                        "option --no-rename goes only with --set"},
        CommandLineCase{"ForceWithShow",
                        {"--show", "--force", "g"},
                        Action::Refuse,
                        std::nullopt,
                        {},
                        "option --force goes only with --set"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace corvan
