#pragma once

#include <string>
#include <string_view>

#include "temp_folder.hpp"

namespace corvan::test {

// Under Wine: a native process that maps a file into its memory, as a native game, or the game of
// another Wine prefix, maps its executable, and holds nothing else of it. It maps from the
// constructor until release() or until the object goes.
class UnixMapping {
  public:
    // Runs `command` in `folder` under a POSIX shell, in the background: a command line that
    // ends in `perl "$MAP" FILE`, which maps FILE. "$SCRATCH" is an empty folder of the
    // mapping's own, for mount points, say.
    UnixMapping(const TempFolder& folder, std::string_view command);
    ~UnixMapping();
    UnixMapping(const UnixMapping&) = delete;
    UnixMapping& operator=(const UnixMapping&) = delete;

    // False when the file could not be mapped; why() says why.
    bool mapping() const { return mapping_; }
    const std::string& why() const { return why_; }
    // Ends the process and waits for it.
    void release();

  private:
    TempFolder workspace_{"mapping"};
    bool mapping_ = false;
    bool running_ = false;
    std::string why_;
};

}  // namespace corvan::test
