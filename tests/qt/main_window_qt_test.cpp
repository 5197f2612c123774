#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/qt/game_folder_qt.hpp"
#include "app/qt/instance_channel_qt.hpp"
#include "app/qt/main_window_qt.hpp"
#include "app/qt/message_box_qt.hpp"
#include "app/version.hpp"
#include "app/window_layout.hpp"
#include "child_process.hpp"
#include "holding_process.hpp"
#include "patcher/change_record.hpp"
#include "patcher/messages.hpp"
#include "patcher/suffix_field.hpp"
#include "temp_folder.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace corvan {

// The session as the patcher speaks to it, for the prompts and progress steps that come in the
// midst of work.
class MainWindowTestAccess {
  public:
    static Prompts& patcherSideOf(MainWindow& window) { return window.session_; }
};

namespace {

using namespace std::string_literals;

template <typename Widget>
Widget& childOfTheWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* child = window->findChild<Widget*>()) {
            return *child;
        }
    }
    throw std::logic_error("no such control");
}

std::string suffixBoxText() {
    return childOfTheWindow<QComboBox>().currentText().toStdString();
}

class QtSuffixBox : public testing::TestWithParam<std::string> {
  protected:
    MainWindow window{FoundTarget{}};
};

// The box shows whatever the field holds, even characters that typing could not put there.
TEST_P(QtSuffixBox, GivesBackWhatWasSetWhateverItHolds) {
    window.showSuffix(GetParam());
    EXPECT_EQ(suffixBoxText(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, QtSuffixBox, testing::Values("", "pak", "abc", "\uFFFD\uFFFD"));

TEST(QtSuffixBoxTyping, StopsAtThreeCharactersAndPickingAnItemShowsIt) {
    MainWindow window{FoundTarget{}};
    auto& box = childOfTheWindow<QComboBox>();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "pak");
    EXPECT_EQ(box.itemText(1), "zip");
    EXPECT_EQ(suffixBoxText(), "");

    QTest::keyClicks(box.lineEdit(), "abcd");
    EXPECT_EQ(suffixBoxText(), "abc");

    box.setCurrentIndex(1);
    EXPECT_EQ(suffixBoxText(), "zip");
}

struct SeenBox {
    QMessageBox::Icon icon;
    std::string text;
    bool operator==(const SeenBox&) const = default;
};

// Answers each message box that comes up with the next button of its script, and records it.
class MessageBoxAnswerer {
  public:
    explicit MessageBoxAnswerer(std::initializer_list<QMessageBox::StandardButton> buttons)
        : MessageBoxAnswerer(std::vector(buttons)) {}
    explicit MessageBoxAnswerer(const std::vector<QMessageBox::StandardButton>& buttons)
        : buttons_(buttons.begin(), buttons.end()) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answerOpenBox(); });
        timer_.start(10);
    }

    std::vector<SeenBox> seen;
    // Runs when a box has come up, before it is answered.
    std::function<void()> onBox;

    // For each box seen: its buttons' texts, the button Enter presses, and the window it belongs
    // to (null for none).
    std::vector<QStringList> buttonTexts;
    std::vector<QMessageBox::StandardButton> defaultButtons;
    std::vector<QWidget*> owners;

  private:
    void answerOpenBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || buttons_.empty()) {
            return;
        }
        seen.push_back({box->icon(), box->text().toStdString()});
        if (onBox) {
            onBox();
        }
        EXPECT_EQ(box->windowTitle().toStdString(), "Tarrowby提示！");
        QStringList texts;
        for (QAbstractButton* button : box->buttons()) {
            texts.append(button->text());
        }
        texts.sort();
        buttonTexts.push_back(texts);
        defaultButtons.push_back(box->standardButton(box->defaultButton()));
        owners.push_back(box->parentWidget());
        box->button(buttons_.front())->click();
        buttons_.pop_front();
    }

    std::deque<QMessageBox::StandardButton> buttons_;
    QTimer timer_;
};

