#include "ui/options_window.h"

#include <shellapi.h>
#include <windowsx.h>

#include "app/app.h"
#include "hiding/hide_list.h"
#include "platform/win32/win.h"
#include "resources/resource_ids.h"
#include "ui/about_window.h"
#include "ui/picture.h"

namespace velmora {

namespace {

struct ControlSpec {
  int id;
  int parent;  // 0: the window itself, else the id of a group box
  const char* className;
  const char* text;
  int x, y, width, height;  // at 96 DPI
  DWORD style;
  DWORD exStyle;
};

// Creation order is z-order, and so also the Tab order of the focusable controls.
const ControlSpec kControls[] = {
    {kImage1, 0, kPictureClass, "", 0, 0, 619, 62, 0, 0},
    {kGroupBox2, 0, WC_BUTTONA, "List of current windows", 8, 64, 257, 233, BS_GROUPBOX, 0},
    {kLabel8, kGroupBox2, WC_STATICA, "Double click  to select in Hide list", 48, 206, 156, 13,
     SS_LEFT, 0},
    {kGroupBox3, 0, WC_BUTTONA, "Hide list", 280, 64, 233, 233, BS_GROUPBOX, 0},
    {kLabel9, kGroupBox3, WC_STATICA, "Type any strings of title of windows \r\nyou want to hide",
     32, 199, 167, 26, SS_CENTER, 0},
    {kListBox1, 0, WC_LISTBOXA, "", 32, 80, 225, 174,
     LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL,
     WS_EX_CLIENTEDGE},
    {kMemo1, 0, WC_EDITA, "", 304, 80, 201, 175,
     ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL |
         WS_TABSTOP,
     WS_EX_CLIENTEDGE},
    {kButton2, 0, WC_BUTTONA, "Hide", 520, 88, 89, 25, BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP,
     0},
    {kGroupBox1, 0, WC_BUTTONA, "Hot keys", 11, 303, 254, 82, BS_GROUPBOX, 0},
    {kLabel4, kGroupBox1, WC_STATICA, "Hide / Unhide :", 24, 20, 73, 13, SS_LEFT, 0},
    {kLabel5, kGroupBox1, WC_STATICA, "Options :", 27, 52, 42, 13, SS_LEFT, 0},
    {kEdit1, kGroupBox1, WC_EDITA, "", 108, 17, 133, 21, ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP,
     WS_EX_CLIENTEDGE},
    {kEdit2, kGroupBox1, WC_EDITA, "", 108, 49, 133, 21, ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP,
     WS_EX_CLIENTEDGE},
    {kGroupBox4, 0, WC_BUTTONA, "Advanced", 280, 303, 233, 82, BS_GROUPBOX, 0},
    {kCheckBox1, kGroupBox4, WC_BUTTONA, "Hide Icon of Velmora", 16, 48, 185, 17,
     BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {kCheckBox2, kGroupBox4, WC_BUTTONA, "Autorun with Windows startup", 16, 24, 169, 17,
     BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {kButton5, 0, WC_BUTTONA, "About", 520, 359, 89, 25, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {kStatusBar1, 0, STATUSCLASSNAMEA, "", 0, 424, 617, 18,
     CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0},
    {kButton1, 0, WC_BUTTONA, "Help", 520, 391, 89, 25, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {kButton7, 0, WC_BUTTONA, "OK", 232, 392, 89, 25, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {kButton3, 0, WC_BUTTONA, "Save Hide list", 520, 120, 89, 25, BS_PUSHBUTTON | WS_TABSTOP, 0},
};

constexpr int kClientWidth = 617;
constexpr int kClientHeight = 442;
constexpr COLORREF kLabelColour = RGB(72, 72, 72);

}  // namespace

LRESULT CALLBACK OptionsControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR data) {
  auto* self = reinterpret_cast<OptionsWindow*>(data);
  bool handled = false;
  LRESULT result = 0;
  RunHandler([&] {
    result = self->ControlMessage(static_cast<int>(id), message, wParam, lParam, handled);
  });
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, OptionsControlProc, id);
  return handled ? result : DefSubclassProc(hwnd, message, wParam, lParam);
}

OptionsWindow::~OptionsWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (popupMenu1_) DestroyMenu(popupMenu1_);
  if (imageList1_) ImageList_Destroy(imageList1_);
  if (font_) DeleteObject(font_);
  if (memoFont_) DeleteObject(memoFont_);
  if (statusFont_) DeleteObject(statusFont_);
}

void OptionsWindow::Create(HWND owner, HICON icon) {
  Register(kOptionsClass, icon, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  // No WS_CLIPCHILDREN: group boxes are drawn transparently over the window's background.
  const DWORD style = WS_CAPTION | WS_SYSMENU;
  RECT r{0, 0, win::Scale(kClientWidth), win::Scale(kClientHeight)};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  // Any caption but the final title, so that a second start finds this instance only once
  // its start-up has set the title.
  CreateNative(kOptionsClass, "Velmora", style, 0, 0, 0, r.right - r.left, r.bottom - r.top,
               owner);
  taskbarCreatedMessage_ = RegisterWindowMessageA("TaskbarCreated");

  font_ = win::MakeFont("MS Sans Serif", 8, FW_NORMAL, DEFAULT_CHARSET);
  memoFont_ = win::MakeFont("MS Sans Serif", 8, FW_NORMAL, RUSSIAN_CHARSET);
  statusFont_ = win::MakeStatusFont();
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  imageList1_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0);
  for (int id : {kIdImageNormal, kIdImageHidden, kIdImageFallback}) {
    win::UniqueIcon image(static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, 0)));
    ImageList_AddIcon(imageList1_, image.get());
  }
  tray_.Attach(hwnd_, imageList1_);

