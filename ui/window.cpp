#include "ui/window.h"

#include "platform/win32/log.h"

namespace velmora {

bool Window::Register(const wchar_t* className, HICON icon, HBRUSH background) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &wc)) return true;
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &Window::StaticProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = className;
  if (RegisterClassExW(&wc)) return true;
  win::LogFailure("RegisterClassEx");
  return false;
}

bool Window::CreateNative(const wchar_t* className, const wchar_t* title, DWORD style,
                          DWORD exStyle, int x, int y, int width, int height, HWND owner) {
  // The handle is taken over at WM_NCCREATE, so that the first messages already reach
  // HandleMessage with it.
  if (CreateWindowExW(exStyle, className, title, style, x, y, width, height, owner, nullptr,
                      GetModuleHandleW(nullptr), this))
    return true;
  win::LogFailure("CreateWindowEx");
  return false;
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(Hwnd(), message, wParam, lParam);
}

LRESULT CALLBACK Window::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_.reset(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  // Exceptions must not cross the system's callback frames.
  if (!RunHandler([&] { result = self->HandleMessage(message, wParam, lParam); })) result = 0;
  if (message == WM_NCDESTROY) {
    // Destroyed by the system (with its owner, say): nothing is left to destroy.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    (void)self->hwnd_.release();
  }
  return result;
}

}  // namespace velmora
