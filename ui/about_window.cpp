#include "ui/about_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/contract.h"
#include "platform/win32/log.h"
#include "platform/win32/win.h"
#include "version.h"
#include "ui/picture.h"

namespace velmora {

namespace {

constexpr SIZE kClientSize{345, 219};  // at 96 DPI
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU;

// The fonts of the window and of its labels.
enum FontRole { kWindowFont, kLinkFont, kVersionFont, kNoticeFont };

struct ControlSpec {
  int id;
  const wchar_t* cls;
  int x, y, w, h;  // at 96 DPI
  DWORD style;
  FontRole font;
};

const ControlSpec kControls[] = {
    {kAboutBanner, kPictureClass, -102, 0, 447, 62, 0, kWindowFont},
    {kAboutLink, WC_STATICW, 120, 136, 110, 13, SS_LEFT | SS_NOTIFY, kLinkFont},
    {kAboutVersion, WC_STATICW, 104, 120, 144, 15, SS_LEFT, kVersionFont},
    {kAboutCopyright, WC_STATICW, 48, 160, 245, 14, SS_LEFT, kNoticeFont},
    {kAboutOkButton, WC_BUTTONW, 128, 184, 89, 25, BS_PUSHBUTTON | WS_TABSTOP, kWindowFont},
};

// A control's place and size at a DPI.
RECT ControlRect(const ControlSpec& c, int dpi) {
  const int x = win::Scale(c.x, dpi), y = win::Scale(c.y, dpi);
  return {x, y, x + win::Scale(c.w, dpi), y + win::Scale(c.h, dpi)};
}

std::wstring TextOf(int id) {
  switch (id) {
    case kAboutLink: return kWebAddress;
    case kAboutVersion:
      return win::Utf8ToWide("Version " VELMORA_VERSION " (" VELMORA_RELEASE_DATE ")");
    case kAboutCopyright: return kCopyright;
    case kAboutOkButton: return L"OK";
    default: return L"";
  }
}

}  // namespace

LRESULT CALLBACK AboutLinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR id, DWORD_PTR data) {
  auto* self = reinterpret_cast<AboutWindow*>(data);
  // Every press of any button opens the site, the second press of a double click too.
  if (win::IsButtonPress(message)) {
    self->OpenWebSite();
    return 0;
  }
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IDC_HAND));
      return TRUE;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, AboutLinkProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The link calls back into this object while it is destroyed.

bool AboutWindow::Create(HWND owner, HICON icon) {
  if (!Register(kAboutClass, icon, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1))) return false;
  // Made at the system DPI; the DPI the system then gives the window is the one it is laid
  // out at.
  const SIZE size = WindowSizeAt(win::SystemDpi(), kClientSize, kStyle, 0);
  if (!CreateNative(kAboutClass, L"  About", kStyle, 0, 0, 0, size.cx, size.cy, owner)) return false;
  dpi_ = win::WindowDpi(Hwnd());
  FitClientArea(dpi_, kClientSize);
  MakeFonts();
  SendMessageW(Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

  for (const ControlSpec& c : kControls) {
    const RECT r = ControlRect(c, dpi_);
    HWND control = CreateWindowExW(0, c.cls, TextOf(c.id).c_str(), WS_CHILD | WS_VISIBLE | c.style,
                                   r.left, r.top, r.right - r.left, r.bottom - r.top, Hwnd(),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (!control) win::LogFailure("creating a control of the About window");
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(c.font)), FALSE);
  }
  // The picture control starts 102 columns left of the window, so the banner shows from
  // its column 102 and its right edge meets the window's.
  Picture::Set(GetDlgItem(Hwnd(), kAboutBanner), LoadBanner(), dpi_);
  SetWindowSubclass(GetDlgItem(Hwnd(), kAboutLink), AboutLinkProc, kAboutLink,
                    reinterpret_cast<DWORD_PTR>(this));
  return true;
}

