#include "ui/about_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/win32/log.h"
#include "platform/win32/win.h"
#include "version.h"
#include "ui/picture.h"

namespace velmora {

namespace {

constexpr int kClientWidth = 345;
constexpr int kClientHeight = 219;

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
AboutWindow::~AboutWindow() { DestroyNative(); }

bool AboutWindow::Create(HWND owner, HICON icon) {
  if (!Register(L"TForm3", icon, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1))) return false;
  const DWORD style = WS_CAPTION | WS_SYSMENU;
  RECT r{0, 0, win::Scale(kClientWidth), win::Scale(kClientHeight)};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  if (!CreateNative(L"TForm3", L"  About", style, 0, 0, 0, r.right - r.left, r.bottom - r.top,
                    owner))
    return false;

  font_.reset(win::MakeFont(L"Arial", 8, FW_NORMAL, RUSSIAN_CHARSET));
  linkFont_.reset(win::MakeFont(L"MS Sans Serif", 8, FW_BOLD, DEFAULT_CHARSET));
  versionFont_.reset(win::MakeFont(L"Arial", 9, FW_BOLD, DEFAULT_CHARSET));
  noticeFont_.reset(win::MakeFont(L"Arial", 8, FW_NORMAL, DEFAULT_CHARSET));
  SendMessageW(Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

  const std::wstring version =
      win::Utf8ToWide("Version " VELMORA_VERSION " (" VELMORA_RELEASE_DATE ")");
  struct Control {
    int id;
    const wchar_t* cls;
    const wchar_t* text;
    int x, y, w, h;
    DWORD style;
    HFONT font;
  } controls[] = {
      {kAboutBanner, kPictureClass, L"", -102, 0, 447, 62, 0, font_.get()},
      {kAboutLink, WC_STATICW, kWebAddress, 120, 136, 110, 13, SS_LEFT | SS_NOTIFY,
       linkFont_.get()},
      {kAboutVersion, WC_STATICW, version.c_str(), 104, 120, 144, 15, SS_LEFT, versionFont_.get()},
      {kAboutCopyright, WC_STATICW, kCopyright, 48, 160, 245, 14, SS_LEFT, noticeFont_.get()},
      {kAboutOkButton, WC_BUTTONW, L"OK", 128, 184, 89, 25, BS_PUSHBUTTON | WS_TABSTOP,
       font_.get()},
  };
  for (const Control& s : controls) {
    HWND control = CreateWindowExW(0, s.cls, s.text, WS_CHILD | WS_VISIBLE | s.style,
                                   win::Scale(s.x), win::Scale(s.y), win::Scale(s.w),
                                   win::Scale(s.h), Hwnd(),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(s.id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (!control) win::LogFailure("creating a control of the About window");
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
  }
  // The picture control starts 102 columns left of the window, so the banner shows from
  // its column 102 and its right edge meets the window's.
  Picture::Set(GetDlgItem(Hwnd(), kAboutBanner), LoadBanner());
  SetWindowSubclass(GetDlgItem(Hwnd(), kAboutLink), AboutLinkProc, kAboutLink,
                    reinterpret_cast<DWORD_PTR>(this));
  return true;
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
  ShellExecuteW(nullptr, nullptr, kWebSite, nullptr, nullptr, SW_SHOW);
}

LRESULT AboutWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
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
