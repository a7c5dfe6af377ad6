// Base of the program's own windows: the object pointer is stored at WM_NCCREATE and every
// message is forwarded to the member HandleMessage. A handler that throws ends up in the
// program's error box, and the message loop goes on.
#pragma once

#include <windows.h>

#include <exception>

namespace velmora {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window() = default;

  HWND Hwnd() const { return hwnd_; }

 protected:
  // Registers the class once; the class name is the window's native class name.
  static void Register(const char* className, HICON icon, HBRUSH background);
  HWND CreateNative(const char* className, const char* title, DWORD style, DWORD exStyle,
                    int x, int y, int width, int height, HWND owner);
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;

 private:
  static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// Shows an exception's message in the program's standard error box.
void ShowErrorBox(const char* message);

// Runs fn; an exception becomes the standard error box. Returns false when fn threw.
template <class Fn>
bool RunHandler(Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox("Unknown error");
  }
  return false;
}

}  // namespace velmora
