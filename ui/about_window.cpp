#include "ui/about_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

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
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      // Every press of any button opens the site, the second press of a double click too.
      self->OpenWebSite();
      return 0;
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

AboutWindow::~AboutWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
  for (HFONT f : {font_, linkFont_, versionFont_, noticeFont_})
    if (f) DeleteObject(f);
}

void AboutWindow::Create(HWND owner, HICON icon) {
  Register("TForm3", icon, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  const DWORD style = WS_CAPTION | WS_SYSMENU;
  RECT r{0, 0, win::Scale(kClientWidth), win::Scale(kClientHeight)};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  CreateNative("TForm3", "  About", style, 0, 0, 0, r.right - r.left, r.bottom - r.top, owner);

  font_ = win::MakeFont("Arial", 8, FW_NORMAL, RUSSIAN_CHARSET);
  linkFont_ = win::MakeFont("MS Sans Serif", 8, FW_BOLD, DEFAULT_CHARSET);
  versionFont_ = win::MakeFont("Arial", 9, FW_BOLD, DEFAULT_CHARSET);
  noticeFont_ = win::MakeFont("Arial", 8, FW_NORMAL, DEFAULT_CHARSET);
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  struct Spec {
    int id;
    const char* cls;
    const char* text;
    int x, y, w, h;
    DWORD style;
    HFONT font;
  } specs[] = {
      {kAboutImage1, kPictureClass, "", -102, 0, 447, 62, 0, font_},
      {kAboutLabel2, WC_STATICA, kWebAddress, 120, 136, 110, 13, SS_LEFT | SS_NOTIFY, linkFont_},
      {kAboutLabel1, WC_STATICA, "Version " VELMORA_VERSION " (" VELMORA_RELEASE_DATE ")", 104, 120, 144, 15, SS_LEFT,
       versionFont_},
      {kAboutLabel3, WC_STATICA, kCopyright, 48, 160, 245, 14, SS_LEFT, noticeFont_},
      {kAboutButton1, WC_BUTTONA, "OK", 128, 184, 89, 25, BS_PUSHBUTTON | WS_TABSTOP, font_},
  };
  for (const Spec& s : specs) {
    HWND control = CreateWindowExA(0, s.cls, s.text, WS_CHILD | WS_VISIBLE | s.style,
                                   win::Scale(s.x), win::Scale(s.y), win::Scale(s.w),
                                   win::Scale(s.h), hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(s.id)),
                                   GetModuleHandleA(nullptr), nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
  }
  // The picture control starts 102 columns left of the window, so the banner shows from
  // its column 102 and its right edge meets the window's.
  Picture::Set(GetDlgItem(hwnd_, kAboutImage1), LoadBanner());
  SetWindowSubclass(GetDlgItem(hwnd_, kAboutLabel2), AboutLinkProc, kAboutLabel2,
                    reinterpret_cast<DWORD_PTR>(this));
}

bool AboutWindow::PreTranslate(MSG& msg) {
  if (!hwnd_ || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  // Enter presses OK, which always has the focus here (Space is the button's own key). The
  // window has no default or cancel button: Escape does nothing.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN &&
      GetFocus() == GetDlgItem(hwnd_, kAboutButton1)) {
    SendMessageA(GetDlgItem(hwnd_, kAboutButton1), BM_CLICK, 0, 0);
    return true;
  }
  return IsDialogMessageA(hwnd_, &msg) != FALSE;
}

void AboutWindow::ShowAndRaise() {
  if (!shownOnce_) {
    shownOnce_ = true;
    // Centred on the whole virtual screen, across all monitors.
    win::HwndCenterIn(hwnd_, GetSystemMetrics(SM_XVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_CYVIRTUALSCREEN));
  }
  ShowWindow(hwnd_, SW_SHOW);
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd_);
}

void AboutWindow::OpenWebSite() {
  ShellExecuteA(nullptr, nullptr, kWebSite, nullptr, nullptr, SW_SHOW);
}

LRESULT AboutWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kAboutButton1 && HIWORD(wParam) == BN_CLICKED) ShowWindow(hwnd_, SW_HIDE);
      return 0;  // IDCANCEL (Escape) does nothing
    case WM_CTLCOLORSTATIC: {
      HWND control = reinterpret_cast<HWND>(lParam);
      HDC dc = reinterpret_cast<HDC>(wParam);
      switch (GetDlgCtrlID(control)) {
        case kAboutLabel2: SetTextColor(dc, RGB(46, 99, 209)); break;
        case kAboutLabel1: SetTextColor(dc, RGB(77, 77, 77)); break;
        case kAboutLabel3: SetTextColor(dc, RGB(78, 78, 78)); break;
        default: break;
      }
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
      // OK is the only control that takes the focus, and holds it whenever the window is
      // active.
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(GetDlgItem(hwnd_, kAboutButton1));
      return 0;
    case WM_ACTIVATEAPP:
      // On top only while the program is the active application.
      if (IsWindowVisible(hwnd_))
        SetWindowPos(hwnd_, wParam ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    case WM_CLOSE:
      ShowWindow(hwnd_, SW_HIDE);
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace velmora
