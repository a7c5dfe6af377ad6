#include "platform/win32/desktop_win32.h"

#include <algorithm>

#include "platform/win32/handles.h"
#include "platform/win32/win.h"

namespace velmora {

// The walk goes over a snapshot of the top-level windows, taken at once in z-order. A GetWindow
// walk follows the live order: a window that moves while the walk is under way (one that
// another thread is hiding or showing just then) can be skipped or met twice. One snapshot is
// also one request where each GetWindow step is one (under Wine, a round trip to its server).
static BOOL CALLBACK CollectTopLevel(HWND w, LPARAM windows) {
  reinterpret_cast<std::vector<WindowHandle>*>(windows)->push_back(FromHwnd(w));
  return TRUE;
}

WindowHandle Win32Desktop::FirstTopLevel() {
  snapshot_.clear();
  next_ = 0;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&snapshot_));
  return next_ < snapshot_.size() ? snapshot_[next_++] : 0;
}

// The window after this one in the snapshot, whatever its place is by now.
WindowHandle Win32Desktop::NextTopLevel(WindowHandle window) {
  if (next_ == 0 || next_ > snapshot_.size() || snapshot_[next_ - 1] != window) {
    const auto it = std::find(snapshot_.begin(), snapshot_.end(), window);
    if (it == snapshot_.end()) return 0;
    next_ = static_cast<std::size_t>(it - snapshot_.begin()) + 1;
  }
  return next_ < snapshot_.size() ? snapshot_[next_++] : 0;
}

// For a top-level window the same as IsWindowVisible, whose walk up the parents ends at once at
// the desktop; read from the style alone, it is one request where IsWindowVisible makes two
// (under Wine, each a round trip to its server).
bool Win32Desktop::IsWindowVisible(WindowHandle window) {
  return (GetWindowLongW(ToHwnd(window), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Win32Desktop::IsWindow(WindowHandle window) { return ::IsWindow(ToHwnd(window)) != FALSE; }

// The wide call reads every title as it is; a window of a program that answers only in its
// ANSI code page is converted by the system.
std::u16string Win32Desktop::WindowTitle(WindowHandle window) {
  wchar_t buffer[kMaxTitle + 1];
  const int n = GetWindowTextW(ToHwnd(window), buffer, kMaxTitle + 1);
  if (n <= 0) return {};
  return std::u16string(CutTitle(win::AsU16({buffer, static_cast<std::size_t>(n)})));
}

// Another program's window is hidden and shown asynchronously: a synchronous ShowWindow
// waits until that window's thread answers, so one hung program would freeze this one and,
// inside the keyboard hook, the whole keyboard. The request is queued for the window's
// thread, ahead of any input that reaches it later. Own windows are changed at once. A window
// known to be another process's is not asked for its thread: it cannot be this one.
static void ShowWithoutWaiting(HWND hwnd, std::uint32_t processId, int command) {
  const bool otherProcess = processId != 0 && processId != GetCurrentProcessId();
  if (!otherProcess && win::HwndIsOwnThread(hwnd))
    ShowWindow(hwnd, command);
  else
    ShowWindowAsync(hwnd, command);
}

void Win32Desktop::HideWindow(WindowHandle window, std::uint32_t processId) {
  ShowWithoutWaiting(ToHwnd(window), processId, SW_HIDE);
}

void Win32Desktop::ShowWindowNoActivate(WindowHandle window, std::uint32_t processId) {
  ShowWithoutWaiting(ToHwnd(window), processId, SW_SHOWNA);
}

std::uint32_t Win32Desktop::WindowProcessId(WindowHandle window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(ToHwnd(window), &processId);
  return processId;
}

std::optional<std::u16string> Win32Desktop::ProgramPath(std::uint32_t processId) {
  std::optional<std::wstring> path = ProcessImagePath(processId);
  if (!path) return std::nullopt;
  return std::u16string(win::AsU16(*path));
}

// The longest path the system knows, in UTF-16 units, with its terminating null.
static constexpr std::size_t kLongestPath = 32768;

std::optional<std::wstring> ProcessImagePath(std::uint32_t processId) {
  win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return std::nullopt;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
      path.resize(size);
      return path;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= kLongestPath)
      return std::nullopt;
    path.resize(std::min(path.size() * 4, kLongestPath));
  }
}

std::wstring ModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= kLongestPath) return {};
    path.resize(std::min(path.size() * 4, kLongestPath));
  }
}

void Win32SystemText::UpperCase(std::u16string& text) {
  if (!text.empty())
    CharUpperBuffW(reinterpret_cast<wchar_t*>(text.data()), static_cast<DWORD>(text.size()));
}

// A character fits the code page when it converts without a stand-in and reads back as
// itself. Where the code page is UTF-8 every character fits, and the system refuses the
// stand-in check.
std::optional<std::string> Win32SystemText::ToAnsi(std::u16string_view text) {
  if (text.empty()) return std::string();
  const std::wstring_view wide = win::AsWide(text);
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(CP_ACP, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, used);
  if (n <= 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(), n,
                      nullptr, used);
  if (usedDefault || FromAnsi(bytes) != text) return std::nullopt;
  return bytes;
}

std::u16string Win32SystemText::FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return std::u16string(win::AsU16(wide));
}

}  // namespace velmora
