#pragma once

// Child-window ids of the main window's controls, kept clear of IDOK and IDCANCEL, which the
// dialog keys send.
namespace corvan {

inline constexpr int IdChangeButton = 101;
inline constexpr int IdLabel = 102;
inline constexpr int IdSuffixBox = 103;

inline constexpr wchar_t MainWindowClass[] = L"CorvanSuffixWindow";

}  // namespace corvan
