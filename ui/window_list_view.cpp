#include "ui/window_list_view.h"

#include <algorithm>

#include "app/app.h"
#include "hiding/hide_list.h"
#include "hiding/win32/window_icons.h"
#include "platform/win32/timing.h"
#include "platform/win32/win.h"
#include "ui/options_window.h"

namespace velmora {

namespace {
constexpr int kRowHeight = 17;
constexpr int kIconSize = 16;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kMatchColour = RGB(0, 0, 255);
constexpr COLORREF kHiddenColour = RGB(192, 192, 192);

HBRUSH WhiteBrush() { return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }

// The program's desktop, walked over a snapshot of the top-level windows taken at once, in
// z-order. A GetWindow walk follows the live order: a window that moves while the walk is
// under way (one that another thread is hiding or showing just then) can be skipped or met
// twice, and the list would lose or repeat a row until the next rebuild.
class TopLevelSnapshot : public Desktop {
 public:
  explicit TopLevelSnapshot(Desktop& desktop) : desktop_(desktop) {}

  WindowHandle FirstTopLevel() override {
    windows_.clear();
    next_ = 0;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows_));
    return Next();
  }
  // The window after this one in the snapshot, whatever its place is by now.
  WindowHandle NextTopLevel(WindowHandle window) override {
    if (next_ == 0 || windows_[next_ - 1] != window) {
      const auto it = std::find(windows_.begin(), windows_.end(), window);
      if (it == windows_.end()) return 0;
      next_ = static_cast<std::size_t>(it - windows_.begin()) + 1;
    }
    return Next();
  }
  bool IsWindowVisible(WindowHandle w) override { return desktop_.IsWindowVisible(w); }
  bool IsWindow(WindowHandle w) override { return desktop_.IsWindow(w); }
  std::string WindowTitle(WindowHandle w) override { return desktop_.WindowTitle(w); }
  void HideWindow(WindowHandle w) override { desktop_.HideWindow(w); }
  void ShowWindowNoActivate(WindowHandle w) override { desktop_.ShowWindowNoActivate(w); }

 private:
  static BOOL CALLBACK Collect(HWND w, LPARAM windows) {
    reinterpret_cast<std::vector<WindowHandle>*>(windows)->push_back(FromHwnd(w));
    return TRUE;
  }
  WindowHandle Next() { return next_ < windows_.size() ? windows_[next_++] : 0; }

  Desktop& desktop_;
  std::vector<WindowHandle> windows_;
  std::size_t next_ = 0;
};
}  // namespace

WindowListView::~WindowListView() {
  if (imageList2_) ImageList_Destroy(imageList2_);
}

void WindowListView::Attach(HWND form, HWND list, HWND memo, HFONT font) {
  form_ = form;
  list_ = list;
  memo_ = memo;
  font_ = font;
  // The image list grows with the rows, so any number of windows gets a row and an icon.
  imageList2_ = ImageList_Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, 32, 32);
  SendMessageA(list_, LB_SETITEMHEIGHT, 0, win::Scale(kRowHeight));
  tooltip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form_,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
  TOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = form_;
  tool.uId = reinterpret_cast<UINT_PTR>(list_);
  tool.lpszText = const_cast<char*>("");
  SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void WindowListView::RequestRebuild() {
  NoteToggledWindows();
  // While the options window is hidden nobody sees the list: the rebuild (a message to every
  // window, an icon for each) waits until the window is shown, and the user sees the same
  // rows. It then no longer competes with the windows being hidden or shown.
  if (!IsWindowVisible(form_)) {
    stale_ = true;
    return;
  }
  if (rebuildPending_) return;
  rebuildPending_ = true;
  PostMessageA(form_, kRebuildWindowListMessage, 0, 0);
}

void WindowListView::Showing() {
  if (stale_) Rebuild();
}

// A restore empties the hidden set before the list hears of it, so the set of the hide
// before it says which windows are being shown.
void WindowListView::NoteToggledWindows() {
  const HideEngine& engine = App::Get().Engine();
  toggledToHidden_ = engine.IsHidden();
  toggledWindows_ = toggledToHidden_ ? engine.HiddenWindows() : lastHiddenSet_;
  lastHiddenSet_ = engine.HiddenWindows();
}

