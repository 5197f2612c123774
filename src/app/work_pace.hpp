#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "app/app_texts.hpp"

// How a window keeps up with long work, the same for every front end: from the first step on it
// takes no input, it handles its messages at least every MessageInterval, and once the work has
// taken longer than ProgressDelay it shows the progress in its caption.
namespace corvan {

inline constexpr std::chrono::milliseconds MessageInterval{50};
inline constexpr std::chrono::milliseconds ProgressDelay{500};

class WorkPace {
  public:
    // What the window does at one step of the work.
    struct Turn {
        bool first = false;  // the work begins: the window stops taking input
        bool handleMessages = false;
        std::optional<std::string> caption;
    };

    Turn step(std::size_t done, std::size_t total) {
        const Clock::time_point now = Clock::now();
        Turn turn;
        if (!start_) {
            start_ = lastMessages_ = now;
            turn.first = true;
        }
        if (now - lastMessages_ < MessageInterval) {
            return turn;
        }
        lastMessages_ = now;
        turn.handleMessages = true;
        if (now - *start_ >= ProgressDelay) {
            turn.caption = progressCaption(done, total);
        }
        return turn;
    }

    bool working() const { return start_.has_value(); }
    void finish() { start_.reset(); }

  private:
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> start_;
    Clock::time_point lastMessages_;
};

}  // namespace corvan
