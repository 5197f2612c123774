#pragma once

#include <QLocalServer>
#include <string>

// How a second start for a game folder brings the first tool on it to the front: a local socket
// in Linux's abstract namespace, named after the folder (InstanceLock::name), that the first tool
// listens on and the second one connects to.
namespace corvan {

// While it lives, each connection brings this program's window to the front: the prompt it
// shows, else the main window, restored when minimised. An empty name listens on nothing.
class InstanceChannel {
  public:
    explicit InstanceChannel(const std::string& instanceName);

  private:
    QLocalServer server_;
};

// Asks the tool that holds the folder to come to the front and waits until it has; waits a while
// for a tool that is still starting. False when none of this user answered.
bool callFirstInstance(const std::string& instanceName);

}  // namespace corvan