// The window on a game folder with archives, started with a backup present (no question).
class QtWindowOnGame : public testing::Test {
  protected:
    void SetUp() override {
        folder.writeFile("Corvan.exe", test::executableBytes("pak\0"s));
        folder.writeFile("Corvan.exe.备份", test::executableBytes("pak\0"s));
    }
    void addArchives(int count) {
        for (int i = 0; i < count; ++i) {
            folder.writeFile("archive" + std::to_string(i) + ".pak", std::to_string(i));
        }
    }
    void start() {
        std::optional<FoundTarget> game = findTarget({folder.path(), "corvan-suffix"});
        ASSERT_TRUE(game);
        window.emplace(std::move(*game));
        window->startSession();
        window->show();
    }
    void clickChange(const std::string& suffix) {
        childOfTheWindow<QComboBox>().setEditText(QString::fromStdString(suffix));
        childOfTheWindow<QPushButton>().click();
    }

    test::TempFolder folder;
    std::optional<MainWindow> window;
};

TEST_F(QtWindowOnGame, ShowsTheStoredSuffixAndRenamesOnYes) {
    addArchives(3);
    start();
    EXPECT_EQ(suffixBoxText(), "pak");

    MessageBoxAnswerer answerer{QMessageBox::Yes};
    clickChange("zip");

    EXPECT_EQ(answerer.seen,
              (std::vector<SeenBox>{
                  {QMessageBox::Question,
                   "修改成功！文件后缀已修改为：zip\r\n是否把pak文件修改为zip格式？"}}));
    EXPECT_EQ(suffixBoxText(), "zip");
    EXPECT_EQ(folder.readFile("archive2.zip"), "2");
    EXPECT_FALSE(folder.exists("archive2.pak"));
}

TEST_F(QtWindowOnGame, ARefusedChangeIsToldWithAWarning) {
    start();
    folder.makeReadOnly("Corvan.exe");

    MessageBoxAnswerer answerer{QMessageBox::Ok};
    clickChange("zip");

    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(suffixBoxText(), "pak");
}

// A game running from the folder (under Wine it keeps Corvan.exe mapped): the click is refused
// with the warning the Windows tool gives, and nothing changes.
TEST_F(QtWindowOnGame, ARunningGameIsToldAndNothingChanges) {
    addArchives(1);
    const test::HoldingProcess game{folder.pathOf("Corvan.exe"),
                                    test::HoldingProcess::Hold::Mapped};
    ASSERT_TRUE(game.holding());
    start();

    MessageBoxAnswerer answerer{QMessageBox::Ok};
    clickChange("zip");

    EXPECT_EQ(answerer.seen, (std::vector<SeenBox>{{QMessageBox::Warning,
                                                    "Corvan.exe正被占用，可能游戏正在运行。\r\n"
                                                    "请先关闭游戏，再点“确定修改”。"}}));
    EXPECT_EQ(suffixBoxText(), "pak");
    EXPECT_TRUE(folder.exists("archive0.pak"));
}

// The context menu's command, found by its text.
QAction& commandOfTheWindow(std::string_view text) {
    for (QAction* action : childOfTheWindow<QPushButton>().window()->findChildren<QAction*>()) {
        if (action->text().toStdString() == text) {
            return *action;
        }
    }
    throw std::logic_error("no such command");
}

