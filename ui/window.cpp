#include "ui/window.h"

#include "platform/win32/log.h"
#include "platform/win32/win.h"

namespace velmora {

Window::~Window() {
  if (!hwnd_) return;
  // Unbound before the destruction: the messages it sends (to this window and to its
  // controls) find no object, and go to the system's default handling.
  SetWindowLongPtrW(hwnd_.get(), GWLP_USERDATA, 0);
  hwnd_.reset();
}

bool Window::IsBound(HWND hwnd) { return hwnd && GetWindowLongPtrW(hwnd, GWLP_USERDATA) != 0; }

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

// Not in the headers for Windows 7, which never sends it.
constexpr UINT kGetDpiScaledSize = 0x02E4;  // WM_GETDPISCALEDSIZE

SIZE Window::WindowSizeAt(int dpi, SIZE client96, DWORD style, DWORD exStyle) {
  RECT r{0, 0, win::Scale(client96.cx, dpi), win::Scale(client96.cy, dpi)};
  win::AdjustWindowRectForDpi(r, style, exStyle, dpi);
  return {r.right - r.left, r.bottom - r.top};
}

void Window::FitClientArea(int dpi, SIZE client96) {
  const RECT client = win::HwndClientRect(Hwnd());
  const int dx = win::Scale(client96.cx, dpi) - client.right;
  const int dy = win::Scale(client96.cy, dpi) - client.bottom;
  if (dx == 0 && dy == 0) return;
  RECT frame{};
  GetWindowRect(Hwnd(), &frame);
  SetWindowPos(Hwnd(), nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Window::HandleDpiMessage(UINT message, WPARAM wParam, LPARAM lParam, SIZE client96,
                              const std::function<void(int)>& relayout, LRESULT& result) {
  if (message == kGetDpiScaledSize) {
    auto* size = reinterpret_cast<SIZE*>(lParam);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(Hwnd(), GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(Hwnd(), GWL_EXSTYLE));
    *size = WindowSizeAt(LOWORD(wParam), client96, style, exStyle);
    result = TRUE;
    return true;
  }
  if (message == WM_DPICHANGED) {
    const int dpi = HIWORD(wParam);
    relayout(dpi);
    const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(Hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The suggested size fits the client area where the system asked WM_GETDPISCALEDSIZE
    // first; otherwise it is the old size scaled, which rounding or a frame of another
    // size can leave a few pixels off.
    FitClientArea(dpi, client96);
    result = 0;
    return true;
  }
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
