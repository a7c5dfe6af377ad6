#include "platform/win32/desktop_win32.h"

#include "platform/win32/win.h"

namespace velmora {

WindowHandle Win32Desktop::FirstTopLevel() {
  HWND start = anchor_ ? anchor_ : GetDesktopWindow();
  return FromHwnd(anchor_ ? GetWindow(start, GW_HWNDFIRST) : GetWindow(start, GW_CHILD));
}

WindowHandle Win32Desktop::NextTopLevel(WindowHandle window) {
  return FromHwnd(GetWindow(ToHwnd(window), GW_HWNDNEXT));
}

bool Win32Desktop::IsWindowVisible(WindowHandle window) {
  return ::IsWindowVisible(ToHwnd(window)) != FALSE;
}

bool Win32Desktop::IsWindow(WindowHandle window) { return ::IsWindow(ToHwnd(window)) != FALSE; }

std::string Win32Desktop::WindowTitle(WindowHandle window) {
  char buffer[kMaxTitle + 1];
  const int n = GetWindowTextA(ToHwnd(window), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Another program's window is hidden and shown asynchronously: a synchronous ShowWindow
// waits until that window's thread answers, so one hung program would freeze this one and,
// inside the keyboard hook, the whole keyboard. The request is queued for the window's
// thread, ahead of any input that reaches it later. Own windows are changed at once.
void Win32Desktop::HideWindow(WindowHandle window) {
  HWND hwnd = ToHwnd(window);
  if (win::HwndIsOwnThread(hwnd))
    ShowWindow(hwnd, SW_HIDE);
  else
    ShowWindowAsync(hwnd, SW_HIDE);
}

void Win32Desktop::ShowWindowNoActivate(WindowHandle window) {
  HWND hwnd = ToHwnd(window);
  if (win::HwndIsOwnThread(hwnd))
    ShowWindow(hwnd, SW_SHOWNA);
  else
    ShowWindowAsync(hwnd, SW_SHOWNA);
}

void Win32AnsiText::UpperCase(std::string& text) {
  if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
}

bool Win32AnsiText::IsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

}  // namespace velmora
