#include "windowlist/win32/window_icons.h"

#include <shellapi.h>

#include <string_view>
#include <utility>

#include "platform/win32/desktop_win32.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {
HICON ToHicon(IconHandle icon) { return reinterpret_cast<HICON>(icon); }
IconHandle FromHicon(HICON icon) { return reinterpret_cast<IconHandle>(icon); }

// A program on a network share (a UNC path, or a drive letter the system maps to one).
// Telling a mapped drive asks the system's table of drives, not the network.
bool OnRemoteDrive(std::wstring_view path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return true;
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0)
    path.remove_prefix(4);
  else if (path.rfind(L"\\\\", 0) == 0)
    return true;
  if (path.size() >= 2 && path[1] == L':') {
    const wchar_t root[] = {path[0], L':', L'\\', 0};
    return GetDriveTypeW(root) == DRIVE_REMOTE;
  }
  return false;
}

// The shell's icon for a program file. For a file on a network share the shell would read
// the file, and the user-interface thread would wait out the share's time-out when it does
// not answer: there the icon of the file's type is taken, which needs no access.
BOOL ShellFileInfo(const std::wstring& file, SHFILEINFOW& info, UINT size) {
  UINT flags = SHGFI_ICON | size;
  DWORD attributes = 0;
  if (OnRemoteDrive(file)) {
    flags |= SHGFI_USEFILEATTRIBUTES;
    attributes = FILE_ATTRIBUTE_NORMAL;
  }
  return SHGetFileInfoW(file.c_str(), attributes, &info, sizeof info, flags) != 0;
}
}  // namespace

std::string Win32WindowIcons::InstanceModuleFileName(WindowHandle window) {
  // A null instance names this program's own file, as the module look-up has it.
  const auto instance =
      reinterpret_cast<HMODULE>(GetWindowLongPtrW(ToHwnd(window), GWLP_HINSTANCE));
  return win::WideToUtf8(ModulePath(instance));
}

// Named through the limited query right, which elevated processes grant too, and which
// names a 64-bit program to the 32-bit build; reading the process's module list would need
// both.
std::optional<std::string> Win32WindowIcons::ProcessMainModuleFileName(WindowHandle window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(ToHwnd(window), &processId);
  // A Store app's frame shows its app's icon, not the frame host's.
  if (const DWORD app = StoreAppProcessId(ToHwnd(window))) processId = app;
  if (processId == 0) return std::nullopt;
  const auto known = processFiles_.find(processId);
  if (known != processFiles_.end()) return known->second;
  std::optional<std::string>& file = processFiles_[processId];
  if (std::optional<std::wstring> path = ProcessImagePath(processId)) file = win::WideToUtf8(*path);
  return file;
}

// The small icon of the window's class, which the system makes from the class's large one
// when the class gave none; it belongs to the class.
IconHandle Win32WindowIcons::ClassSmallIcon(WindowHandle window) {
  return static_cast<IconHandle>(GetClassLongPtrW(ToHwnd(window), GCLP_HICONSM));
}

// A hung window is not asked at all, and the system stops waiting as soon as it sees that
// the window's thread hangs; any other window gets the short time-out.
IconHandle Win32WindowIcons::WindowSmallIcon(WindowHandle window) {
  HWND hwnd = ToHwnd(window);
  if (IsHungAppWindow(hwnd)) return 0;
  DWORD_PTR icon = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETICON, ICON_SMALL, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                           kWindowIconTimeoutMs, &icon))
    return 0;
  return static_cast<IconHandle>(icon);
}

namespace {
// Runs on this thread once the window has answered, while the thread takes its messages (or
// at once, inside the request, for a window of this thread). The answers window is this
// thread's too, so the answer reaches it directly, without a message queue.
void CALLBACK IconAnswered(HWND window, UINT, ULONG_PTR answers, LRESULT icon) {
  SendMessageW(reinterpret_cast<HWND>(answers), Win32WindowIcons::kIconAnswerMessage,
               reinterpret_cast<WPARAM>(window), static_cast<LPARAM>(icon));
}
}  // namespace

// Nothing waits for the answer, so a hung window costs nothing; it answers when it wakes.
void Win32WindowIcons::RequestWindowSmallIcon(WindowHandle window) {
  SendMessageCallbackW(ToHwnd(window), WM_GETICON, ICON_SMALL, 0, IconAnswered,
                       reinterpret_cast<ULONG_PTR>(answers_));
}

IconHandle Win32WindowIcons::WindowLargeIcon(WindowHandle window) {
  HWND hwnd = ToHwnd(window);
  if (IsHungAppWindow(hwnd)) return 0;
  DWORD_PTR icon = 0;
  if (SendMessageTimeoutW(hwnd, WM_GETICON, ICON_BIG, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                          kWindowIconTimeoutMs, &icon) &&
      icon != 0)
    return static_cast<IconHandle>(icon);
  return static_cast<IconHandle>(GetClassLongPtrW(hwnd, GCLP_HICON));
}

// An icon whose size cannot be read (another process's, under some systems) is not known to
// be smaller.
bool Win32WindowIcons::SmallerThanImages(IconHandle icon) {
  int width = 0, height = 0;
  if (!ImageList_GetIconSize(rowIcons_, &width, &height)) return false;
  const SIZE size = win::IconSize(ToHicon(icon));
  return size.cx > 0 && (size.cx < width || size.cy < height);
}

// The shell hands out its small icons at the system's small-icon size; where the list is drawn
// at a higher DPI than that, its large icon is scaled down instead.
IconHandle Win32WindowIcons::ShellSmallIcon(const std::string& path) {
  const auto known = shellIcons_.find(path);
  if (known != shellIcons_.end()) return FromHicon(known->second.get());
  const std::wstring file = win::Utf8ToWide(path);
  SHFILEINFOW info{};
  if (!ShellFileInfo(file, info, SHGFI_SMALLICON)) info.hIcon = nullptr;
  win::UniqueIcon icon(info.hIcon);
  if (icon && SmallerThanImages(FromHicon(icon.get()))) {
    SHFILEINFOW large{};
    if (ShellFileInfo(file, large, SHGFI_LARGEICON) && large.hIcon) icon.reset(large.hIcon);
  }
  return FromHicon(shellIcons_.emplace(path, std::move(icon)).first->second.get());
}

IconHandle Win32WindowIcons::CopyOfProgramImage(int index) {
  return FromHicon(ImageList_GetIcon(programImages_, index, ILD_NORMAL));
}

bool Win32WindowIcons::IsApplicationWindow(WindowHandle window) {
  return applicationWindow_ != nullptr && ToHwnd(window) == applicationWindow_;
}

void Win32WindowIcons::ReleaseIcon(IconHandle icon) {
  for (const auto& entry : shellIcons_)
    if (entry.second.get() == ToHicon(icon)) return;  // shared; destroyed with this object
  win::UniqueIcon made(ToHicon(icon));
}

int Win32WindowIcons::PutIcon(int image, IconHandle icon) {
  return ImageList_ReplaceIcon(rowIcons_, image, ToHicon(icon));
}

void Win32WindowIcons::SetImageCount(int count) {
  ImageList_SetImageCount(rowIcons_, static_cast<UINT>(count));
}

}  // namespace velmora
