#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/qt/main_window_qt.hpp"

namespace corvan {
namespace {

QComboBox& suffixBoxOf() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = window->findChild<QComboBox*>()) {
            return *box;
        }
    }
    throw std::logic_error("no suffix box");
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
    QComboBox& box = suffixBoxOf();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "pak");
    EXPECT_EQ(box.itemText(1), "zip");
    EXPECT_EQ(window.suffixBoxText(), "");

    QTest::keyClicks(box.lineEdit(), "abcd");
    EXPECT_EQ(window.suffixBoxText(), "abc");

    box.setCurrentIndex(1);
    EXPECT_EQ(window.suffixBoxText(), "zip");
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