// A backup of another build, kept at the start, is restored only past a warning whose default
// is No.
TEST_F(QtWindowOnGame, ABackupOfAnotherBuildIsRestoredOnlyPastAWarning) {
    const std::string oldBuild = test::executableBytes("zip\0"s, SuffixOffset + 1000);
    folder.writeFile("Corvan.exe.备份", oldBuild);
    MessageBoxAnswerer answerer{QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
    start();

    commandOfTheWindow("从备份恢复Corvan.exe…").trigger();

    ASSERT_EQ(answerer.seen.size(), 3u);
    EXPECT_TRUE(
        answerer.seen[0].text.starts_with("Corvan.exe.备份和现在的Corvan.exe不是同一个构建"));
    EXPECT_EQ(answerer.seen[2].icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.defaultButtons[2], QMessageBox::No);
    EXPECT_EQ(folder.readFile("Corvan.exe"), test::executableBytes("pak\0"s));
    EXPECT_EQ(folder.readFile("Corvan.exe.备份"), oldBuild);
    EXPECT_EQ(suffixBoxText(), "pak");
}

TEST_F(QtWindowOnGame, RestoreFromTheContextMenuBringsTheArchivesAlong) {
    folder.writeFile("Corvan.exe.备份", test::executableBytes("zip\0"s));
    addArchives(3);
    start();

    MessageBoxAnswerer answerer{QMessageBox::Yes, QMessageBox::Yes};
    commandOfTheWindow("从备份恢复Corvan.exe…").trigger();

    EXPECT_EQ(answerer.seen,
              (std::vector<SeenBox>{
                  {QMessageBox::Question,
                   "是否用备份Corvan.exe.备份恢复Corvan.exe？\r\n"
                   "现在的Corvan.exe会被备份的内容替换，备份本身保留。"},
                  {QMessageBox::Question,
                   "修改成功！文件后缀已修改为：zip\r\n是否把pak文件修改为zip格式？"}}));
    EXPECT_EQ(folder.readFile("Corvan.exe"), test::executableBytes("zip\0"s));
    EXPECT_EQ(suffixBoxText(), "zip");
    EXPECT_EQ(folder.readFile("archive2.zip"), "2");
}

TEST_F(QtWindowOnGame, AboutNamesTheProgramItsVersionAndLicence) {
    start();

    MessageBoxAnswerer answerer{QMessageBox::Ok};
    commandOfTheWindow("关于…").trigger();

    EXPECT_EQ(answerer.seen,
              (std::vector<SeenBox>{
                  {QMessageBox::Information, "CorvanSuffix（Corvanpak文件更改器）\r\n版本："s +
                                                 CORVAN_VERSION_STRING + "\r\n许可证：MIT"}}));
    EXPECT_NE(answerer.seen.at(0).text.find(CORVAN_VERSION_STRING), std::string::npos);
    EXPECT_NE(answerer.seen.at(0).text.find("MIT"), std::string::npos);
}

// A prompt in the middle of long work, such as the warning about kept archives, comes up with
// the normal cursor, the title in the caption and the window taking input again.
TEST_F(QtWindowOnGame, APromptEndsTheBusyStateOfLongWork) {
    start();
    QWidget* frame = childOfTheWindow<QPushButton>().window();
    Prompts& patcher = MainWindowTestAccess::patcherSideOf(*window);
    patcher.showProgress(0, 10);
    QTest::qWait(static_cast<int>(ProgressDelay.count()) + 100);
    patcher.showProgress(1, 10);
    ASSERT_EQ(frame->windowTitle().toStdString(), "正在改名 1/10");
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    ASSERT_FALSE(frame->isEnabled());

    MessageBoxAnswerer answerer{QMessageBox::Ok};
    std::optional<std::string> titleAtTheBox;
    bool cursorAtTheBox = true;
    answerer.onBox = [&] {
        titleAtTheBox = frame->windowTitle().toStdString();
        cursorAtTheBox = QApplication::overrideCursor() != nullptr;
        EXPECT_TRUE(frame->isEnabled());
    };
    patcher.showPrompt(PromptKind::Warning, "kept");

    EXPECT_EQ(titleAtTheBox, "Corvanpak文件更改器");
    EXPECT_FALSE(cursorAtTheBox);
}

// A mod manager's link among the archives is renamed as a link; its target stays where it is.
TEST_F(QtWindowOnGame, RenamesALinkedArchiveAsALink) {
    test::TempFolder mods{"mods"};
    mods.writeFile("mod.pak", "mod");
    folder.makeSymlink("mod.pak", mods.pathOf("mod.pak"));
    start();

    MessageBoxAnswerer answerer{QMessageBox::Yes};
    clickChange("zip");

    EXPECT_EQ(entryKind(folder.pathOf("mod.zip")), EntryKind::Link);
    EXPECT_FALSE(folder.exists("mod.pak"));
    EXPECT_EQ(folder.readFile("mod.zip"), "mod");
    EXPECT_EQ(mods.entries(), std::vector<std::string>{"mod.pak"});
}

// A change cut off after the field's write: the start asks once, before the window shows, and
// Yes brings the archives along.
TEST_F(QtWindowOnGame, OffersToFinishAnUnfinishedChangeAtStart) {
    addArchives(3);
    folder.writeFile("Corvan.exe", test::executableBytes("zip\0"s));
    ASSERT_EQ(
        writeChangeRecord(*holdFolder(folder.path()), {*Suffix::of("pak"), *Suffix::of("zip")}, {})
            .error,
        FileError::None);

    MessageBoxAnswerer answerer{QMessageBox::Yes};
    start();

    EXPECT_EQ(answerer.seen,
              (std::vector<SeenBox>{{QMessageBox::Question,
                                     "上次的后缀修改没有做完：Corvan.exe记着的后缀是zip，还有3个资"
                                     "源包的后缀是pak。\r\n是否现在把它们修改为zip格式？"}}));
    EXPECT_EQ(suffixBoxText(), "zip");
    EXPECT_EQ(folder.readFile("archive2.zip"), "2");
    EXPECT_FALSE(folder.exists(ChangeRecordName));
    EXPECT_TRUE(childOfTheWindow<QPushButton>().window()->isEnabled());
}

// A game folder the player cannot write, here a read-only mount: one warning before the window
// says so, naming the folder, and what to do; the window still shows the suffix, and a click is
// refused with its reason.
TEST_F(QtWindowOnGame, AFolderThePlayerCannotWriteIsToldOnceBeforeTheWindow) {
    if (!folder.mountReadOnly()) {
        GTEST_SKIP() << "a read-only mount takes root";
    }
    MessageBoxAnswerer answerer{QMessageBox::Ok, QMessageBox::Ok};
    start();

    EXPECT_EQ(answerer.seen,
              (std::vector<SeenBox>{
                  {QMessageBox::Warning,
                   "游戏文件夹“" + std::filesystem::canonical(folder.path()).string() +
                       "”不能写入，本工具只能显示Corvan.exe记着的后缀，不能修改，也不能备份。\r\n"
                       "请关闭本工具，让这个文件夹属于你或给你写入权限（只读挂载的磁盘要重新挂载为"
                       "可写），再运行本工具。"}}));
    EXPECT_EQ(suffixBoxText(), "pak");

    clickChange("zip");

    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(
        answerer.seen[1],
        (SeenBox{QMessageBox::Warning, "Corvan.exe所在的磁盘或文件夹不能写入，没有做任何修改。"}));
    EXPECT_EQ(suffixBoxText(), "pak");
}

// A folder named on the command line that holds no Corvan.exe is no game: nothing is asked
// there, and nothing is made in it.
TEST(QtFindGame, AFolderWithoutCorvanExeIsNoGameAndStaysAsItWas) {
    test::TempFolder folder;
    folder.writeFile("a.pak", "a");
    MessageBoxAnswerer answerer{QMessageBox::Ok};

    EXPECT_FALSE(findGame(folder.path()).game);
    EXPECT_TRUE(answerer.seen.empty());
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"a.pak"});
}

