#pragma once

#include <array>
#include <string_view>

#include "app/app_texts.hpp"

// The main window's controls, where they are and what they say, the same for every front end and
// for the yardstick windows of the start-up measurements; each front end makes them in its
// toolkit. Sizes are at 96 DPI.
namespace corvan {

struct WindowExtent {
    int width;
    int height;
};

// The Windows window's outer size, frame and caption included, and its client area inside that,
// which the other front ends give their windows.
inline constexpr WindowExtent WindowSize = {205, 68};
inline constexpr WindowExtent ClientSize = {197, 38};

// A control's place in the window's client area.
struct ControlPlace {
    int left;
    int top;
    int width;
    int height;
};

enum class ControlKind { ChangeButton, SuffixLabel, SuffixBox };

struct WindowControl {
    ControlKind kind;
    ControlPlace place;
    // What it shows when the window is made.
    std::string_view text;
};

// In creation order, which is also the stacking and tab order.
inline constexpr std::array<WindowControl, 3> WindowControls = {{
    {ControlKind::ChangeButton, {133, 6, 56, 24}, ChangeButtonText},
    {ControlKind::SuffixLabel, {13, 10, 56, 16}, SuffixLabelText},
    {ControlKind::SuffixBox, {71, 8, 56, 22}, ""},  // with its list closed
}};

// The suffix box's height with its list dropped down.
inline constexpr int SuffixBoxDroppedHeight = 160;

}  // namespace corvan
