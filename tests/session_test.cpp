/*
 * Drives a Session through a RecordingWindow over a temporary game folder and checks which boxes
 * it shows and in what order, which suffixes it reports, and what it does to the files. Each test
 * writes the folder first, then scripts the answers to the boxes, then calls start(), which finds
 * the game and starts the session on it. The scripted answers are used in the order the boxes
 * appear. A callback set on boxes.onPrompt runs while a box is open, which is how the tests look
 * at the session in the middle of a change.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/session.hpp"
#include "fakes.hpp"
#include "temp_folder.hpp"

namespace corvan {
namespace {

using namespace std::string_literals;
using test::No;
using test::ScriptedPrompts;
using test::ShownPrompt;
using test::TempFolder;
using test::Yes;
using testing::ElementsAre;

// A window that records what the session asks of it and answers its boxes from a script.
class RecordingWindow final : public SessionWindow {
  public:
    void showSuffix(const std::string& text) override { suffixes.push_back(text); }
    bool showMessageBox(PromptKind kind, const std::string& text) override {
        // Each answer comes from the script, and the box is recorded in boxes.shown for the tests
        // to check.
        return boxes.showPrompt(kind, text);
    }
    void enterBusyState() override {}
    void leaveBusyState() override {}
    void showCaption(const std::string&) override {}
    void handlePendingEvents() override {}
    // Only records the close, so a test can tell whether and when the session asked for it.
    void close() override { closed = true; }

    ScriptedPrompts boxes;
    std::vector<std::string> suffixes;
    bool closed = false;
};

class SessionTest : public testing::Test {
  protected:
    // Starts a session on the game in the folder as it is now, as the program does once it has
    // found the game.
    void start() {
        std::optional<FoundTarget> game = findTarget({folder.path(), "CorvanSuffix.exe"});
        // ASSERT_TRUE in a void helper returns only from the helper, so a test whose folder holds
        // no game carries on with session left empty.
        ASSERT_TRUE(game);
        // The session is built in place from the found target and the recording window.
        session.emplace(std::move(game).value(), window);
        session->start();
    }

    TempFolder folder;
    RecordingWindow window;
    std::optional<Session> session;
};

// Find, offer the backup, show the suffix, offer to finish the change that was cut off.
TEST_F(SessionTest, StartsWithTheBackupOfferThenTheSuffixThenTheUnfinishedChange) {
    // The executable is written in lower case and its field already says zip, while the marker
    // file below records a change from pak to zip that left a.pak behind.
    folder.writeFile("corvan.exe", test::executableBytes("zip\0"s));
    folder.writeFile("a.pak", "a");
    folder.writeFile("Corvan.exe.改名中", "Corvan suffix change\nfrom pak\nto zip\n");
    // No declines the backup offer, and Yes accepts finishing the change that was cut off.
    window.boxes.script({No, Yes});

    start();

    EXPECT_EQ(window.boxes.shown.at(0),
              (ShownPrompt{PromptKind::Question, "本文件将修改Corvan.exe文件，是否备份？"}));
    EXPECT_EQ(window.boxes.shown.at(1).text,
              "上次的后缀修改没有做完：Corvan.exe记着的后缀是zip，还有1个资源包的后缀是pak。\r\n"
              "是否现在把它们修改为zip格式？");
    EXPECT_THAT(window.suffixes, ElementsAre("zip"));
    // Finishing the change renames the leftover pack and keeps its content.
    EXPECT_EQ(folder.readFile("a.zip"), "a");
    EXPECT_FALSE(session->working());
}

TEST_F(SessionTest, ACloseAskedDuringAChangeHappensAfterIt) {
    folder.writeFile("Corvan.exe", test::executableBytes("pak\0"s));
    folder.writeFile("Corvan.exe.备份", test::executableBytes("pak\0"s));
    start();
    // Starts true so that the test fails if no box is shown during the change.
    bool closedAtTheQuestion = true;
    window.boxes.onPrompt = [&](const std::string&) {
        EXPECT_TRUE(session->working());
        // The close asked for here is held back while the change runs and happens only once the
        // change has ended.
        EXPECT_FALSE(session->mayClose());
        closedAtTheQuestion = window.closed;
    };
    window.boxes.script({No});

    session->change("zip");

    EXPECT_FALSE(closedAtTheQuestion);
    EXPECT_TRUE(window.closed);
    EXPECT_THAT(window.suffixes, ElementsAre("pak", "zip"));
}

// A command reaches the session however the window looks (a posted message, a key): the session
// holds it to what is available.
class SessionCommandTest : public SessionTest, public testing::WithParamInterface<Command> {
  protected:
    void run(Command command) {
        switch (command) {
            case Command::Change:
                session->change("zip");
                return;
            case Command::Restore:
                session->restore();
                return;
            case Command::About:
                session->showAbout();
                return;
        }
    }
};

TEST_P(SessionCommandTest, DoesNothingWhileWorkRuns) {
    folder.writeFile("Corvan.exe", test::executableBytes("pak\0"s));
    folder.writeFile("Corvan.exe.备份", test::executableBytes("zip\0"s));
    folder.writeFile("a.pak", "a");
    start();
    bool availableAtTheQuestion = true;
    window.boxes.onPrompt = [&](const std::string&) {
        // The callback is cleared before the nested command runs, so a box that command might show
        // cannot trigger it again.
        availableAtTheQuestion = session->available(GetParam());
        window.boxes.onPrompt = nullptr;
        run(GetParam());
    };
    window.boxes.script({No});

    session->change("zip");

    EXPECT_FALSE(availableAtTheQuestion);
    // Only the change's own box appears, so the command run inside it showed no box of its own.
    EXPECT_EQ(window.boxes.shown.size(), 1U);
    EXPECT_THAT(window.suffixes, ElementsAre("pak", "zip"));
    // After the No answer the pack keeps both its name and its content.
    EXPECT_EQ(folder.readFile("a.pak"), "a");
}

INSTANTIATE_TEST_SUITE_P(Commands, SessionCommandTest,
                         testing::Values(Command::Change, Command::Restore, Command::About));

TEST_F(SessionTest, RestoreWithoutABackupIsNotAvailableAndDoesNothing) {
    folder.writeFile("Corvan.exe", test::executableBytes("pak\0"s));
    // This No answers the backup offer made at start.
    window.boxes.script({No});
    start();
    const std::size_t shownAtStart = window.boxes.shown.size();

    EXPECT_FALSE(session->available(Command::Restore));
    session->restore();

    EXPECT_EQ(window.boxes.shown.size(), shownAtStart);
    // Declining the backup leaves the executable alone in the folder, with no backup file created.
    EXPECT_THAT(folder.entries(), ElementsAre("Corvan.exe"));
    EXPECT_TRUE(session->available(Command::Change));
    EXPECT_TRUE(session->available(Command::About));
}

TEST_F(SessionTest, ACloseWithoutWorkHappensAtOnce) {
    folder.writeFile("Corvan.exe", test::executableBytes("pak\0"s));
    folder.writeFile("Corvan.exe.备份", test::executableBytes("pak\0"s));
    start();
    // With no work running, mayClose agrees at once and leaves closing the window to its caller.
    EXPECT_TRUE(session->mayClose());
    EXPECT_FALSE(window.closed);
}

}  // namespace
}  // namespace corvan