// ---- the game found in Steam's libraries of a made-up home ----

// Answers the first modal dialog of type Dialog that comes up with `answer`, once.
template <typename Dialog>
class DialogAnswerer {
  public:
    explicit DialogAnswerer(std::function<void(Dialog&)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                timer_.stop();
                answered = true;
                answer_(*dialog);
            }
        });
        timer_.start(10);
    }
    bool answered = false;

  private:
    std::function<void(Dialog&)> answer_;
    QTimer timer_;
};

// HOME is a made-up home while a test runs; neither the program's folder nor the current one
// holds the game, so the look through Steam's libraries decides.
class QtSteamGame : public testing::Test {
  protected:
    void SetUp() override {
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home.path())));
    }
    void TearDown() override { qputenv("HOME", savedHome_); }

    // A game's folder in the library (its steamapps/common made as well); its path.
    std::string makeGame(const std::string& library, const std::string& name) const {
        const std::string folder = home.path() + "/" + library + "/steamapps/common/" + name;
        std::filesystem::create_directories(test::fsPath(folder));
        std::ofstream{test::fsPath(folder + "/Corvan.exe")} << "MZ";
        return folder;
    }

    test::TempFolder home;

  private:
    QByteArray savedHome_;
};

TEST_F(QtSteamGame, OneGameIsOpenedWithoutAQuestionAndNamed) {
    const std::string folder = makeGame(".local/share/Steam", "Corvan");
    MessageBoxAnswerer answerer{QMessageBox::Ok};
    const GameToOpen found = findGame(std::nullopt);
    ASSERT_TRUE(found.game);
    EXPECT_EQ(found.game->folder.path, folder);
    EXPECT_EQ(found.folderToName, folder);
    EXPECT_TRUE(answerer.seen.empty());
}

