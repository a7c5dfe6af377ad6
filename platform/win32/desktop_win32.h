// The desktop and text services over user32 and the system's code pages.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

inline HWND ToHwnd(WindowHandle w) { return reinterpret_cast<HWND>(w); }
inline WindowHandle FromHwnd(HWND h) { return reinterpret_cast<WindowHandle>(h); }

// The full path of the process's program file, however long, asked with the limited query
// right: granted on elevated processes and other users' too, and answered for a 64-bit
// process to the 32-bit build. Nothing when the process cannot be opened or named.
std::optional<std::wstring> ProcessImagePath(std::uint32_t processId);
// The full path of a module of this process, however long; empty when the handle names none.
std::wstring ModulePath(HMODULE module);

class Win32Desktop : public Desktop {
 public:
  WindowHandle FirstTopLevel() override;
  WindowHandle NextTopLevel(WindowHandle window) override;
  bool IsWindowVisible(WindowHandle window) override;
  bool IsWindow(WindowHandle window) override;
  std::u16string WindowTitle(WindowHandle window) override;
  void HideWindow(WindowHandle window, std::uint32_t processId) override;
  void ShowWindowNoActivate(WindowHandle window, std::uint32_t processId) override;
  std::uint32_t WindowProcessId(WindowHandle window) override;
  std::optional<std::u16string> ProgramPath(std::uint32_t processId) override;

 private:
  std::vector<WindowHandle> snapshot_;  // the walk's windows, top of the z-order first
  std::size_t next_ = 0;                // the walk's next window in it
};

class Win32SystemText : public SystemText {
 public:
  void UpperCase(std::u16string& text) override;
  std::optional<std::string> ToAnsi(std::u16string_view text) override;
  std::u16string FromAnsi(std::string_view bytes) override;
};

}  // namespace velmora
