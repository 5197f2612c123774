#include <QApplication>

#include "app/qt/main_window_qt.hpp"

int main(int argc, char** argv) {
    QApplication application{argc, argv};
    corvan::MainWindow window;
    // The start-up check runs before anything is shown; a missing game ends the program here.
    if (!window.runCreatedEvent()) {
        return 0;
    }
    window.show();
    return QApplication::exec();
}