TEST_F(QtSteamGame, OfSeveralThePlayerPicksOneByItsPath) {
    const std::string first = makeGame(".local/share/Steam", "Corvan");
    const std::string second =
        makeGame(".var/app/com.valvesoftware.Steam/.local/share/Steam", "Corvan");
    QStringList offered;
    const DialogAnswerer<QInputDialog> answerer{[&](QInputDialog& list) {
        offered = list.comboBoxItems();
        list.setTextValue(offered.value(1));
        list.accept();
    }};
    const GameToOpen found = findGame(std::nullopt);
    EXPECT_EQ(offered, (QStringList{QString::fromStdString(first), QString::fromStdString(second),
                                    "其他文件夹…"}));
    ASSERT_TRUE(found.game);
    EXPECT_EQ(found.game->folder.path, second);
    EXPECT_EQ(found.folderToName, second);
}

TEST_F(QtSteamGame, WithoutAGameTheChooserOpensInTheFirstLibrary) {
    const std::string library = home.path() + "/.local/share/Steam/steamapps/common";
    std::filesystem::create_directories(test::fsPath(library));
    QString openedAt;
    const DialogAnswerer<QFileDialog> answerer{[&](QFileDialog& chooser) {
        openedAt = chooser.directory().absolutePath();
        chooser.reject();
    }};
    const GameToOpen found = findGame(std::nullopt);
    EXPECT_TRUE(answerer.answered);
    EXPECT_EQ(openedAt.toStdString(), library);
    EXPECT_FALSE(found.game);
}

// The window names a folder it was not given, whole in the line's tip, and grows to hold it.
TEST_F(QtWindowOnGame, NamesTheFolderFoundInSteamBelowTheControls) {
    std::optional<FoundTarget> game = findTarget({folder.path(), ""});
    ASSERT_TRUE(game);
    window.emplace(std::move(*game), folder.path());
    window->show();

    const QString note = QString::fromStdString("游戏文件夹：" + folder.path());
    QLabel* line = nullptr;
    for (QLabel* label : childOfTheWindow<QPushButton>().window()->findChildren<QLabel*>()) {
        line = label->toolTip() == note ? label : line;
    }
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_GE(line->window()->height(), line->geometry().bottom());
    EXPECT_GT(line->window()->height(), ClientSize.height);
    EXPECT_LE(line->geometry().right(), line->window()->width());
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
}

// Notes whether the last archive had been renamed when the window was hidden.
class HideWitness : public QObject {
  public:
    HideWitness(const test::TempFolder& folder, std::string lastArchive)
        : folder_(folder), lastArchive_(std::move(lastArchive)) {}
    std::optional<bool> renamedWhenHidden;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && !renamedWhenHidden) {
            renamedWhenHidden = folder_.exists(lastArchive_);
        }
        return false;
    }

  private:
    const test::TempFolder& folder_;
    std::string lastArchive_;
};

