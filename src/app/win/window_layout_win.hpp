#pragma once

#include <windows.h>

#include <array>
#include <string_view>

#include "app/app_texts.hpp"
#include "app/win/control_ids.hpp"
#include "app/window_layout.hpp"

// The main window's layout as Win32 makes it: the frame's style and each control's class, style
// and place, shared by the tool's window and the yardstick window of the start-up measurements.
namespace corvan {

inline constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // fixed, no min/max

struct ControlPlan {
    int id;
    const wchar_t* className;
    std::string_view text;
    DWORD style;
    ControlPlace place;  // a Win32 combo box's height includes its dropped list
};

// In creation order, which is also the stacking and tab order.
inline constexpr std::array<ControlPlan, 3> Controls = {{
    {IdChangeButton, L"BUTTON", ChangeButtonText,
     WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, ChangeButtonPlace},
    {IdLabel, L"STATIC", SuffixLabelText, SS_LEFTNOWORDWRAP, SuffixLabelPlace},
    {IdSuffixBox,
     L"COMBOBOX",
     "",
     WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
     {SuffixBoxPlace.left, SuffixBoxPlace.top, SuffixBoxPlace.width, SuffixBoxDroppedHeight}},
}};

}  // namespace corvan