void WindowListView::Rebuild() {
  VELMORA_TIMED_STEP(timing, "rebuild");
  rebuildPending_ = false;
  stale_ = false;
  SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list_, LB_RESETCONTENT, 0, 0);
  RefreshWindowList();
  SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
  Repaint();
}

void WindowListView::RefreshWindowList() {
  App& app = App::Get();
  Win32WindowIcons icons(app.Options().ImageList1(), imageList2_, app.AppWindow());
  TopLevelSnapshot desktop(app.DesktopOps());
  // Titles, handles and icons are replaced together, so that row i always draws the icon
  // and colour of the window whose title it shows.
  // Other programs' windows are shown asynchronously, so right after a restore a restored
  // window may not be visible yet; it is listed all the same, as it is about to be.
  const auto listed = [&](WindowHandle w) {
    return app.Engine().IsInHiddenSet(w) ||
           (!toggledToHidden_ &&
            std::find(toggledWindows_.begin(), toggledWindows_.end(), w) != toggledWindows_.end() &&
            IsWindow(ToHwnd(w)));
  };
  listedWindows_ = velmora::RefreshWindowList(desktop, FromHwnd(form_), listed, icons);
  toggledWindows_.clear();
  for (const WindowRow& row : listedWindows_)
    SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.title.c_str()));
  // A press before the rebuild named a row of the old list; the double click uses the row
  // under its own press instead.
  pressedIndex_ = -1;
}

void WindowListView::Repaint() {
  InvalidateRect(list_, nullptr, FALSE);
  UpdateWindow(list_);
}

void WindowListView::EnableDoubleBuffering() {
  doubleBuffered_ = true;
  InvalidateRect(list_, nullptr, FALSE);
}

bool WindowListView::MeasureItem(MEASUREITEMSTRUCT& item) const {
  item.itemHeight = win::Scale(kRowHeight);
  return true;
}

int WindowListView::RowAt(POINT p) const {
  const RECT client = win::HwndClientRect(list_);
  if (!PtInRect(&client, p)) return -1;
  const int count = static_cast<int>(SendMessageA(list_, LB_GETCOUNT, 0, 0));
  for (int i = static_cast<int>(SendMessageA(list_, LB_GETTOPINDEX, 0, 0)); i < count; ++i) {
    RECT row{};
    if (SendMessageA(list_, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&row)) == LB_ERR) break;
    if (row.top >= client.bottom) break;
    if (PtInRect(&row, p)) return i;
  }
  return -1;
}

void WindowListView::DrawItem(const DRAWITEMSTRUCT& item) {
  const RECT& r = item.rcItem;
  if (item.itemID == static_cast<UINT>(-1) ||
      item.itemID >= static_cast<UINT>(listedWindows_.size())) {
    // An empty list that has the focus still shows where the focus is.
    FillRect(item.hDC, &r, WhiteBrush());
  } else {
    ListBox1DrawItem(item.hDC, static_cast<int>(item.itemID), r, item.itemState);
  }
  // Drawn after every kind of redraw, so that a row redrawn for its selection keeps it.
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &r);
}