// A close asked for while a change runs waits for the change to finish.
TEST_F(QtWindowOnGame, ClosingDuringAChangeLetsItFinishFirst) {
    addArchives(3000);
    start();
    MessageBoxAnswerer answerer{QMessageBox::Yes};
    QWidget* frame = childOfTheWindow<QPushButton>().window();
    HideWitness witness{folder, "archive999.zip"};  // the last in the order of renaming
    frame->installEventFilter(&witness);
    // Comes as soon as the window handles its events during the change.
    QTimer::singleShot(0, frame, [frame] { frame->close(); });

    clickChange("zip");

    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(witness.renamedWhenHidden, true);
    EXPECT_EQ(suffixBoxText(), "zip");
    for (int i = 0; i < 3000; i += 100) {
        EXPECT_EQ(folder.readFile("archive" + std::to_string(i) + ".zip"), std::to_string(i));
    }
    EXPECT_EQ(folder.entries().size(), 3002u);
}

// ---- the window and its keys, as the Windows window has them ----

TEST_F(QtWindowOnGame, IsCentredFixedWithoutMinimiseOrMaximiseAndHasTheIcon) {
    start();
    const QWidget& frame = *childOfTheWindow<QPushButton>().window();
    const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
    EXPECT_EQ(frame.geometry().center(), middle);
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    const Qt::WindowFlags flags = frame.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // The frames of the Windows program's icon.
    const QList<QSize> sizes = frame.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32))) << sizes.size();
}

TEST_F(QtWindowOnGame, TheLabelNamesTheSuffixBox) {
    start();
    auto& box = childOfTheWindow<QComboBox>();
    EXPECT_EQ(childOfTheWindow<QLabel>().buddy(), &box);
    // Screen readers take the box's name from its label.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(accessible, nullptr);
    const auto labels = accessible->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name).toStdString(), "改后后缀：");
}

// Keys go where the focus is, as the keyboard's do.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}
void typeText(const QString& text) {
    for (const QChar character : text) {
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                            QString{character}, Qt::NoModifier);
    }
}

class QtKeys : public QtWindowOnGame {
  protected:
    void SetUp() override {
        QtWindowOnGame::SetUp();
        start();
        frame = childOfTheWindow<QPushButton>().window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    QComboBox& box() { return childOfTheWindow<QComboBox>(); }
    QPushButton& button() { return childOfTheWindow<QPushButton>(); }

    QWidget* frame = nullptr;
};

TEST_F(QtKeys, FocusStartsInTheSuffixBoxWithItsTextSelected) {
    EXPECT_EQ(QApplication::focusWidget(), &box());
    EXPECT_EQ(box().lineEdit()->selectedText(), "pak");
    // No input method for the box.
    EXPECT_FALSE(box().inputMethodQuery(Qt::ImEnabled).toBool());
}

TEST_F(QtKeys, TabAndShiftTabMoveBetweenTheBoxAndTheButton) {
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &button());
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &box());
    pressKey(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &button());
    pressKey(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &box());
}

// Where the focus is when Enter is pressed: in the box, or on the button after one Tab.
class QtEnter : public QtKeys, public testing::WithParamInterface<bool> {};

TEST_P(QtEnter, AsksInChineseAndGivesTheWindowBackWithTheFocusWhereItWas) {
    typeText("zip");
    ASSERT_EQ(suffixBoxText(), "zip");
    if (GetParam()) {
        pressKey(Qt::Key_Tab);
    }
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, GetParam() ? static_cast<QWidget*>(&button()) : &box());

    MessageBoxAnswerer answerer{QMessageBox::Yes};
    pressKey(Qt::Key_Return);

    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text,
              "修改成功！文件后缀已修改为：zip\r\n是否把pak文件修改为zip格式？");
    EXPECT_EQ(answerer.buttonTexts[0], (QStringList{"否(&N)", "是(&Y)"}));
    EXPECT_EQ(answerer.owners[0], frame);
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
    EXPECT_EQ(QApplication::focusWidget(), focused)
        << QApplication::focusWidget()->metaObject()->className();
    EXPECT_EQ(folder.readFile("Corvan.exe").substr(SuffixOffset, 4), "zip\0"s);
}

