#include "ui/options_window.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/win32/log.h"
#include "platform/win32/timing.h"
#include "platform/win32/win.h"
#include "resources/resource_ids.h"
#include "ui/picture.h"

namespace velmora {

namespace {

// Posted to the window itself: show an error noted while other work ran.
constexpr UINT kErrorMessage = WM_APP + 4;
// Posted to the window itself: the next piece of the hide list for the editor.
constexpr UINT kFillMessage = WM_APP + 9;
constexpr UINT_PTR kHideSettleTimer = 1;
constexpr UINT_PTR kHideListEditTimer = 2;
// An editor text of up to this many UTF-16 units is prepared at every change: reading it back
// and preparing it takes well under a keystroke's time. A longer one is taken once typing
// pauses for kHideListEditPauseMs (a list of tens of MB takes a second or more), or at once
// when something needs the list in force.
constexpr LRESULT kHideListEditAtOnce = 1 << 16;
constexpr UINT kHideListEditPauseMs = 300;

struct ControlSpec {
  int id;
  int parent;  // 0: the window itself, else the id of a group box
  const wchar_t* className;
  const wchar_t* text;
  int x, y, width, height;  // at 96 DPI
  DWORD style;
  DWORD exStyle;
};

// Creation order is z-order: a later control lies above an earlier one.
const ControlSpec kControls[] = {
    {kBanner, 0, kPictureClass, L"", 0, 0, 619, 62, 0, 0},
    {kWindowListGroup, 0, WC_BUTTONW, L"List of current windows", 8, 64, 257, 233, BS_GROUPBOX,
     0},
    {kWindowListHint, kWindowListGroup, WC_STATICW, L"Double click  to select in Hide list", 48,
     206, 156, 13, SS_LEFT, 0},
    {kHideListGroup, 0, WC_BUTTONW, L"Hide list", 280, 64, 233, 233, BS_GROUPBOX, 0},
    {kHideListHint, kHideListGroup, WC_STATICW,
     L"Type any strings of title of windows \r\nyou want to hide", 32, 199, 167, 26, SS_CENTER, 0},
    {kWindowList, 0, WC_LISTBOXW, L"", 32, 80, 225, 174,
     LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL,
     WS_EX_CLIENTEDGE},
    {kHideListEdit, 0, WC_EDITW, L"", 304, 80, 201, 175,
     ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_HSCROLL |
         WS_TABSTOP,
     WS_EX_CLIENTEDGE},
    {kHideButton, 0, WC_BUTTONW, L"Hide", 520, 88, 89, 25,
     BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP, 0},
    {kHotKeysGroup, 0, WC_BUTTONW, L"Hot keys", 11, 303, 254, 82, BS_GROUPBOX, 0},
    {kHideKeyLabel, kHotKeysGroup, WC_STATICW, L"Hide / Unhide :", 24, 20, 73, 13, SS_LEFT, 0},
    {kOptionsKeyLabel, kHotKeysGroup, WC_STATICW, L"Options :", 27, 52, 42, 13, SS_LEFT, 0},
    {kHideKeyField, kHotKeysGroup, WC_EDITW, L"", 108, 17, 133, 21,
     ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
    {kOptionsKeyField, kHotKeysGroup, WC_EDITW, L"", 108, 49, 133, 21,
     ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
    {kAdvancedGroup, 0, WC_BUTTONW, L"Advanced", 280, 303, 233, 82, BS_GROUPBOX, 0},
    {kHideIconCheck, kAdvancedGroup, WC_BUTTONW, L"Hide Icon of Velmora", 16, 48, 185, 17,
     BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {kAutorunCheck, kAdvancedGroup, WC_BUTTONW, L"Autorun with Windows startup", 16, 24, 169, 17,
     BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {kAboutButton, 0, WC_BUTTONW, L"About", 520, 359, 89, 25, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {kStatusBar, 0, STATUSCLASSNAMEW, L"", 0, 424, 617, 18,
     CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0},
    {kHelpButton, 0, WC_BUTTONW, L"Help", 520, 391, 89, 25, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {kOkButton, 0, WC_BUTTONW, L"OK", 232, 392, 89, 25, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {kSaveButton, 0, WC_BUTTONW, L"Save Hide list", 520, 120, 89, 25, BS_PUSHBUTTON | WS_TABSTOP,
     0},
};

// The Tab order is its own list, not the z-order (later controls lie above earlier ones).
constexpr int kTabOrder[] = {kHideListEdit, kHideButton,   kHideKeyField, kOptionsKeyField,
                             kHideIconCheck, kAutorunCheck, kAboutButton,  kHelpButton,
                             kOkButton,      kSaveButton};
constexpr int kGroups[] = {kHotKeysGroup, kWindowListGroup, kHideListGroup, kAdvancedGroup};

constexpr SIZE kClientSize{617, 442};  // at 96 DPI
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU;
constexpr COLORREF kHintColour = RGB(72, 72, 72);

bool IsGroup(int id) { return std::find(std::begin(kGroups), std::end(kGroups), id) != std::end(kGroups); }

// A control's place and size at a DPI, relative to its parent's client area.
RECT ControlRect(const ControlSpec& c, int dpi) {
  const int x = win::Scale(c.x, dpi), y = win::Scale(c.y, dpi);
  return {x, y, x + win::Scale(c.width, dpi), y + win::Scale(c.height, dpi)};
}

}  // namespace

LRESULT CALLBACK OptionsControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR data) {
  auto* self = reinterpret_cast<OptionsWindow*>(data);
  // Once the window is being destroyed with its object, the controls' last messages find no
  // object to call.
  if (!Window::IsBound(GetAncestor(hwnd, GA_ROOT))) {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, OptionsControlProc, id);
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  bool handled = false;
  LRESULT result = 0;
  RunHandler([&] {
    result = self->ControlMessage(static_cast<int>(id), message, wParam, lParam, handled);
  });
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, OptionsControlProc, id);
  return handled ? result : DefSubclassProc(hwnd, message, wParam, lParam);
}

OptionsWindow::OptionsWindow(OptionsActions& actions, Settings& settings, const HideEngine& engine,
                             Desktop& desktop, const HideList& hideList, Tray& tray,
                             WindowListView::IconSourceFactory icons)
    : actions_(actions),
      settings_(settings),
      tray_(tray),
      windowList_(engine, desktop, hideList, std::move(icons)) {}

bool OptionsWindow::Create(HWND owner, HICON icon) {
  if (!Register(kOptionsClass, icon, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1))) return false;
  // No WS_CLIPCHILDREN: group boxes are drawn transparently over the window's background.
  // Made on the primary monitor, at the system DPI; the DPI the system then gives the window
  // is the one it is laid out at.
  const SIZE size = WindowSizeAt(win::SystemDpi(), kClientSize, kStyle, 0);
  // Any caption but the final title, so that a second start finds this instance only once
  // its start-up has set the title.
  if (!CreateNative(kOptionsClass, L"Velmora", kStyle, 0, 0, 0, size.cx, size.cy, owner))
    return false;
  dpi_ = win::WindowDpi(Hwnd());
  FitClientArea(dpi_, kClientSize);

  MakeFonts();
  SendMessageW(Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  // The tray icon's messages come to this window, and its pictures are drawn in the list.
  tray_.Create(Hwnd(), dpi_);
  CreateControls();
  return true;
}

void OptionsWindow::MakeFonts() {
  font_.reset(win::MakeFont(L"MS Sans Serif", 8, FW_NORMAL, DEFAULT_CHARSET, dpi_));
  editorFont_.reset(win::MakeFont(L"MS Sans Serif", 8, FW_NORMAL, RUSSIAN_CHARSET, dpi_));
  statusFont_.reset(win::MakeStatusFont(dpi_));
}

void OptionsWindow::CreateControls() {
  const bool rightToLeft = GetSystemMetrics(SM_MIDEASTENABLED) != 0;
  for (const ControlSpec& c : kControls) {
    HWND parent = c.parent ? Control(c.parent) : Hwnd();
    DWORD exStyle = c.exStyle;
    // The list's group box and its label read right to left where the system supports it.
    if (rightToLeft && (c.id == kWindowListGroup || c.id == kWindowListHint))
      exStyle |= WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR;
    const RECT r = ControlRect(c, dpi_);
    HWND control = CreateWindowExW(exStyle, c.className, c.text, WS_CHILD | WS_VISIBLE | c.style,
                                   r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (!control) {
      win::LogFailure("creating a control of the options window");
      continue;
    }
    // The status bar keeps the system's status-bar font; every other control takes the
    // window's (the editor its own character set).
    HFONT font = c.id == kHideListEdit ? editorFont_.get()
                 : c.id == kStatusBar  ? statusFont_.get()
                                       : font_.get();
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A control created later lies above the earlier ones it overlaps.
    SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowSubclass(control, OptionsControlProc, static_cast<UINT_PTR>(c.id),
                      reinterpret_cast<DWORD_PTR>(this));
  }
  HWND editor = Control(kHideListEdit);
  SendMessageW(editor, EM_SETLIMITTEXT, 0, 0);  // as much text as the system allows

  HWND status = Control(kStatusBar);
  int parts[] = {-1};
  SendMessageW(status, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
  SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L""));

  if (HBITMAP banner = LoadBanner()) Picture::Set(Control(kBanner), banner, dpi_);

  windowList_.Attach(Hwnd(), Control(kWindowList), editor, font_.get(), dpi_);
}

// The window has moved to a monitor of another DPI (or that monitor's DPI changed): every
// control goes to its place in the table at the new DPI, with fonts made for it, as if the
// window had been made there. The fonts the controls hold now go only once they hold the new
// ones.
void OptionsWindow::ApplyDpi(int dpi) {
  dpi_ = dpi;
  const win::UniqueFont oldFont = std::move(font_), oldEditorFont = std::move(editorFont_),
                        oldStatusFont = std::move(statusFont_);
  MakeFonts();
  SendMessageW(Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  for (const ControlSpec& c : kControls) {
    HWND control = Control(c.id);
    if (!control) continue;
    const RECT r = ControlRect(c, dpi_);
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    HFONT font = c.id == kHideListEdit ? editorFont_.get()
                 : c.id == kStatusBar  ? statusFont_.get()
                                       : font_.get();
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  Picture::SetDpi(Control(kBanner), dpi_);
  tray_.SetDpi(dpi_);
  windowList_.SetDpi(dpi_, font_.get());
  InvalidateRect(Hwnd(), nullptr, TRUE);
}

HWND OptionsWindow::Control(int id) const {
  if (HWND direct = GetDlgItem(Hwnd(), id)) return direct;
  for (int group : kGroups) {
    if (HWND nested = GetDlgItem(GetDlgItem(Hwnd(), group), id)) return nested;
  }
  return nullptr;
}

// Tab and Shift+Tab move through the Tab order; Enter presses a push button that has the
// focus; no button is the default or the cancel button, so Escape and Enter elsewhere do
// nothing.
bool OptionsWindow::PreTranslate(MSG& msg) {
  if (!Hwnd() || msg.message != WM_KEYDOWN || !IsChild(Hwnd(), msg.hwnd)) return false;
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
        SendMessageW(Hwnd(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
        SetFocus(next);
        const int id = kTabOrder[at];
        if (id == kHideKeyField || id == kOptionsKeyField || id == kHideListEdit)
          SendMessageW(next, EM_SETSEL, 0, -1);
        break;
      }
    }
    return true;
  }
  if (msg.wParam == VK_RETURN) {
    const int focused = GetDlgCtrlID(GetFocus());
    for (int id : {kHelpButton, kHideButton, kSaveButton, kAboutButton, kOkButton})
      if (focused == id) {
        SendMessageW(Control(id), BM_CLICK, 0, 0);
        return true;
      }
  }
  return false;
}

void OptionsWindow::Show() {
  ShowWindow(GetWindow(Hwnd(), GW_OWNER), SW_SHOWNA);
  ShowAndRaise();
  ShowWindow(Hwnd(), SW_SHOWNORMAL);
}

void OptionsWindow::ShowAndRaise() {
  ShowWindow(Hwnd(), SW_SHOW);
  SetWindowPos(Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  BringWindowToTop(Hwnd());
}

void OptionsWindow::ShowErrorLater(std::string message) {
  pendingErrors_.push_back(std::move(message));
  if (!errorPosted_) errorPosted_ = PostMessageW(Hwnd(), kErrorMessage, 0, 0) != FALSE;
}

void OptionsWindow::ShowPendingErrors() {
  errorPosted_ = false;
  // One box at a time: a message that comes while a box is open (its loop runs our messages)
  // waits for the loop below.
  if (showingError_) return;
  showingError_ = true;
  while (!pendingErrors_.empty()) {
    const std::string text = std::move(pendingErrors_.front());
    pendingErrors_.pop_front();
    ShowErrorBox(text);
  }
  showingError_ = false;
}

std::u16string OptionsWindow::HideListText() const {
  if (filling_) return fillText_;
  return win::HwndGetText(Control(kHideListEdit));
}

void OptionsWindow::FillHideList(std::u16string text) {
  HWND editor = Control(kHideListEdit);
  FinishHideListFill();
  VELMORA_MARK("hidelist-fill-start-at");
  fillText_ = std::move(text);
  fillAt_ = 0;
  filling_ = true;
  SetHideListText(u"");
  SendMessageW(editor, EM_SETREADONLY, TRUE, 0);
  SendMessageW(editor, WM_SETREDRAW, FALSE, 0);
  if (!PostMessageW(Hwnd(), kFillMessage, 0, 0)) FinishHideListFill();
}

void OptionsWindow::FinishHideListFill() {
  while (FillHideListPiece()) {
  }
}

bool OptionsWindow::FillHideListPiece() {
  if (!filling_) return false;
  HWND editor = Control(kHideListEdit);
  // One piece, the whole text: Wine's editor lays out a long text given at once at about a
  // second per megabyte, while each EM_REPLACESEL into a long text costs it far more.
  SetHideListText(fillText_);
  const std::size_t end = fillText_.size();
  fillAt_ = end;
  if (fillAt_ < fillText_.size()) return true;
  VELMORA_MARK("hidelist-fill-end-at");
  filling_ = false;
  std::u16string().swap(fillText_);
  fillAt_ = 0;
  SendMessageW(editor, EM_SETREADONLY, FALSE, 0);
  SendMessageW(editor, EM_SETSEL, 0, 0);
  SendMessageW(editor, EM_SCROLLCARET, 0, 0);
  SendMessageW(editor, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(editor, nullptr, TRUE);
  return false;
}

void OptionsWindow::SetHideListText(std::u16string_view text) {
  win::HwndSetText(Control(kHideListEdit), text);
}

// The editor's text changed: the list is prepared anew, so that a hide never parses it, and the
// blue marks follow it.
void OptionsWindow::HideListChanged() {
  // The pieces of a fill are no edits: the list in force is the whole text already.
  if (filling_) return;
  const LRESULT length = SendMessageW(Control(kHideListEdit), WM_GETTEXTLENGTH, 0, 0);
  if (length > kHideListEditAtOnce &&
      SetTimer(Hwnd(), kHideListEditTimer, kHideListEditPauseMs, nullptr)) {
    editPending_ = true;  // each change starts the pause again
    return;
  }
  TakeHideListEdit();
}

void OptionsWindow::TakeHideListEdit() {
  if (editPending_) KillTimer(Hwnd(), kHideListEditTimer);
  editPending_ = false;
  actions_.HideListEdited(HideListText());
  windowList_.Repaint();
}

void OptionsWindow::FlushHideListEdit() {
  if (editPending_) TakeHideListEdit();
}

void OptionsWindow::ShowSettings() {
  SetChecked(kHideIconCheck, settings_.hideIcon);
  SetChecked(kAutorunCheck, settings_.autorun);
  win::HwndSetText(Control(kHideKeyField), Utf8ToUtf16(HotKeyName(settings_.hideHotKey)));
  win::HwndSetText(Control(kOptionsKeyField), Utf8ToUtf16(HotKeyName(settings_.optionsHotKey)));
}

void OptionsWindow::SetHiddenState(bool hidden) {
  win::HwndSetText(Control(kHideButton), hidden ? u"UnHide" : u"Hide");
  tray_.SetHiddenState(hidden);
}

void OptionsWindow::SetTitle(const wchar_t* title) { SetWindowTextW(Hwnd(), title); }

void OptionsWindow::SetStatusText(const wchar_t* text) {
  reportShown_ = false;
  SendMessageW(Control(kStatusBar), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
}

std::u16string OptionsWindow::StatusText() const {
  HWND status = Control(kStatusBar);
  const int length = LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0));
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return std::u16string(win::AsU16(text));
}

void OptionsWindow::CheckHideLater() {
  // A timer, not a wait: the hidden windows' programs answer in their own time, and this
  // thread must go on pumping meanwhile. A new hide restarts it.
  SetTimer(Hwnd(), kHideSettleTimer, kHideSettleMs, nullptr);
}

void OptionsWindow::ShowReport(const std::u16string& line) {
  SetStatusText(std::wstring(win::AsWide(line)).c_str());
  reportShown_ = true;
  GetCursorPos(&reportPointer_);
}

bool OptionsWindow::ReportHolds() {
  if (!reportShown_) return false;
  // Windows also sends a pointer move when the windows under a still pointer change (the hide
  // itself does that): only a move of the pointer counts.
  POINT p{};
  GetCursorPos(&p);
  if (p.x == reportPointer_.x && p.y == reportPointer_.y) return true;
  SetStatusText(L"");
  return false;
}

bool OptionsWindow::Checked(int id) const { return Button_GetCheck(Control(id)) == BST_CHECKED; }

void OptionsWindow::SetChecked(int id, bool checked) {
  Button_SetCheck(Control(id), checked ? BST_CHECKED : BST_UNCHECKED);
}

// ---- messages ----------------------------------------------------------------------------

LRESULT OptionsWindow::ControlMessage(int id, UINT message, WPARAM wParam, LPARAM lParam,
                                      bool& handled) {
  if (id == kWindowList) {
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
      if (IsGroup(id)) {
        handled = true;
        return SendMessageW(Hwnd(), message, wParam, lParam);
      }
      break;
    case WM_SETTEXT:
      // Not every system reports a change of the editor's whole text (Wine's multi-line edit
      // control does not always send EN_CHANGE for it), so it is taken as one here, once the
      // control holds the new text.
      if (id == kHideListEdit) {
        handled = true;
        settingHideList_ = true;  // an EN_CHANGE sent meanwhile is this change
        const LRESULT result = DefSubclassProc(Control(id), message, wParam, lParam);
        settingHideList_ = false;
        HideListChanged();
        return result;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (id == kHideKeyField || id == kOptionsKeyField) HotKeyFieldKeyDown(id, wParam, lParam);
      break;  // the key then takes its ordinary course in the read-only field
    case WM_MOUSEMOVE: {
      if (ReportHolds()) break;
      const wchar_t* text = nullptr;
      switch (id) {
        case kHideListEdit: text = L"Type any strings of title of windows you want to hide"; break;
        case kHideButton: text = L"Click to hide / unhide selected windows"; break;
        case kSaveButton: text = L"Click to save Hide List"; break;
        case kAboutButton: text = L"Click to show 'About'"; break;
        case kOkButton: text = L"Click for close Options"; break;
        case kWindowList:
          if (windowList_.MouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            text = L"Double click to select windows you want to hide";
          break;
        default: break;
      }
      if (text) SetStatusText(text);
      break;
    }
    default:
      if (id == kWindowList && win::IsButtonPress(message))
        windowList_.MouseDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                              GetKeyState(VK_CONTROL) < 0);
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
  (id == kHideKeyField ? settings_.hideHotKey : settings_.optionsHotKey) = *def;
  actions_.HotKeysChanged();
  win::HwndSetText(Control(id), Utf8ToUtf16(HotKeyName(*def)));
}

void OptionsWindow::OnCommand(int id, int code) {
  if (id == kHideListEdit) {
    if (code == EN_CHANGE && !settingHideList_) HideListChanged();
    return;
  }
  if (id == kWindowList) {
    if (code == LBN_DBLCLK) {
      // The title goes behind the whole list, never into the middle of a fill.
      FinishHideListFill();
      windowList_.DoubleClick();
    }
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case kHideButton:
      actions_.ToggleHide();
      break;
    case kSaveButton:
      actions_.SaveHideList();
      break;
    case kAboutButton:
      actions_.ShowAbout();
      break;
    case kHelpButton:
      OpenHelp();
      break;
    case kOkButton:
      OnOk();
      break;
    // The check boxes' states are the settings: they take effect at once, and the next save
    // writes them.
    case kHideIconCheck:
      settings_.hideIcon = Checked(kHideIconCheck);
      actions_.HideIconChanged();
      break;
    case kAutorunCheck:
      settings_.autorun = Checked(kAutorunCheck);
      break;
    default:
      break;
  }
}

// Help opens the help file that lies beside the program file, not one found through the
// current folder: started from the Run key the current folder is the system folder, and a
// file of that name planted in whatever folder is current must not be opened. Without it the
// user is told where it was looked for.
void OptionsWindow::OpenHelp() {
  const std::wstring path = win::ProgramFolder() + L"\\Velmora Help.chm";
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    ShowErrorBox("Cannot find \"" + win::WideToUtf8(path) + "\".");
    return;
  }
  if (const DWORD error = win::ShellOpen(path))
    ShowErrorBox("Cannot open \"" + win::WideToUtf8(path) + "\". " + win::SystemErrorText(error));
}

void OptionsWindow::OnOk() {
  actions_.SaveSettings();  // a failure leaves the window open
  SendMessageW(Hwnd(), WM_CLOSE, 0, 0);
}

LRESULT OptionsWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (tray_.HandleMessage(message, wParam, lParam)) return 0;
  LRESULT result = 0;
  if (HandleDpiMessage(
          message, wParam, lParam, kClientSize, [this](int dpi) { ApplyDpi(dpi); }, result))
    return result;
  switch (message) {
    case kErrorMessage:
      ShowPendingErrors();
      return 0;
    case kFillMessage:
      if (FillHideListPiece() && !PostMessageW(Hwnd(), kFillMessage, 0, 0)) FinishHideListFill();
      return 0;
    case WM_COPYDATA:
      return actions_.CopyDataReceived(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WindowListView::kRebuildMessage:
      if (!actions_.ShuttingDown()) windowList_.RebuildWhenCaughtUp();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      // Labels, group boxes, check boxes and the read-only key fields on button face.
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, id == kWindowListHint || id == kHideListHint ? kHintColour
                                                                    : GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLORLISTBOX:
      // The window list is white under every colour scheme, below its last row too.
      if (reinterpret_cast<HWND>(lParam) == Control(kWindowList)) {
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
      break;
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (item->CtlID != kWindowList) break;
      windowList_.MeasureItem(*item);
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != kWindowList) break;
      windowList_.DrawItem(*item);
      return TRUE;
    }
    case WM_MOUSEMOVE: {
      // Only the bare window area empties the status bar; over a group box
      // or a label (which let the mouse through) the last text stays.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!ReportHolds() && ChildWindowFromPointEx(Hwnd(), p, CWP_ALL) == Hwnd())
        SetStatusText(L"");
      return 0;
    }
    case WM_TIMER:
      if (wParam == kHideListEditTimer) {
        FlushHideListEdit();
        return 0;
      }
      if (wParam == WindowListView::kCatchUpTimer) {
        KillTimer(Hwnd(), WindowListView::kCatchUpTimer);
        if (!actions_.ShuttingDown()) windowList_.RebuildWhenCaughtUp();
        return 0;
      }
      if (wParam != kHideSettleTimer) break;
      KillTimer(Hwnd(), kHideSettleTimer);
      ++hideChecks_;
      actions_.HideSettled();
      return 0;
    case kHiddenAudioMessage:
      actions_.HiddenAudioChanged(static_cast<int>(wParam));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(Hwnd(), focus)) lastFocus_ = focus;
      } else {
        SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : Control(kHideListEdit));
      }
      return 0;
    case WM_ACTIVATEAPP:
      // The program became the active application.
      if (wParam) windowList_.Rebuild();
      break;
    case WM_SHOWWINDOW:
      if (wParam) {
        // Centred on the primary screen at its first show, whatever shows it: the program
        // itself, or a second start from outside.
        if (!shownOnce_) {
          shownOnce_ = true;
          win::HwndCenterIn(Hwnd(), 0, 0, GetSystemMetrics(SM_CXSCREEN),
                            GetSystemMetrics(SM_CYSCREEN));
        }
        windowList_.Showing();
        actions_.HideListWanted();
      }
      break;
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
      // The close query, also when the user logs off: the taskbar button goes, then the
      // window; it is never destroyed, and the session may end.
      ShowWindow(GetWindow(Hwnd(), GW_OWNER), SW_HIDE);
      ShowWindow(Hwnd(), SW_HIDE);
      return message == WM_QUERYENDSESSION ? TRUE : 0;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace velmora
