// The desktop and code-page services over user32.
#pragma once

#include <windows.h>

#include "platform/desktop.h"

namespace velmora {

inline HWND ToHwnd(WindowHandle w) { return reinterpret_cast<HWND>(w); }
inline WindowHandle FromHwnd(HWND h) { return reinterpret_cast<WindowHandle>(h); }

class Win32Desktop : public Desktop {
 public:
  // The walk starts from this window's GW_HWNDFIRST (any top-level window will do).
  void SetAnchor(HWND anchor) { anchor_ = anchor; }

  WindowHandle FirstTopLevel() override;
  WindowHandle NextTopLevel(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;
  bool IsWindow(WindowHandle window) override;
  std::string WindowTitle(WindowHandle window) override;
  void HideWindow(WindowHandle window) override;
  void ShowWindowNoActivate(WindowHandle window) override;

 private:
  HWND anchor_ = nullptr;
};

class Win32AnsiText : public AnsiText {
 public:
  void UpperCase(std::string& text) override;
  bool IsLeadByte(unsigned char byte) override;
};

}  // namespace velmora
