// Base of the program's own windows. A Window owns its native window: the object is bound at
// WM_NCCREATE and every message is forwarded to the member HandleMessage; the native window is
// destroyed with the object, unless the system destroyed it first. A handler that throws
// ends up in the program's error box, and the message loop goes on.
#pragma once

#include <windows.h>

#include "platform/win32/handles.h"
#include "ui/error_box.h"

namespace velmora {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window() = default;

  HWND Hwnd() const { return hwnd_.get(); }

 protected:
  // Registers the class once; the class name is the window's native class name. False, with
  // the failure logged, when the system refuses it.
  static bool Register(const wchar_t* className, HICON icon, HBRUSH background);
  // False, with the failure logged, when the system refuses to make the window.
  bool CreateNative(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                    int x, int y, int width, int height, HWND owner);
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Destroys the native window now. A window whose controls call back into it destroys it
  // first thing in its destructor, while everything they reach still exists.
  void DestroyNative() { hwnd_.reset(); }

 private:
  static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  win::UniqueWindow hwnd_;
};

}  // namespace velmora
