#pragma once

// Child-window ids of the main window's controls, kept clear of IDOK and IDCANCEL, which the
// dialog keys send.
namespace corvan {

inline constexpr int IdChangeButton = 101;
inline constexpr int IdLabel = 102;
inline constexpr int IdSuffixBox = 103;

// The commands added to the system menu: below 0xF000, where the system's own begin, and with
// the four low bits clear, which WM_SYSCOMMAND uses for itself.
inline constexpr int IdRestoreCommand = 0x0110;
inline constexpr int IdAboutCommand = 0x0120;

inline constexpr wchar_t MainWindowClass[] = L"CorvanSuffixWindow";

}  // namespace corvan