// Every row is drawn through the two long-lived drawing objects, so painting makes no GDI
// object of its own; the only new handle is the icon copy, which ScratchIcon takes over.
void WindowListView::ListBox1DrawItem(HDC dc, int index, const RECT& r, UINT state) {
  (void)state;  // a selected row looks like any other; the focus rectangle is the only mark
  App& app = App::Get();
  const WindowRow& row = listedWindows_[static_cast<std::size_t>(index)];

  IconObject* icon = app.ScratchIcon();
  BitmapObject* bitmap = app.ScratchBitmap();
  const bool haveImage = icon && bitmap && index < ImageList_GetImageCount(imageList2_) &&
                         bitmap->SetSize(kIconSize, kIconSize);
  if (haveImage) {
    icon->Assign(ImageList_GetIcon(imageList2_, index, ILD_NORMAL));
    const RECT whole{0, 0, kIconSize, kIconSize};
    FillRect(bitmap->Canvas(), &whole, WhiteBrush());
    if (icon->Handle())
      DrawIconEx(bitmap->Canvas(), 0, 0, icon->Handle(), 0, 0, 0, nullptr, DI_NORMAL);
  }

  COLORREF colour = kBlack;
  if (app.PreparedHideList().Matches(row.title)) colour = kMatchColour;
  if (app.Engine().IsInHiddenSet(row.window)) colour = kHiddenColour;

  FillRect(dc, &r, WhiteBrush());
  if (haveImage)
    BitBlt(dc, r.left + 1, r.top + 1, kIconSize, kIconSize, bitmap->Canvas(), 0, 0, SRCCOPY);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kWhite);
  SetTextColor(dc, colour);
  HGDIOBJ oldFont = SelectObject(dc, font_);
  TextOutA(dc, r.left + win::Scale(20), r.top + win::Scale(2), row.title.c_str(),
           static_cast<int>(row.title.size()));
  SelectObject(dc, oldFont);
}

bool WindowListView::ListBox1MouseMove(POINT p) {
  const int index = RowAt(p);
  if (index < 0 || index >= static_cast<int>(listedWindows_.size())) return false;
  if (index != lastHintIndex_) {
    hintText_ = listedWindows_[static_cast<std::size_t>(index)].title;
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form_;
    tool.uId = reinterpret_cast<UINT_PTR>(list_);
    tool.lpszText = hintText_.data();
    SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
    // Withdrawn, so that the new title shows after the usual delay.
    SendMessageA(tooltip_, TTM_POP, 0, 0);
    lastHintIndex_ = index;
  }
  return true;
}

void WindowListView::ListBox1MouseDown(POINT p) { pressedIndex_ = RowAt(p); }

// The list box reports the double click while it handles the second press, which has just
// set PressedIndex: the title added is the one under the pointer now, even when a rebuild
// came between the two presses.
void WindowListView::ListBox1DblClick() {
  const std::string before = win::HwndGetText(memo_);
  const std::optional<std::string> after =
      HideListAfterDoubleClick(before, listedWindows_, pressedIndex_);
  if (!after) return;
  // Inserted at the end rather than replacing the text, so that the editor keeps its undo
  // and shows the new line.
  const std::string added = after->substr(before.size());
  // Never short of the end: the editor clamps a position past its text.
  const int end = GetWindowTextLengthA(memo_);
  SendMessageA(memo_, EM_SETSEL, end, end);
  SendMessageA(memo_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(added.c_str()));
}

void WindowListView::PaintDoubleBuffered() {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(list_, &ps);
  const RECT client = win::HwndClientRect(list_);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  HDC buffer = CreateCompatibleDC(screen);
  HBITMAP bitmap =
      buffer && width > 0 && height > 0 ? CreateCompatibleBitmap(screen, width, height) : nullptr;
  if (bitmap) {
    HGDIOBJ original = SelectObject(buffer, bitmap);
    FillRect(buffer, &client, WhiteBrush());
    // The list box paints into a DC given with WM_PAINT and asks for its rows as usual.
    DefSubclassProc(list_, WM_PAINT, reinterpret_cast<WPARAM>(buffer), 0);
    BitBlt(screen, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
           ps.rcPaint.bottom - ps.rcPaint.top, buffer, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    SelectObject(buffer, original);
    DeleteObject(bitmap);
  } else {
    FillRect(screen, &client, WhiteBrush());
    DefSubclassProc(list_, WM_PAINT, reinterpret_cast<WPARAM>(screen), 0);
  }
  if (buffer) DeleteDC(buffer);
  EndPaint(list_, &ps);
}

LRESULT WindowListView::ListMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)lParam;
  handled = false;
  if (!doubleBuffered_) return 0;
  switch (message) {
    case WM_ERASEBKGND:
      // The buffered paint fills the background itself; erasing on screen would flicker.
      handled = true;
      return 1;
    case WM_PAINT:
      if (wParam != 0) return 0;  // already painting into a DC of the caller's
      handled = true;
      PaintDoubleBuffered();
      return 0;
    default:
      return 0;
  }
}

}  // namespace velmora