INSTANTIATE_TEST_SUITE_P(Focus, QtEnter, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OnTheButton" : "InTheBox"; });

// What the player does with the focus in the suffix box that brings up prompts, and the answers.
struct PromptPathCase {
    const char* name;
    void (*act)(const test::TempFolder& folder);
    std::vector<QMessageBox::StandardButton> answers;
};

class QtPromptPath : public QtKeys, public testing::WithParamInterface<PromptPathCase> {};

// Once the last prompt is answered, the focus is back in the suffix box, where typing goes on,
// whatever work ran between the prompts.
TEST_P(QtPromptPath, GivesTheFocusBackToTheSuffixBox) {
    ASSERT_EQ(QApplication::focusWidget(), &box());
    MessageBoxAnswerer answerer{GetParam().answers};

    GetParam().act(folder);

    EXPECT_EQ(answerer.seen.size(), GetParam().answers.size());
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
    EXPECT_EQ(QApplication::focusWidget(), &box());
    box().lineEdit()->selectAll();
    typeText("7z");
    EXPECT_EQ(suffixBoxText(), "7z");
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, QtPromptPath,
    testing::Values(
        PromptPathCase{"ChangeThatRenames",
                       [](const test::TempFolder& f) {
                           f.writeFile("a.pak", "a");
                           typeText("zip");
                           pressKey(Qt::Key_Return);
                       },
                       {QMessageBox::Yes}},
        PromptPathCase{"RefusedChange",
                       [](const test::TempFolder&) {
                           typeText("exe");
                           pressKey(Qt::Key_Return);
                       },
                       {QMessageBox::Ok}},
        PromptPathCase{"RestoreThatRenames",
                       [](const test::TempFolder& f) {
                           f.writeFile("Corvan.exe.备份", test::executableBytes("zip\0"s));
                           f.writeFile("a.pak", "a");
                           commandOfTheWindow("从备份恢复Corvan.exe…").trigger();
                       },
                       {QMessageBox::Yes, QMessageBox::Yes}},
        PromptPathCase{"About",
                       [](const test::TempFolder&) { commandOfTheWindow("关于…").trigger(); },
                       {QMessageBox::Ok}}),
    [](const auto& info) { return info.param.name; });

// A refused character leaves the selected text in place, so the letters typed after it replace
// it, in the case they were typed.
class QtRefusedKey : public QtKeys, public testing::WithParamInterface<const char*> {};

TEST_P(QtRefusedKey, LeavesTheBoxAsItWas) {
    typeText(QString::fromUtf8(GetParam()));
    EXPECT_EQ(suffixBoxText(), "pak");
    typeText("Ab1");
    EXPECT_EQ(suffixBoxText(), "Ab1");
}

INSTANTIATE_TEST_SUITE_P(Characters, QtRefusedKey, testing::Values("中", ".", "\uFF41"));

// The keys that open the window's menu while the focus is in the suffix box, whose own editing
// menu the Menu key would open otherwise.
struct MenuKeys {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class QtMenuKey : public QtKeys, public testing::WithParamInterface<MenuKeys> {};

TEST_P(QtMenuKey, OpensTheWindowsMenuFromTheSuffixBox) {
    ASSERT_EQ(QApplication::focusWidget(), &box());
    // The menu's own loop runs this; pressing the modifier alone may run the loop before.
    QStringList commands;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                commands.append(action->text());
            }
            menu->close();
        }
    });
    closer.start(10);

    pressKey(GetParam().key, GetParam().modifiers);

    EXPECT_EQ(commands, (QStringList{"从备份恢复Corvan.exe…", "关于…"}));
}

