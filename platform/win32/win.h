// Thin helpers over Win32 and small owners for its handles. Only the Win32 layer uses them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

namespace velmora::win {

// ---- owners -------------------------------------------------------------------------------

struct IconDeleter {
  void operator()(HICON h) const {
    if (h) DestroyIcon(h);
  }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

struct GdiDeleter {
  void operator()(void* h) const {
    if (h) DeleteObject(static_cast<HGDIOBJ>(h));
  }
};
template <class T>
using UniqueGdi = std::unique_ptr<std::remove_pointer_t<T>, GdiDeleter>;

struct HandleDeleter {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleDeleter>;

inline UniqueHandle MakeHandle(HANDLE h) {
  return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// ---- windows ------------------------------------------------------------------------------

inline std::string HwndGetText(HWND hwnd) {
  const int length = GetWindowTextLengthA(hwnd);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

inline void HwndSetText(HWND hwnd, const std::string& text) { SetWindowTextA(hwnd, text.c_str()); }

inline bool HwndIsVisible(HWND hwnd) { return IsWindowVisible(hwnd) != FALSE; }

inline bool HwndIsOwnThread(HWND hwnd) {
  return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
}

inline RECT HwndClientRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// The system's description of an error code, without trailing blanks, line ends or full stops.
inline std::string SystemErrorText(DWORD code) {
  char* buffer = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n && buffer ? std::string(buffer, n) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    if (c <= ' ' || c == '.')
      text.pop_back();
    else
      break;
  }
  return text;
}

// The full path of the running program file.
inline std::string ProgramPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// ---- DPI ----------------------------------------------------------------------------------

// The system DPI, read once. The program declares itself DPI aware and scales every
// position, size and font from it itself, so nothing is stretched as a bitmap.
inline int SystemDpi() {
  static const int dpi = [] {
    HDC dc = GetDC(nullptr);
    const int d = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return d > 0 ? d : 96;
  }();
  return dpi;
}

// A length given at 96 DPI, at the system DPI.
inline int Scale(int px96) { return MulDiv(px96, SystemDpi(), 96); }

// A font of the given point size at the system DPI.
inline HFONT MakeFont(const char* face, int points, int weight, BYTE charset) {
  return CreateFontA(-MulDiv(points, SystemDpi(), 72), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                     charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, face);
}

// Moves a window to the centre of an area ((area - window) div 2, at least 0 from its edge).
inline void HwndCenterIn(HWND hwnd, int left, int top, int width, int height) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  const int x = left + (std::max)(0, static_cast<int>(width - (r.right - r.left)) / 2);
  const int y = top + (std::max)(0, static_cast<int>(height - (r.bottom - r.top)) / 2);
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace velmora::win
