#pragma once

#include <array>
#include <string_view>

// What the main window shows and where, the same for every front end.
namespace corvan {

inline constexpr std::string_view WindowTitle = "Corvanpak文件更改器";
inline constexpr std::string_view ChangeButtonText = "确定修改";
inline constexpr std::string_view SuffixLabelText = "改后后缀：";
inline constexpr std::array<std::string_view, 2> SuffixItems = {"pak", "zip"};
// The window's two further commands: the system menu's on Windows, the context menu's on Linux.
inline constexpr std::string_view RestoreCommandText = "从备份恢复Corvan.exe…";
inline constexpr std::string_view AboutCommandText = "关于…";
// Limits what the user types; text the program puts into the box is shown whole.
inline constexpr int SuffixTypingLimit = 3;

// A control's place in the window's client area at 96 DPI.
struct ControlPlace {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr ControlPlace ChangeButtonPlace = {133, 6, 56, 24};
inline constexpr ControlPlace SuffixLabelPlace = {13, 10, 56, 16};
inline constexpr ControlPlace SuffixBoxPlace = {71, 8, 56, 22};  // with its list closed

}  // namespace corvan
