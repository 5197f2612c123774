#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>

#include "app/qt/main_window_qt.hpp"
#include "patcher/change_record.hpp"
#include "patcher/suffix_field.hpp"
#include "temp_folder.hpp"

namespace corvan {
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

class QtSuffixBox : public testing::TestWithParam<std::string> {
  protected:
    MainWindow window{GameFolder{}};
};

TEST_P(QtSuffixBox, GivesBackWhatWasSetWhateverItHolds) {
    window.setSuffixBoxText(GetParam());
    EXPECT_EQ(window.suffixBoxText(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, QtSuffixBox, testing::Values("", "pak", "abc", "\uFFFD\uFFFD"));

TEST(QtSuffixBoxTyping, StopsAtThreeCharactersAndPickingAnItemShowsIt) {
    MainWindow window{GameFolder{}};
    auto& box = childOfTheWindow<QComboBox>();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "pak");
    EXPECT_EQ(box.itemText(1), "zip");
    EXPECT_EQ(window.suffixBoxText(), "");

    QTest::keyClicks(box.lineEdit(), "abcd");
    EXPECT_EQ(window.suffixBoxText(), "abc");

    box.setCurrentIndex(1);
    EXPECT_EQ(window.suffixBoxText(), "zip");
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
        : buttons_(buttons) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answerOpenBox(); });
        timer_.start(10);
    }

    std::vector<SeenBox> seen;

  private:
    void answerOpenBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || buttons_.empty()) {
            return;
        }
        seen.push_back({box->icon(), box->text().toStdString()});
        EXPECT_EQ(box->windowTitle().toStdString(), PromptTitle);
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
        folder.writeFile("Corvan.exe.备份", "backup");
    }
    void addArchives(int count) {
        for (int i = 0; i < count; ++i) {
            folder.writeFile("archive" + std::to_string(i) + ".pak", std::to_string(i));
        }
    }
    void start() {
        window.emplace(GameFolder{folder.path(), "corvan-suffix"});
        ASSERT_TRUE(window->runCreatedEvent());
        window->show();
    }
    void clickChange(const std::string& suffix) {
        window->setSuffixBoxText(suffix);
        childOfTheWindow<QPushButton>().click();
    }

    test::TempFolder folder;
    std::optional<MainWindow> window;
};

TEST_F(QtWindowOnGame, ShowsTheStoredSuffixAndRenamesOnYes) {
    addArchives(3);
    start();
    EXPECT_EQ(window->suffixBoxText(), "pak");

    MessageBoxAnswerer answerer{QMessageBox::Yes};
    clickChange("zip");

    EXPECT_EQ(answerer.seen,
              (std::vector<SeenBox>{
                  {QMessageBox::Question,
                   "修改成功！文件后缀已修改为：zip\r\n是否把pak文件修改为zip格式？"}}));
    EXPECT_EQ(window->suffixBoxText(), "zip");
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
    EXPECT_EQ(window->suffixBoxText(), "pak");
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
    const std::string record = folder.pathOf(ChangeRecordName);
    ASSERT_EQ(writeChangeRecord(record, {*Suffix::of("pak"), *Suffix::of("zip")}), FileError::None);

    MessageBoxAnswerer answerer{QMessageBox::Yes};
    start();

    EXPECT_EQ(answerer.seen,
              (std::vector<SeenBox>{{QMessageBox::Question,
                                     "上次的后缀修改没有做完：Corvan.exe记着的后缀是zip，还有3个资"
                                     "源包的后缀是pak。\r\n是否现在把它们修改为zip格式？"}}));
    EXPECT_EQ(window->suffixBoxText(), "zip");
    EXPECT_EQ(folder.readFile("archive2.zip"), "2");
    EXPECT_FALSE(folder.exists(ChangeRecordName));
    EXPECT_TRUE(childOfTheWindow<QPushButton>().window()->isEnabled());
}

TEST(QtWindowStart, MissingGameGivesOneWarningAndNoWindow) {
    test::TempFolder empty;
    MainWindow window{GameFolder{empty.path(), "corvan-suffix"}};
    MessageBoxAnswerer answerer{QMessageBox::Ok};

    EXPECT_FALSE(window.runCreatedEvent());
    EXPECT_EQ(
        answerer.seen,
        (std::vector<SeenBox>{{QMessageBox::Warning, "请将此补丁与Corvan.exe文件放至同一目录！"}}));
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
    EXPECT_EQ(window->suffixBoxText(), "zip");
    for (int i = 0; i < 3000; i += 100) {
        EXPECT_EQ(folder.readFile("archive" + std::to_string(i) + ".zip"), std::to_string(i));
    }
    EXPECT_EQ(folder.entries().size(), 3002u);
}

}  // namespace
}  // namespace corvan

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application{argc, argv};
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
