#include <QApplication>

#include "app/qt/main_window_qt.hpp"
#include "platform/files.hpp"

int main(int argc, char** argv) {
    QApplication application{argc, argv};
    // The game folder is the one the program's own file lies in.
    corvan::MainWindow window{
        {corvan::runDirectory(), corvan::fileNameOf(corvan::ownExecutablePath())}};
    // The start-up check runs before anything is shown; a missing game ends the program here.
    if (!window.runCreatedEvent()) {
        return 0;
    }
    window.show();
    return QApplication::exec();
}
