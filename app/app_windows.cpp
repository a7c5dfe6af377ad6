#include "app/app_windows.h"

#include "app/app.h"

namespace velmora {

void ApplicationWindow::Create(const char* title, HICON icon) {
  Register("TApplication", icon, nullptr);
  // Zero-size and never drawn: it exists for its taskbar button and window menu.
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  CreateNative("TApplication", title,
               WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
               WS_EX_APPWINDOW, x, y, 0, 0, nullptr);
}

LRESULT ApplicationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Close on the taskbar button ends the program like Exit.
      App::Get().EndProgram();
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_RESTORE && startWhenRestored_) {
        startWhenRestored_ = false;
        ShowWindow(hwnd_, SW_RESTORE);
        App::Get().ShowController();
        return 0;
      }
      break;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

void ControllerWindow::Create(HWND owner, HICON icon) {
  Register("TForm2", icon, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  CreateNative("TForm2", "Form2", WS_OVERLAPPEDWINDOW, 0, CW_USEDEFAULT, CW_USEDEFAULT,
               win::Scale(200), win::Scale(120), owner);
}

bool ControllerWindow::Close() {
  if (closed_) return true;
  // The close query: a failed save abandons the close and the program stays resident.
  if (!RunHandler([] { App::Get().SaveSettingsOrThrow(); })) return false;
  closed_ = true;
  App::Get().ShutDown();
  return true;
}

LRESULT ControllerWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // The first activation runs the start-up sequence; the window then hides for good,
      // so it is never activated again.
      if (LOWORD(wParam) != WA_INACTIVE && !started_) {
        started_ = true;
        App::Get().StartUp();
      }
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_QUERYENDSESSION:
      // Logging off: the settings are saved; the close itself does not run.
      RunHandler([] { App::Get().SaveSettingsOrThrow(); });
      return TRUE;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace velmora
