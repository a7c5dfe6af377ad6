#include "app/app_windows.h"

#include "platform/contract.h"
#include "platform/win32/win.h"

namespace velmora {

bool ApplicationWindow::Create(const wchar_t* title, HICON icon) {
  if (!Register(kApplicationClass, icon, nullptr)) return false;
  // Zero-size and never drawn: it exists for its taskbar button and window menu.
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  return CreateNative(kApplicationClass, title,
                      WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                      WS_EX_APPWINDOW, x, y, 0, 0, nullptr);
}

LRESULT ApplicationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Close on the taskbar button ends the program like Exit.
      program_.endProgram();
      return 0;
    case WM_SYSCOMMAND:
      // The button of a start minimized at the first start: restored, it opens the window
      // that a first start shows.
      if ((wParam & 0xFFF0) == SC_RESTORE && IsIconic(Hwnd())) {
        ShowWindow(Hwnd(), SW_RESTORE);
        program_.showOptions();
        return 0;
      }
      break;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

bool ControllerWindow::Create(HWND owner, HICON icon) {
  if (!Register(kControllerClass, icon, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1))) return false;
  return CreateNative(kControllerClass, kControllerTitle, WS_OVERLAPPEDWINDOW, 0, CW_USEDEFAULT,
                      CW_USEDEFAULT, win::Scale(200), win::Scale(120), owner);
}

namespace {
constexpr UINT kStartUpMessage = WM_APP + 1;
}  // namespace

void ControllerWindow::StartUpLater() { PostMessageW(Hwnd(), kStartUpMessage, 0, 0); }

bool ControllerWindow::Close() {
  if (closed_) return true;
  // The close query: a failed save abandons the close and the program stays resident.
  if (!RunHandler([this] { program_.saveSettings(); })) return false;
  closed_ = true;
  program_.shutDown();
  return true;
}

LRESULT ControllerWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kStartUpMessage:
      // Once, and not after a close that came first (a sent WM_CLOSE is handled before
      // anything posted).
      if (!started_ && !closed_) {
        started_ = true;
        program_.startUp();
      }
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    // Windows is known to lose low-level hooks across a lock and a sleep, without notice, and
    // so when the session comes back to the console or to a remote connection.
    case WM_WTSSESSION_CHANGE:
      if (wParam == WTS_SESSION_UNLOCK || wParam == WTS_CONSOLE_CONNECT ||
          wParam == WTS_REMOTE_CONNECT)
        program_.reinstallHook();
      return 0;
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMRESUMEAUTOMATIC) program_.reinstallHook();
      return TRUE;
    case WM_TIMER:
      if (wParam == kHookRetryTimer) {
        program_.reinstallHook();
        return 0;
      }
      if (wParam == kSessionRetryTimer) {
        if (program_.watchSession) program_.watchSession();
        return 0;
      }
      break;
    case WM_QUERYENDSESSION:
      // Logging off: the settings are saved; the close itself does not run.
      RunHandler([this] { program_.saveSettings(); });
      return TRUE;
    case WM_ENDSESSION:
      // The session ends, and with it this process, once this returns: the shutdown runs now,
      // so that the hidden windows come back and no mute is left behind (the audio work gets
      // a limited time; what it leaves stays in the record for the next start).
      if (wParam && !closed_) {
        closed_ = true;
        program_.shutDown();
      }
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace velmora
