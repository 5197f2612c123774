#include "app/qt/instance_channel_qt.hpp"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace corvan {

namespace {

// A tool that has just taken the folder may not listen yet.
constexpr int ListenWaitMs = 5000;
constexpr int AnswerWaitMs = 5000;
constexpr int PollMs = 50;

QString socketPath(const std::string& instanceName) {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + '/' +
           QString::fromStdString(instanceName);
}

bool isSocket(const QString& path) {
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

void bringWindowToFront() {
    QWidget* front = QApplication::activeModalWidget();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isMinimized()) {
            window->showNormal();
        }
        if (front == nullptr && window->isVisible()) {
            front = window;
        }
    }
    if (front == nullptr) {
        return;
    }
    front->raise();
    front->activateWindow();
    // Qt stamps its focus request on X with the time of the last event it saw, which is older than
    // any focus change since; without a window manager X ignores such a request. The player has
    // just asked for this window, so it takes the focus now.
    if (const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                            static_cast<xcb_window_t>(front->winId()), XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
    }
}

}  // namespace

InstanceChannel::InstanceChannel(const std::string& instanceName) {
    if (instanceName.empty()) {
        return;
    }
    const QString path = socketPath(instanceName);
    // Only the holder of the folder's lock listens, so a socket already there is what a tool
    // that ended without cleaning up left behind.
    if (!server_.listen(path) && server_.serverError() == QAbstractSocket::AddressInUseError &&
        isSocket(path)) {
        QLocalServer::removeServer(path);
        server_.listen(path);
    }
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (QLocalSocket* caller = server_.nextPendingConnection()) {
            bringWindowToFront();
            // Closing tells the caller that the window is in front.
            caller->disconnectFromServer();
            caller->deleteLater();
        }
    });
}

bool callFirstInstance(const std::string& instanceName) {
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(socketPath(instanceName));
        if (socket.waitForConnected(ListenWaitMs)) {
            break;
        }
        if (waited.elapsed() >= ListenWaitMs) {
            return false;
        }
        QThread::msleep(PollMs);
    }
    return socket.state() == QLocalSocket::UnconnectedState ||
           socket.waitForDisconnected(AnswerWaitMs);
}

}  // namespace corvan
