#pragma once

// Where the main window shows what (its texts are in app_texts.hpp), the same for every front end
// and for the yardstick windows of the start-up measurements. Sizes are at 96 DPI.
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

inline constexpr ControlPlace ChangeButtonPlace = {133, 6, 56, 24};
inline constexpr ControlPlace SuffixLabelPlace = {13, 10, 56, 16};
inline constexpr ControlPlace SuffixBoxPlace = {71, 8, 56, 22};  // with its list closed
// The suffix box's height with its list dropped down.
inline constexpr int SuffixBoxDroppedHeight = 160;

}  // namespace corvan
