// Base of the program's own windows. A Window owns its native window: the object is bound at
// WM_NCCREATE and every message is forwarded to the member HandleMessage; the native window is
// destroyed with the object, unless the system destroyed it first. A subclass has nothing to
// do for it: by the time the base destroys the native window the subclass is gone, so the
// object is unbound first and the window's last messages reach no member. A handler that throws
// ends up in the program's error box, and the message loop goes on.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/win32/handles.h"
#include "ui/error_box.h"

namespace velmora {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND Hwnd() const { return hwnd_.get(); }
  // True while hwnd is bound to its living Window object (a control's subclass asks whether
  // its window's object may still be called).
  static bool IsBound(HWND hwnd);

 protected:
  // Registers the class once; the class name is the window's native class name. False, with
  // the failure logged, when the system refuses it.
  static bool Register(const wchar_t* className, HICON icon, HBRUSH background);
  // False, with the failure logged, when the system refuses to make the window.
  bool CreateNative(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                    int x, int y, int width, int height, HWND owner);
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // For a window whose client area has a fixed size at 96 DPI and follows the DPI of its
  // monitor. The window's size around that client area, with its frame at the DPI.
  static SIZE WindowSizeAt(int dpi, SIZE client96, DWORD style, DWORD exStyle);
  // Resizes the window so that its client area has exactly the size of client96 at the DPI,
  // whatever frame the system gave it; the top-left corner stays.
  void FitClientArea(int dpi, SIZE client96);
  // Answers WM_GETDPISCALEDSIZE (so that the rectangle WM_DPICHANGED suggests fits the client
  // area at the new DPI) and takes that rectangle at WM_DPICHANGED, after relayout(new DPI)
  // has laid the window out at it. True when the message was one of the two.
  bool HandleDpiMessage(UINT message, WPARAM wParam, LPARAM lParam, SIZE client96,
                        const std::function<void(int)>& relayout, LRESULT& result);

 private:
  static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  win::UniqueWindow hwnd_;
};

}  // namespace velmora