void AboutWindow::MakeFonts() {
  font_.reset(win::MakeFont(L"Arial", 8, FW_NORMAL, RUSSIAN_CHARSET, dpi_));
  linkFont_.reset(win::MakeFont(L"MS Sans Serif", 8, FW_BOLD, DEFAULT_CHARSET, dpi_));
  versionFont_.reset(win::MakeFont(L"Arial", 9, FW_BOLD, DEFAULT_CHARSET, dpi_));
  noticeFont_.reset(win::MakeFont(L"Arial", 8, FW_NORMAL, DEFAULT_CHARSET, dpi_));
}

HFONT AboutWindow::FontOf(int role) const {
  switch (role) {
    case kLinkFont: return linkFont_.get();
    case kVersionFont: return versionFont_.get();
    case kNoticeFont: return noticeFont_.get();
    default: return font_.get();
  }
}

// Laid out again from the same table at the new DPI, with fonts made for it; the fonts the
// controls hold now go only once they hold the new ones.
void AboutWindow::ApplyDpi(int dpi) {
  dpi_ = dpi;
  const win::UniqueFont oldFonts[] = {std::move(font_), std::move(linkFont_),
                                      std::move(versionFont_), std::move(noticeFont_)};
  MakeFonts();
  SendMessageW(Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  for (const ControlSpec& c : kControls) {
    HWND control = GetDlgItem(Hwnd(), c.id);
    if (!control) continue;
    const RECT r = ControlRect(c, dpi_);
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(c.font)), TRUE);
  }
  Picture::SetDpi(GetDlgItem(Hwnd(), kAboutBanner), dpi_);
  InvalidateRect(Hwnd(), nullptr, TRUE);
}

bool AboutWindow::PreTranslate(MSG& msg) {
  if (!Hwnd() || (msg.hwnd != Hwnd() && !IsChild(Hwnd(), msg.hwnd))) return false;
  // Enter presses OK, which always has the focus here (Space is the button's own key). The
  // window has no default or cancel button: Escape does nothing.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN &&
      GetFocus() == GetDlgItem(Hwnd(), kAboutOkButton)) {
    SendMessageW(GetDlgItem(Hwnd(), kAboutOkButton), BM_CLICK, 0, 0);
    return true;
  }
  return IsDialogMessageW(Hwnd(), &msg) != FALSE;
}

void AboutWindow::ShowAndRaise() {
  if (!shownOnce_) {
    shownOnce_ = true;
    // Centred on the whole virtual screen, across all monitors.
    win::HwndCenterIn(Hwnd(), GetSystemMetrics(SM_XVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_CYVIRTUALSCREEN));
  }
  ShowWindow(Hwnd(), SW_SHOW);
  SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(Hwnd());
}

void AboutWindow::OpenWebSite() {
  if (const DWORD error = win::ShellOpen(kWebSite))
    ShowErrorBox("Cannot open \"" + win::WideToUtf8(kWebSite) + "\". " +
                 win::SystemErrorText(error));
}

LRESULT AboutWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleDpiMessage(
          message, wParam, lParam, kClientSize, [this](int dpi) { ApplyDpi(dpi); }, result))
    return result;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kAboutOkButton && HIWORD(wParam) == BN_CLICKED) ShowWindow(Hwnd(), SW_HIDE);
      return 0;  // IDCANCEL (Escape) does nothing
    case WM_CTLCOLORSTATIC: {
      HWND control = reinterpret_cast<HWND>(lParam);
      HDC dc = reinterpret_cast<HDC>(wParam);
      switch (GetDlgCtrlID(control)) {
        case kAboutLink: SetTextColor(dc, RGB(46, 99, 209)); break;
        case kAboutVersion: SetTextColor(dc, RGB(77, 77, 77)); break;
        case kAboutCopyright: SetTextColor(dc, RGB(78, 78, 78)); break;
        default: break;
      }
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
      // OK is the only control that takes the focus, and holds it whenever the window is
      // active.
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(GetDlgItem(Hwnd(), kAboutOkButton));
      return 0;
    case WM_ACTIVATEAPP:
      // On top only while the program is the active application.
      if (IsWindowVisible(Hwnd()))
        SetWindowPos(Hwnd(), wParam ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    case WM_CLOSE:
      ShowWindow(Hwnd(), SW_HIDE);
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace velmora
