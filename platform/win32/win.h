// Thin helpers over Win32, grouped by what they touch. Only the Win32 layer uses them.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text.h"
#include "platform/win32/handles.h"

namespace velmora::win {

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

// The system's description of an error code, in UTF-8, without trailing blanks, line ends or
// full stops.
inline std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const UniqueLocal<wchar_t> owned(buffer);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return WideToUtf8(text);
}

// ---- windows ------------------------------------------------------------------------------

inline std::u16string HwndGetText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return std::u16string(AsU16(text));
}

inline void HwndSetText(HWND hwnd, std::u16string_view text) {
  SetWindowTextW(hwnd, std::wstring(AsWide(text)).c_str());
}

inline bool HwndIsOwnThread(HWND hwnd) {
  return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
}

// A press of any mouse button, the second press of a double click included.
inline bool IsButtonPress(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

inline RECT HwndClientRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// Moves a window to the centre of an area ((area - window) div 2, at least 0 from its edge).
inline void HwndCenterIn(HWND hwnd, int left, int top, int width, int height) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  const int x = left + (std::max)(0, static_cast<int>(width - (r.right - r.left)) / 2);
  const int y = top + (std::max)(0, static_cast<int>(height - (r.bottom - r.top)) / 2);
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- icons --------------------------------------------------------------------------------

// The size of an icon's picture; 0 x 0 when the system cannot tell.
inline SIZE IconSize(HICON icon) {
  SIZE size{0, 0};
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return size;
  // The two bitmaps are copies made for the caller.
  const UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
  BITMAP bitmap{};
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
    size = {bitmap.bmWidth, bitmap.bmHeight};
  } else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof bitmap, &bitmap)) {
    size = {bitmap.bmWidth, bitmap.bmHeight / 2};  // a monochrome icon: mask above picture
  }
  return size;
}

// ---- the program --------------------------------------------------------------------------

// The full path of the running program file.
inline std::wstring ProgramPath() {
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

inline std::wstring ProgramFolder() {
  std::wstring path = ProgramPath();
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// ---- the shell ----------------------------------------------------------------------------

// Opens a file or an address with the program the system has for it. 0, or the system's
// error code: the shell's own codes (32 and below) are translated.
inline DWORD ShellOpen(const std::wstring& target) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOW));
  if (result > 32) return 0;
  switch (result) {
    case 0:
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    default: return static_cast<DWORD>(result);  // file or path not found, access denied, ...
  }
}

// ---- DPI and fonts ------------------------------------------------------------------------

// The system DPI, read once: the DPI of the primary monitor when the session began.
inline int SystemDpi() {
  static const int dpi = [] {
    const WindowDc screen(nullptr);
    const int d = screen.Dc() ? GetDeviceCaps(screen.Dc(), LOGPIXELSY) : 96;
    return d > 0 ? d : 96;
  }();
  return dpi;
}

// The per-monitor functions of Windows 10 1607 and later, looked up once; null where the
// system lacks them (the program runs on Windows 7, where every window has the system DPI).
struct DpiFunctions {
  UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
  int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;
  BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, void*, UINT, UINT) = nullptr;
};

inline const DpiFunctions& Dpi() {
  static const DpiFunctions functions = [] {
    DpiFunctions f;
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      // Through the generic function type, which converts to any other without a warning.
      const auto find = [&](auto& function, const char* name) {
        using Function = std::remove_reference_t<decltype(function)>;
        function =
            reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
      };
      find(f.getDpiForWindow, "GetDpiForWindow");
      find(f.getSystemMetricsForDpi, "GetSystemMetricsForDpi");
      find(f.adjustWindowRectExForDpi, "AdjustWindowRectExForDpi");
      find(f.systemParametersInfoForDpi, "SystemParametersInfoForDpi");
    }
    return f;
  }();
  return functions;
}

// The DPI of the monitor a window is on, as the system tells the window; the system DPI where
// the system has no per-monitor DPI.
inline int WindowDpi(HWND hwnd) {
  const UINT dpi = hwnd && Dpi().getDpiForWindow ? Dpi().getDpiForWindow(hwnd) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

// A system metric at a DPI. Without the per-monitor function it is the metric at the system
// DPI, scaled.
inline int SystemMetricForDpi(int index, int dpi) {
  if (Dpi().getSystemMetricsForDpi)
    return Dpi().getSystemMetricsForDpi(index, static_cast<UINT>(dpi));
  return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

// The size of the system's small icons at a DPI: the window list's icons and the tray's.
inline int SmallIconSize(int dpi) { return SystemMetricForDpi(SM_CXSMICON, dpi); }

// The window rectangle around a client rectangle, with the frame of a window at that DPI.
inline void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
  if (!Dpi().adjustWindowRectExForDpi ||
      !Dpi().adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

// A length given at 96 DPI, at a DPI.
inline int Scale(int px96, int dpi) { return MulDiv(px96, dpi, 96); }
// A length given at 96 DPI, at the system DPI.
inline int Scale(int px96) { return Scale(px96, SystemDpi()); }

// A font of the given point size at a DPI (the caller owns it).
inline HFONT MakeFont(const wchar_t* face, int points, int weight, BYTE charset, int dpi) {
  return CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, face);
}

// The system's status-bar font at a DPI (the caller owns it).
inline HFONT MakeStatusFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (Dpi().systemParametersInfoForDpi &&
      Dpi().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                       static_cast<UINT>(dpi)))
    return CreateFontIndirectW(&metrics.lfStatusFont);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  metrics.lfStatusFont.lfHeight = MulDiv(metrics.lfStatusFont.lfHeight, dpi, SystemDpi());
  return CreateFontIndirectW(&metrics.lfStatusFont);
}

}  // namespace velmora::win
