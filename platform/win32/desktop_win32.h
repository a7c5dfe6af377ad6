// The desktop and text services over user32 and the system's code pages.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <objbase.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/win32/handles.h"

namespace velmora {

// IVirtualDesktopManager (Windows 10 and later). The system's header declares it only for a
// build that requires Windows 10; this program also runs where the class is not registered.
struct VirtualDesktopManager : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE IsWindowOnCurrentVirtualDesktop(HWND window, BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWindowDesktopId(HWND window, GUID* desktop) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveWindowToDesktop(HWND window, REFGUID desktop) = 0;
};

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
  bool HideWindow(WindowHandle window, std::uint32_t processId) override;
  void ShowWindowNoActivate(WindowHandle window, std::uint32_t processId) override;
  std::uint32_t WindowProcessId(WindowHandle window) override;
  std::optional<std::u16string> ProgramPath(std::uint32_t processId) override;
  WindowHandle WindowOwner(WindowHandle window) override;
  Cloaking WindowCloaking(WindowHandle window, DesktopId* desktop) override;
  bool MoveToDesktop(WindowHandle window, const DesktopId& desktop) override;
  std::optional<std::uint32_t> FrameAppProcessId(WindowHandle window) override;

 private:
  // The virtual desktops' manager, made when first needed on the thread that uses this
  // object (a COM apartment); null where the system has none.
  VirtualDesktopManager* DesktopManager();

  std::vector<WindowHandle> snapshot_;  // the walk's windows, top of the z-order first
  std::size_t next_ = 0;                // the walk's next window in it
  win::ComPtr<VirtualDesktopManager> desktopManager_;
  bool desktopManagerAsked_ = false;
};

// Whether the window is a Store app's frame (class ApplicationFrameWindow).
bool IsStoreAppFrame(HWND window);
// The id of the process of the Store app whose frame this is; 0 for any other window, or when
// the app cannot be found.
DWORD StoreAppProcessId(HWND frame);

class Win32SystemText : public SystemText {
 public:
  void UpperCase(std::u16string& text) override;
  std::optional<std::string> ToAnsi(std::u16string_view text) override;
  std::u16string FromAnsi(std::string_view bytes) override;
  std::u16string AnsiByteCharacters() override;
};

}  // namespace velmora