  popupMenu1_ = CreatePopupMenu();
  AppendMenuA(popupMenu1_, MF_STRING, kHide1, "  Hide ");
  AppendMenuA(popupMenu1_, MF_STRING, kOptions1, " Options");
  AppendMenuA(popupMenu1_, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(popupMenu1_, MF_STRING, kExit1, "  Exit");
  SetMenuDefaultItem(popupMenu1_, kOptions1, FALSE);

  CreateControls();
}

void OptionsWindow::CreateControls() {
  const bool rightToLeft = GetSystemMetrics(SM_MIDEASTENABLED) != 0;
  for (const ControlSpec& c : kControls) {
    HWND parent = c.parent ? GetDlgItemOrNested(c.parent) : hwnd_;
    DWORD exStyle = c.exStyle;
    // The list's group box and its label read right to left where the system supports it.
    if (rightToLeft && (c.id == kGroupBox2 || c.id == kLabel8))
      exStyle |= WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR;
    HWND control = CreateWindowExA(
        exStyle, c.className, c.text, WS_CHILD | WS_VISIBLE | c.style, win::Scale(c.x),
        win::Scale(c.y), win::Scale(c.width), win::Scale(c.height), parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleA(nullptr), nullptr);
    // The status bar keeps the system's status-bar font; every other control takes the
    // window's (the editor its own character set).
    HFONT font = c.id == kMemo1 ? memoFont_ : c.id == kStatusBar1 ? statusFont_ : font_;
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A control created later lies above the earlier ones it overlaps.
    SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowSubclass(control, OptionsControlProc, static_cast<UINT_PTR>(c.id),
                      reinterpret_cast<DWORD_PTR>(this));
  }
  HWND memo = Control(kMemo1);
  SendMessageA(memo, EM_SETLIMITTEXT, 0, 0);  // as much text as the system allows

  HWND status = Control(kStatusBar1);
  int parts[] = {-1};
  SendMessageA(status, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
  SendMessageA(status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));

  if (HBITMAP banner = LoadBanner()) {
    Picture::Set(Control(kImage1), banner);
  }

  windowList_.Attach(hwnd_, Control(kListBox1), memo, font_);
}

HWND OptionsWindow::GetDlgItemOrNested(int id) const {
  if (HWND direct = GetDlgItem(hwnd_, id)) return direct;
  for (int box : {kGroupBox1, kGroupBox2, kGroupBox3, kGroupBox4}) {
    if (HWND nested = GetDlgItem(GetDlgItem(hwnd_, box), id)) return nested;
  }
  return nullptr;
}

// The Tab order is its own list, not the z-order (later controls lie above earlier ones).
// Tab and Shift+Tab move through it; Enter presses a push button that has the focus; no
// button is the default or the cancel button, so Escape and Enter elsewhere do nothing.
bool OptionsWindow::PreTranslate(MSG& msg) {
  if (!hwnd_ || msg.message != WM_KEYDOWN || !IsChild(hwnd_, msg.hwnd)) return false;
  static const int kTabOrder[] = {kMemo1,     kButton2, kEdit1,   kEdit2,   kCheckBox1,
                                  kCheckBox2, kButton5, kButton1, kButton7, kButton3};
  constexpr int kCount = sizeof kTabOrder / sizeof kTabOrder[0];
  if (msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
    const int focused = GetDlgCtrlID(GetFocus());
    int at = 0;
    while (at < kCount && kTabOrder[at] != focused) ++at;
    const int step = GetKeyState(VK_SHIFT) < 0 ? kCount - 1 : 1;
    for (int n = 0; n < kCount; ++n) {
      at = (at == kCount ? (step == 1 ? 0 : kCount - 1) : (at + step) % kCount);
      HWND next = Control(kTabOrder[at]);
      if (IsWindowVisible(next) && IsWindowEnabled(next)) {
        SendMessageA(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
        SetFocus(next);
        if (kTabOrder[at] == kEdit1 || kTabOrder[at] == kEdit2 || kTabOrder[at] == kMemo1)
          SendMessageA(next, EM_SETSEL, 0, -1);
        break;
      }
    }
    return true;
  }
  if (msg.wParam == VK_RETURN) {
    const int focused = GetDlgCtrlID(GetFocus());
    for (int id : {kButton1, kButton2, kButton3, kButton5, kButton7})
      if (focused == id) {
        SendMessageA(Control(id), BM_CLICK, 0, 0);
        return true;
      }
  }
  return false;
}

void OptionsWindow::ShowAndRaise() {
  ShowWindow(hwnd_, SW_SHOW);
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  BringWindowToTop(hwnd_);
}

std::string OptionsWindow::HideListText() const { return win::HwndGetText(Control(kMemo1)); }

void OptionsWindow::SetHideListText(const std::string& text) {
  win::HwndSetText(Control(kMemo1), text);
}

void OptionsWindow::HideListChanged() {
  App::Get().HideListChanged();
  windowList_.Repaint();
}

void OptionsWindow::SetHotKeyNames(const HotKeyDef& hide, const HotKeyDef& options) {
  win::HwndSetText(Control(kEdit1), HotKeyName(hide));
  win::HwndSetText(Control(kEdit2), HotKeyName(options));
}

void OptionsWindow::SetHideCaptions(bool hidden) {
  ModifyMenuA(popupMenu1_, kHide1, MF_BYCOMMAND | MF_STRING, kHide1,
              hidden ? "  UnHide" : "  Hide");
  win::HwndSetText(Control(kButton2), hidden ? "UnHide" : "Hide");
}

void OptionsWindow::SetTitle(const char* title) { SetWindowTextA(hwnd_, title); }

void OptionsWindow::SetStatusText(const char* text) {
  SendMessageA(Control(kStatusBar1), SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text));
}

// ---- settings view ---------------------------------------------------------------------

bool OptionsWindow::HideIconChecked() {
  return Button_GetCheck(Control(kCheckBox1)) == BST_CHECKED;
}

void OptionsWindow::SetHideIconChecked(bool checked) {
  if (HideIconChecked() == checked) return;
  Button_SetCheck(Control(kCheckBox1), checked ? BST_CHECKED : BST_UNCHECKED);
  CheckBox1Click();
}

bool OptionsWindow::AutorunChecked() {
  return Button_GetCheck(Control(kCheckBox2)) == BST_CHECKED;
}

void OptionsWindow::SetAutorunChecked(bool checked) {
  Button_SetCheck(Control(kCheckBox2), checked ? BST_CHECKED : BST_UNCHECKED);
}

void OptionsWindow::CheckBox1Click() {
  const bool checked = HideIconChecked();
  if (checked && !tray_.removed) {
    tray_.Remove();
    tray_.removed = true;
  } else if (!checked && tray_.removed) {
    tray_.Add();
    tray_.removed = false;
  }
}

// ---- messages ----------------------------------------------------------------------------

LRESULT OptionsWindow::ControlMessage(int id, UINT message, WPARAM wParam, LPARAM lParam,
                                      bool& handled) {
  if (id == kListBox1) {
    const LRESULT result = windowList_.ListMessage(message, wParam, lParam, handled);
    if (handled) return result;
  }
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      // Group boxes pass their children's notifications on to the window.
      if (id == kGroupBox1 || id == kGroupBox2 || id == kGroupBox3 || id == kGroupBox4) {
        handled = true;
        return SendMessageA(hwnd_, message, wParam, lParam);
      }
      break;
    case WM_SETTEXT:
      // Not every system reports a change of the editor's whole text (Wine's multi-line edit
      // control does not always send EN_CHANGE for it), so it is taken as one here, once the
      // control holds the new text.
      if (id == kMemo1) {
        handled = true;
        settingHideList_ = true;  // an EN_CHANGE sent meanwhile is this change
        const LRESULT result = DefSubclassProc(Control(kMemo1), message, wParam, lParam);
        settingHideList_ = false;
        HideListChanged();
        return result;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (id == kEdit1 || id == kEdit2) HotKeyFieldKeyDown(id, wParam, lParam);
      break;  // the key then takes its ordinary course in the read-only field
    case WM_MOUSEMOVE: {
      const char* text = nullptr;
      switch (id) {
        case kMemo1: text = "Type any strings of title of windows you want to hide"; break;
        case kButton2: text = "Click to hide / unhide selected windows"; break;
        case kButton3: text = "Click to save Hide List"; break;
        case kButton5: text = "Click to show 'About'"; break;
        case kButton7: text = "Click for close Options"; break;
        case kListBox1:
          if (windowList_.MouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            text = "Double click to select windows you want to hide";
          break;
        default: break;
      }
      if (text) SetStatusText(text);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      if (id == kListBox1) windowList_.MouseDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    default:
      break;
  }
  return 0;
}

void OptionsWindow::HotKeyFieldKeyDown(int id, WPARAM virtualKey, LPARAM keyData) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  auto def = CaptureHotKey(static_cast<std::uint16_t>(virtualKey), shift, ctrl,
                           static_cast<std::uint32_t>(keyData));
  if (!def) return;
  Settings& s = App::Get().CurrentSettings();
  (id == kEdit1 ? s.HideHotKey : s.OptionsHotKey) = *def;
  win::HwndSetText(Control(id), HotKeyName(*def));
}

void OptionsWindow::OnCommand(int id, int code, HWND control) {
  (void)control;
  App& app = App::Get();
  switch (id) {
    case kButton2:
      if (code == BN_CLICKED) app.ToggleHide();
      break;
    case kButton3:
      if (code == BN_CLICKED) app.SaveHideList();
      break;
    case kButton5:
      if (code == BN_CLICKED) app.About().ShowAndRaise();
      break;
    case kButton1:
      if (code == BN_CLICKED) Button1Click();
      break;
    case kButton7:
      if (code == BN_CLICKED) Button7Click();
      break;
    case kCheckBox1:
      if (code == BN_CLICKED) CheckBox1Click();
      break;
    case kMemo1:
      // Memo1Change: the list is prepared anew and the blue marks follow it.
      if (code == EN_CHANGE && !settingHideList_) HideListChanged();
      break;
    case kListBox1:
      if (code == LBN_DBLCLK) windowList_.DblClick();
      break;
    default:
      break;
  }
}

// Help opens the help file that lies beside the program file, not one found through the
// current folder: started from the Run key the current folder is the system folder, and a
// file of that name planted in whatever folder is current must not be opened.
void OptionsWindow::Button1Click() {
  std::string path = win::ProgramPath();
  const std::size_t slash = path.find_last_of("\\/");
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
         "Velmora Help.chm";
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  ShellExecuteA(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOW);
}

void OptionsWindow::Button7Click() {
  App::Get().SaveSettingsOrThrow();  // a failure leaves the window open
  SendMessageA(hwnd_, WM_CLOSE, 0, 0);
}

void OptionsWindow::TrayCallback(LPARAM mouseMessage) {
  switch (static_cast<UINT>(mouseMessage)) {
    case WM_LBUTTONUP:
      App::Get().ToggleHide();
      break;
    case WM_RBUTTONUP:
      OpenTrayMenu();
      break;
    default:
      break;
  }
}

void OptionsWindow::OpenTrayMenu() {
  POINT p{};
  GetCursorPos(&p);
  SetForegroundWindow(hwnd_);
  TrackPopupMenu(popupMenu1_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, p.x - 90, p.y, 0, hwnd_, nullptr);
  // Lets the menu close properly when the user clicks elsewhere.
  PostMessageA(hwnd_, WM_NULL, 0, 0);
}

LRESULT OptionsWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  App& app = App::Get();
  if (message == kTrayCallbackMessage) {
    TrayCallback(lParam);
    return 0;
  }
  if (taskbarCreatedMessage_ != 0 && message == taskbarCreatedMessage_) {
    // The notification area was re-created (the shell restarted): the icon must come back
    // with the picture of the current state, unless the user took it away.
    if (!HideIconChecked()) {
      tray_.Add();
      if (tray_.currentImage != 0) tray_.SetImage(tray_.currentImage);
    }
    return 0;
  }
  switch (message) {
    case kRecordProblemMessage:
      app.ShowRecordProblem();
      return 0;
    case kTrayImageMessage:
      if (!app.ShuttingDown()) tray_.SetImage(tray_.currentImage);
      return 0;
    case kShowOptionsWindowMessage:
      app.ShowOptionsWindow();
      return 0;
    case kRebuildWindowListMessage:
      if (!app.ShuttingDown() && windowList_.RebuildPending()) windowList_.Rebuild();
      return 0;
    case WM_COMMAND:
      if (lParam == 0 && HIWORD(wParam) == 0) {  // the tray menu
        switch (LOWORD(wParam)) {
          case kHide1: app.ToggleHide(); break;
          case kOptions1: app.ShowOptionsWindow(); break;
          case kExit1: app.EndProgram(); break;
          default: break;
        }
        return 0;
      }
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      // Labels, group boxes, check boxes and the read-only key fields on button face.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, id == kLabel8 || id == kLabel9 ? kLabelColour
                                                      : GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (item->CtlID == kListBox1) return windowList_.MeasureItem(*item);
      break;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID == kListBox1) {
        windowList_.DrawItem(*item);
        return TRUE;
      }
      break;
    }
    case WM_MOUSEMOVE: {
      // FormMouseMove: only the bare window area empties the status bar; over a group box
      // or a label (which let the mouse through) the last text stays.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (ChildWindowFromPointEx(hwnd_, p, CWP_ALL) == hwnd_) SetStatusText("");
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else {
        SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : Control(kMemo1));
      }
      return 0;
    case WM_ACTIVATEAPP:
      // ApplicationEvents1Activate: the program became the active application.
      if (wParam) windowList_.Rebuild();
      break;
    case WM_SHOWWINDOW:
      if (wParam) {
        // Centred on the primary screen at its first show, whatever shows it: the program
        // itself, or a second start from outside.
        if (!shownOnce_) {
          shownOnce_ = true;
          win::HwndCenterIn(hwnd_, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                            GetSystemMetrics(SM_CYSCREEN));
        }
        windowList_.Showing();
      }
      break;
    case WM_CLOSE:
      // FormCloseQuery: the taskbar button goes, then the window; it is never destroyed.
      ShowWindow(app.AppWindow(), SW_HIDE);
      ShowWindow(hwnd_, SW_HIDE);
      return 0;
    case WM_QUERYENDSESSION:
      // Logging off asks every window whether it may close: the close query hides this one
      // as a close does, and allows the end of the session.
      ShowWindow(app.AppWindow(), SW_HIDE);
      ShowWindow(hwnd_, SW_HIDE);
      return TRUE;
    case WM_CTLCOLORLISTBOX:
      // The window list is white under every colour scheme, below its last row too.
      if (reinterpret_cast<HWND>(lParam) == Control(kListBox1)) {
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
      break;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace velmora
