// Thin helpers over Win32 and small owners for its handles. Only the Win32 layer uses them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text.h"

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

// ---- text ---------------------------------------------------------------------------------

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is shared with the portable core");

inline std::u16string_view AsU16(std::wstring_view text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}
inline std::wstring_view AsWide(std::u16string_view text) {
  return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

inline std::wstring Utf8ToWide(std::string_view utf8) {
  return std::wstring(AsWide(Utf8ToUtf16(utf8)));
}
inline std::string WideToUtf8(std::wstring_view wide) { return Utf16ToUtf8(AsU16(wide)); }

// Text in the system's ANSI code page, as older files and registry values hold it.
inline std::wstring AnsiToWide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The system's description of an error code, in UTF-8, without trailing blanks, line ends or
// full stops.
inline std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes,
                      nullptr, nullptr);
  return utf8;
}

// The full path of the running program file.
inline std::wstring ProgramPathW() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The same in the ANSI code page, as the Run value has always held it.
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

// The system's status-bar font, at the system DPI.
inline HFONT MakeStatusFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  return CreateFontIndirectW(&metrics.lfStatusFont);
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
