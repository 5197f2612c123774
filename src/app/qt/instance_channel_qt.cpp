#include "app/qt/instance_channel_qt.hpp"

#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

// The hand-over on Linux: the tool that holds the folder listens on the folder's channel and comes
// to the front for a caller of its own user; a second start calls it and waits for its answer.
namespace corvan {

namespace {

// A tool that has just taken the folder may not listen yet.
constexpr int ListenWaitMs = 5000;
constexpr int AnswerWaitMs = 5000;
constexpr int PollMs = 50;

// The channel is a socket in Linux's abstract namespace: it has no file, so it needs no runtime
// folder that both starts must agree on, and it goes with the program that listens on it, however
// that program ends. The leading '/' makes Qt take the name as it is, without the temporary
// folder's path in front.
QString channelName(const std::string& instanceName) {
    return "/corvan-suffix/" + QString::fromStdString(instanceName);
}

// Any user's process can take a name in that namespace, so each end only deals with a process
// of the same user.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                      &size) == 0 &&
           peer.uid == getuid();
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
    // just asked for this window, so it takes the focus now. The offscreen platform names itself
    // an X11 application, but without a connection.
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT,
                            static_cast<xcb_window_t>(front->winId()), XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
}

}  // namespace

InstanceChannel::InstanceChannel(const std::string& instanceName) {
    if (instanceName.empty()) {
        return;
    }
    // Only the holder of the folder's lock listens. When another user's process has the name,
    // this tool runs without the channel, and a second start says it cannot reach it.
    server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    server_.listen(channelName(instanceName));
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (QLocalSocket* caller = server_.nextPendingConnection()) {
            if (peerIsThisUser(*caller)) {
                bringWindowToFront();
            }
            // Closing tells the caller that the window is in front.
            caller->disconnectFromServer();
            caller->deleteLater();
        }
    });
}

bool callFirstInstance(const std::string& instanceName) {
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(channelName(instanceName));
        if (socket.waitForConnected(ListenWaitMs)) {
            break;
        }
        if (waited.elapsed() >= ListenWaitMs) {
            return false;
        }
        QThread::msleep(PollMs);
    }
    if (!peerIsThisUser(socket)) {
        return false;
    }
    return socket.state() == QLocalSocket::UnconnectedState ||
           socket.waitForDisconnected(AnswerWaitMs);
}

}  // namespace corvan
