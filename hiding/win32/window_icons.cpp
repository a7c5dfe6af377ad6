#include "hiding/win32/window_icons.h"

#include <psapi.h>
#include <shellapi.h>

#include "platform/win32/desktop_win32.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {
HICON ToHicon(IconHandle icon) { return reinterpret_cast<HICON>(icon); }
IconHandle FromHicon(HICON icon) { return reinterpret_cast<IconHandle>(icon); }
}  // namespace

Win32WindowIcons::~Win32WindowIcons() {
  for (const auto& entry : shellIcons_)
    if (entry.second) ::DestroyIcon(entry.second);
}

std::string Win32WindowIcons::InstanceModuleFileName(WindowHandle window) {
  // A null instance names this program's own file, as the module look-up has it.
  const auto instance =
      reinterpret_cast<HMODULE>(GetWindowLongPtrA(ToHwnd(window), GWLP_HINSTANCE));
  char path[255] = {};
  const DWORD n = GetModuleFileNameA(instance, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

std::optional<std::string> Win32WindowIcons::ProcessMainModuleFileName(WindowHandle window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(ToHwnd(window), &processId);
  if (processId == 0) return std::nullopt;
  const auto known = processFiles_.find(processId);
  if (known != processFiles_.end()) return known->second;
  std::optional<std::string>& file = processFiles_[processId];
  win::UniqueHandle process(
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process) return file;
  char path[512] = {};
  const DWORD n = GetModuleFileNameExA(process.get(), nullptr, path, sizeof path);
  if (n > 0 && n < sizeof path) file = std::string(path, n);
  return file;
}

// A hung window is not asked at all, and the system stops waiting as soon as it sees that
// the window's thread hangs; any other window gets the short time-out.
IconHandle Win32WindowIcons::WindowSmallIcon(WindowHandle window) {
  HWND hwnd = ToHwnd(window);
  if (IsHungAppWindow(hwnd)) return 0;
  DWORD_PTR icon = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETICON, ICON_SMALL, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                           kWindowIconTimeoutMs, &icon))
    return 0;
  return static_cast<IconHandle>(icon);
}

IconHandle Win32WindowIcons::ShellSmallIcon(const std::string& path) {
  const auto known = shellIcons_.find(path);
  if (known != shellIcons_.end()) return FromHicon(known->second);
  SHFILEINFOA info{};
  if (!SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON))
    info.hIcon = nullptr;
  shellIcons_[path] = info.hIcon;
  return FromHicon(info.hIcon);
}

IconHandle Win32WindowIcons::CopyOfProgramImage(int index) {
  return FromHicon(ImageList_GetIcon(programImages_, index, ILD_NORMAL));
}

bool Win32WindowIcons::IsApplicationWindow(WindowHandle window) {
  return applicationWindow_ != nullptr && ToHwnd(window) == applicationWindow_;
}

void Win32WindowIcons::DestroyIcon(IconHandle icon) {
  for (const auto& entry : shellIcons_)
    if (entry.second == ToHicon(icon)) return;  // shared; destroyed with this object
  ::DestroyIcon(ToHicon(icon));
}

void Win32WindowIcons::ClearIcons() { ImageList_RemoveAll(rowIcons_); }

bool Win32WindowIcons::AppendIcon(IconHandle icon) {
  return ImageList_AddIcon(rowIcons_, ToHicon(icon)) >= 0;
}

}  // namespace velmora