INSTANTIATE_TEST_SUITE_P(Keys, QtMenuKey,
                         testing::Values(MenuKeys{"MenuKey", Qt::Key_Menu, Qt::NoModifier},
                                         MenuKeys{"ShiftF10", Qt::Key_F10, Qt::ShiftModifier}),
                         [](const auto& info) { return info.param.name; });

TEST_F(QtKeys, EscClosesTheWindow) {
    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(frame->isVisible());
}

// --- The hand-over to the tool on the folder ---------------------------------------------------

// Any user's process can take the channel's name: each end deals only with a process of its own
// user. The other end here is a bare socket in a child, of this user or, as root, of another.
enum class Peer { ThisUser, AnotherUser };

class QtHandOver : public testing::TestWithParam<Peer> {
  protected:
    void SetUp() override {
        if (GetParam() == Peer::AnotherUser && geteuid() != 0) {
            GTEST_SKIP() << "acting as two users takes root";
        }
    }

    // Runs `body` in a child of this row's user and, meanwhile, `here` in this process; gives how
    // the child ended, its status as waitpid() gives it. Events are handled while the child runs;
    // one still running after ten seconds is killed.
    int runPeer(const std::function<int()>& body, const std::function<void()>& here = {}) const {
        const pid_t peer =
            test::startChild(GetParam() == Peer::AnotherUser ? test::asOrdinaryUser(body) : body);
        if (here) {
            here();
        }
        int status = 0;
        QElapsedTimer waited;
        waited.start();
        while (peer > 0 && waitpid(peer, &status, WNOHANG) == 0) {
            if (waited.elapsed() > 10'000) {
                kill(peer, SIGKILL);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return status;
    }

    // A socket bound to or connected to the channel's address in Linux's abstract namespace.
    int channelSocket(int (*attach)(int, const sockaddr*, socklen_t)) const {
        const std::string address = "/corvan-suffix/" + name;
        sockaddr_un channel{};
        channel.sun_family = AF_UNIX;
        std::copy(address.begin(), address.end(), channel.sun_path + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto size =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
        return attach(fd, reinterpret_cast<const sockaddr*>(&channel), size) == 0 ? fd : -1;
    }

    const std::string name = "CorvanSuffix-handover-" + std::to_string(getpid());
};

// A second start trusts only a listener of its own user to have brought the tool to the front.
TEST_P(QtHandOver, TheCallerTrustsOnlyAToolOfItsOwnUser) {
    bool answered = false;
    // The listener answers one caller as the tool does, by closing the connection.
    const int status = runPeer(
        [&] {
            const int listener = channelSocket(::bind);
            if (listener < 0 || listen(listener, 1) != 0) {
                return 1;
            }
            close(accept(listener, nullptr, nullptr));
            return 0;
        },
        [&] { answered = callFirstInstance(name); });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(answered, GetParam() == Peer::ThisUser);
}

// The tool comes to the front only for a caller of its own user.
TEST_P(QtHandOver, TheToolComesToTheFrontOnlyForACallerOfItsOwnUser) {
    QWidget window;
    window.showMinimized();
    const InstanceChannel channel{name};

    // The caller waits until the tool closes the connection, which it does in either case.
    const int status = runPeer([&] {
        const int caller = channelSocket(::connect);
        char answer = 0;
        return caller >= 0 && read(caller, &answer, 1) == 0 ? 0 : 1;
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(window.isMinimized(), GetParam() == Peer::AnotherUser);
}

INSTANTIATE_TEST_SUITE_P(Peers, QtHandOver, testing::Values(Peer::ThisUser, Peer::AnotherUser),
                         [](const auto& info) {
                             return info.param == Peer::ThisUser ? "ThisUser" : "AnotherUser";
                         });

}  // namespace
}  // namespace corvan

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application{argc, argv};
    // As the program does; a missing translation shows in the button texts the tests expect.
    corvan::loadChineseQtTexts();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
