#include "ui/window_list_view.h"

#include <algorithm>
#include <unordered_set>

#include "windowlist/win32/window_icons.h"
#include "platform/win32/desktop_win32.h"
#include "platform/win32/log.h"
#include "platform/win32/timing.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {
// At 96 DPI; they scale with the DPI of the window that draws the list.
constexpr int kRowHeight = 17;
constexpr int kIconOffset = 1;  // the icon's distance from the row's left and top edges
constexpr int kTitleLeft = 20;
constexpr int kTitleTop = 2;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kMatchColour = RGB(0, 0, 255);
constexpr COLORREF kHiddenColour = RGB(192, 192, 192);

HBRUSH WhiteBrush() { return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }

}  // namespace

void WindowListView::Attach(HWND owner, HWND list, HWND editor, HFONT font, int dpi) {
  owner_ = owner;
  list_ = list;
  editor_ = editor;
  font_ = font;
  dpi_ = dpi;
  iconSize_ = win::SmallIconSize(dpi);
  SendMessageW(list_, LB_SETITEMHEIGHT, 0, win::Scale(kRowHeight, dpi_));
  // Without its tooltip the list only loses the full titles of long rows: noted, not told.
  tooltip_.reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_,
                                 nullptr, GetModuleHandleW(nullptr), nullptr));
  if (!tooltip_) win::LogFailure("creating the window list's tooltip");
  if (tooltip_) AddTool();
  // The image list grows with the rows, so any number of windows gets a row and an icon.
  rowIcons_.reset(ImageList_Create(iconSize_, iconSize_, ILC_COLOR32 | ILC_MASK, 32, 32));
  if (!rowIcons_) win::LogFailure("creating the window list's image list");
}

void WindowListView::AddTool() {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = owner_;
  tool.uId = reinterpret_cast<UINT_PTR>(list_);
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(tooltip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void WindowListView::SetDpi(int dpi, HFONT font) {
  font_ = font;
  const int iconSize = win::SmallIconSize(dpi);
  if (dpi == dpi_ && iconSize == iconSize_) {
    Repaint();
    return;
  }
  dpi_ = dpi;
  // Rows of variable height keep the height each was measured at: every row is given the new
  // one, and rows added later are measured at it.
  const int rowHeight = win::Scale(kRowHeight, dpi_);
  const int count = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < (std::max)(count, 1); ++i)
    SendMessageW(list_, LB_SETITEMHEIGHT, i, rowHeight);
  if (iconSize != iconSize_) {
    iconSize_ = iconSize;
    // Each icon is looked up again at the new size, never scaled from the old image. The
    // answers still awaited from the windows find no image to change and are dropped.
    ImageList_SetIconSize(rowIcons_.get(), iconSize_, iconSize_);  // which also empties it
    iconCache_ = WindowIconCache();
    for (WindowRow& row : listedWindows_) row.image = -1;
    const std::unique_ptr<WindowIconSource> icons = icons_(rowIcons_.get(), list_);
    iconCache_.Update(listedWindows_, *icons);
  }
  InvalidateRect(list_, nullptr, TRUE);
}

void WindowListView::CreateScratchObjects() {
  if (scratchIcon_) return;
  scratchIcon_ = std::make_unique<ScratchIcon>();
  scratchBitmap_ = std::make_unique<ScratchBitmap>();
}

void WindowListView::FreeScratchObjects() {
  scratchBitmap_.reset();
  scratchIcon_.reset();
}

void WindowListView::RequestRebuild() {
  NoteToggledWindows();
  // While the options window is hidden nobody sees the list: the rebuild (a request to every
  // window) waits until the window is shown, and the user sees the same rows. It then no
  // longer competes with the windows being hidden or shown.
  if (!IsWindowVisible(owner_)) {
    stale_ = true;
    return;
  }
  // The rows stay until the windows have taken the toggle: rebuilt while thousands of hides
  // or shows are under way, the list would compete with the windows' programs for the
  // system and show a desktop that is gone a moment later. The colours of the hidden set
  // follow at the next paint, which waits for no window.
  InvalidateRect(list_, nullptr, FALSE);
  caughtUp_ = 0;
  lastProgressAt_ = GetTickCount64();
  if (rebuildPending_) return;
  rebuildPending_ = true;
  PostMessageW(owner_, kRebuildMessage, 0, 0);
}

void WindowListView::RebuildLater() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  if (!PostMessageW(owner_, kRebuildMessage, 0, 0)) Rebuild();
}

void WindowListView::RebuildWhenCaughtUp() {
  if (!rebuildPending_) return;
  // Each window is looked at until it has taken the toggle, and not again: the windows take
  // it in the order it was given, so a look costs a request or two, however many windows.
  const std::size_t before = caughtUp_;
  while (caughtUp_ < toggledWindows_.size()) {
    const WindowHandle w = toggledWindows_[caughtUp_];
    // A window that is gone has nothing left to take.
    const bool taken = desktop_.IsWindowVisible(w) != toggledToHidden_ || !desktop_.IsWindow(w);
    if (!taken) break;
    ++caughtUp_;
  }
  const ULONGLONG now = GetTickCount64();
  if (caughtUp_ != before) lastProgressAt_ = now;
  if (caughtUp_ < toggledWindows_.size() && now - lastProgressAt_ < kCatchUpStallMs &&
      SetTimer(owner_, kCatchUpTimer, kCatchUpPollMs, nullptr) != 0)
    return;
  Rebuild();
}

void WindowListView::Showing() {
  if (stale_) Rebuild();
}

// A restore empties the hidden set before the list hears of it, so the set of the hide
// before it says which windows are being shown.
void WindowListView::NoteToggledWindows() {
  toggledToHidden_ = engine_.IsHidden();
  toggledWindows_ = toggledToHidden_ ? engine_.HiddenWindows() : lastHiddenSet_;
  lastHiddenSet_ = engine_.HiddenWindows();
}

// The rows are brought to the desktop's by difference: rows that stay are left alone, and an
// icon is looked up only for a window that is new or changed (WindowIconCache). The list box is
// not drawn while it is edited; the whole list is then drawn once, off screen.
void WindowListView::Rebuild() {
  // While the rows are collected, this thread waits for other programs' windows (their
  // icons) and takes the messages sent to it meanwhile: an activation among them asks for a
  // rebuild. Run inside, that rebuild would list the desktop as it is then, and this one would
  // then put back its older rows over it (a window opened in between went missing). It runs
  // after this one instead, over the desktop as it is by then.
  if (rebuilding_) {
    rebuildAgain_ = true;
    return;
  }
  rebuilding_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{rebuilding_};
  do {
    rebuildAgain_ = false;
    UpdateRows();
  } while (rebuildAgain_);
  VELMORA_COUNT("image-count", ImageList_GetImageCount(rowIcons_.get()));
#ifdef VELMORA_INSTRUMENT
  answersAwaited_ = iconCache_.AwaitedAnswers();
#endif
}

void WindowListView::UpdateRows() {
  VELMORA_TIMED_STEP(timing, "rebuild");
#ifdef VELMORA_INSTRUMENT
  QueryPerformanceCounter(&rebuildStart_);
#endif
  rebuildPending_ = false;
  stale_ = false;
  KillTimer(owner_, kCatchUpTimer);
  std::vector<WindowRow> rows = CurrentRows();
  {
    VELMORA_TIMED_STEP(listTiming, "rebuild-list");
    const std::vector<ListEdit> edits = ListDifference(listedWindows_, rows);
    VELMORA_COUNT("rebuild-edits", edits.size());
    // As after a list filled anew: no row selected, the first row on top and with the focus.
    const bool moved = SendMessageW(list_, LB_GETCURSEL, 0, 0) != LB_ERR ||
                       SendMessageW(list_, LB_GETTOPINDEX, 0, 0) != 0 ||
                       SendMessageW(list_, LB_GETCARETINDEX, 0, 0) != 0;
    const bool changing = !edits.empty() || moved;
    if (changing) SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    // The edits go straight to the list box's own procedure. The list is subclassed through
    // the common controls (by this program, and by its tooltip), whose subclass chain lives in
    // a window property that every message reads again: under Wine each read is a round trip
    // to its server, and a few thousand edits took ten times as long through the chain as
    // without it. Neither subclass takes part in adding or removing rows.
    const auto listProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(list_, GCLP_WNDPROC));
    const auto toList = [&](UINT message, WPARAM wParam, LPARAM lParam) {
      return listProc ? CallWindowProcW(listProc, list_, message, wParam, lParam)
                      : SendMessageW(list_, message, wParam, lParam);
    };
    for (const ListEdit& edit : edits) {
      if (edit.insert) {
        const std::wstring title(win::AsWide(rows[edit.index].title));
        toList(LB_INSERTSTRING, edit.index, reinterpret_cast<LPARAM>(title.c_str()));
      } else {
        toList(LB_DELETESTRING, edit.index, 0);
      }
    }
    listedWindows_ = std::move(rows);
    ownerLinks_.Reset(listedWindows_);
    if (moved) {
      SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      SendMessageW(list_, LB_SETTOPINDEX, 0, 0);
      SendMessageW(list_, LB_SETCARETINDEX, 0, FALSE);
    }
    if (changing) SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    // A press before the rebuild named a row of the old list; the double click uses the row
    // under its own press instead.
    pressedIndex_ = -1;
  }
  VELMORA_TIMED_STEP(paintTiming, "rebuild-paint");
  Repaint();
}

std::vector<WindowRow> WindowListView::CurrentRows() {
  const std::unique_ptr<WindowIconSource> icons = icons_(rowIcons_.get(), list_);
  // Other programs' windows are shown asynchronously, so right after a restore a restored
  // window may not be visible yet; it is listed all the same, as it is about to be. Each
  // invisible window is looked up in sets made once, not searched for in the lists: with
  // thousands hidden, the searches took longer than the walk.
  const std::unordered_set<WindowHandle> hidden(engine_.HiddenWindows().begin(),
                                                engine_.HiddenWindows().end());
  const std::unordered_set<WindowHandle> restoring =
      toggledToHidden_ ? std::unordered_set<WindowHandle>()
                       : std::unordered_set<WindowHandle>(toggledWindows_.begin(),
                                                          toggledWindows_.end());
  // A window gone since the walk's snapshot was taken has no title, and no row.
  const auto listed = [&](WindowHandle w) {
    return hidden.count(w) != 0 || restoring.count(w) != 0;
  };
  std::vector<WindowRow> rows;
  {
    VELMORA_TIMED_STEP(timing, "rebuild-rows");
    rows = CollectWindowRows(desktop_, FromHwnd(owner_), listed, &iconCache_);
  }
  {
    VELMORA_TIMED_STEP(timing, "rebuild-icons");
    iconCache_.Update(rows, *icons);
  }
  toggledWindows_.clear();
  return rows;
}

// A window answered with its small icon: when it is another than its row's image was made
// from, the image is made again and the list drawn again (only its visible rows are).
void WindowListView::IconAnswered(HWND window, IconHandle icon) {
  const std::unique_ptr<WindowIconSource> icons = icons_(rowIcons_.get(), list_);
  if (iconCache_.IconAnswered(FromHwnd(window), icon, *icons))
    InvalidateRect(list_, nullptr, FALSE);
#ifdef VELMORA_INSTRUMENT
  if (answersAwaited_ > 0 && --answersAwaited_ == 0)
    AppendFigure("rebuild-answers", MicrosecondsSince(rebuildStart_));
#endif
}

void WindowListView::Repaint() {
  InvalidateRect(list_, nullptr, FALSE);
  UpdateWindow(list_);
}

void WindowListView::EnableDoubleBuffering() {
  doubleBuffered_ = true;
  InvalidateRect(list_, nullptr, FALSE);
}

void WindowListView::MeasureItem(MEASUREITEMSTRUCT& item) const {
  item.itemHeight = static_cast<UINT>(win::Scale(kRowHeight, dpi_));
}

int WindowListView::RowAt(POINT p) const {
  const RECT client = win::HwndClientRect(list_);
  if (!PtInRect(&client, p)) return -1;
  const int count = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
  for (int i = static_cast<int>(SendMessageW(list_, LB_GETTOPINDEX, 0, 0)); i < count; ++i) {
    RECT row{};
    if (SendMessageW(list_, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&row)) == LB_ERR) break;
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
    // A selected row looks like any other; the focus rectangle is the only mark.
    DrawRow(item.hDC, static_cast<int>(item.itemID), r);
  }
  // Drawn after every kind of redraw, so that a row redrawn for its selection keeps it.
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &r);
}

// Draws one row. Every row is drawn through the two long-lived drawing objects, so
// painting makes no GDI object of its own; the only new handle is the icon copy, which
// ScratchIcon takes over.
void WindowListView::DrawRow(HDC dc, int index, const RECT& r) {
  WindowRow& row = listedWindows_[static_cast<std::size_t>(index)];
  // The row's window is asked for its owner, and whether its icon is still the one its image
  // shows; the image is made again, and the row drawn again, when the answer comes and says
  // otherwise. A window that another process owns now is a new window under an old handle.
  const std::unique_ptr<WindowIconSource> icons = icons_(rowIcons_.get(), list_);
  if (iconCache_.Confirm(row.window, desktop_, *icons)) {
    if (const WindowIconCache::KnownWindow* now = iconCache_.Known(row.window)) {
      row.processId = now->processId;
      row.program = now->program;
      row.image = now->image;
    }
  }

  // The image is drawn as a copy of its icon: under Wine, ImageList_Draw draws nothing for an
  // image that has a mask and no alpha channel (the program's own picture, most programs'
  // 256-colour icons), where DrawIconEx draws it right.
  const bool haveImage = scratchIcon_ && scratchBitmap_ && row.image >= 0 &&
                         row.image < ImageList_GetImageCount(rowIcons_.get()) &&
                         scratchBitmap_->SetSize(iconSize_, iconSize_);
  if (haveImage) {
    scratchIcon_->reset(ImageList_GetIcon(rowIcons_.get(), row.image, ILD_NORMAL));
    const RECT whole{0, 0, iconSize_, iconSize_};
    FillRect(scratchBitmap_->Canvas(), &whole, WhiteBrush());
    if (*scratchIcon_)
      DrawIconEx(scratchBitmap_->Canvas(), 0, 0, scratchIcon_->get(), 0, 0, 0, nullptr, DI_NORMAL);
  }

  COLORREF colour = kBlack;
  // A window the hide list names, or one such a window owns, goes with the next hide.
  const auto matches = [&](const WindowRow& listed) {
    return hideList_.Matches(listed.title, listed.program ? &*listed.program : nullptr);
  };
  const auto ownerRow = [&](std::size_t i) {
    return ownerLinks_.OwnerRow(listedWindows_, i, desktop_);
  };
  if (TakenByNextHide(listedWindows_, static_cast<std::size_t>(index), matches, ownerRow))
    colour = kMatchColour;
  if (engine_.IsInHiddenSet(row.window)) colour = kHiddenColour;

  FillRect(dc, &r, WhiteBrush());
  if (haveImage)
    BitBlt(dc, r.left + win::Scale(kIconOffset, dpi_), r.top + win::Scale(kIconOffset, dpi_),
           iconSize_, iconSize_, scratchBitmap_->Canvas(), 0, 0, SRCCOPY);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kWhite);
  SetTextColor(dc, colour);
  const win::SelectObjectGuard font(dc, font_);
  const std::wstring_view title = win::AsWide(row.title);
  TextOutW(dc, r.left + win::Scale(kTitleLeft, dpi_), r.top + win::Scale(kTitleTop, dpi_),
           title.data(), static_cast<int>(title.size()));
}

bool WindowListView::MouseMove(POINT p) {
  const int index = RowAt(p);
  if (index < 0 || index >= static_cast<int>(listedWindows_.size())) return false;
  if (index != lastHintIndex_) {
    hintText_ = win::AsWide(listedWindows_[static_cast<std::size_t>(index)].title);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner_;
    tool.uId = reinterpret_cast<UINT_PTR>(list_);
    tool.lpszText = hintText_.data();
    SendMessageW(tooltip_.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // Withdrawn, so that the new title shows after the usual delay.
    SendMessageW(tooltip_.get(), TTM_POP, 0, 0);
    lastHintIndex_ = index;
  }
  return true;
}

// The list box reports the double click while it handles the second press,
// which has just noted the row under it: the title added is the one under the pointer now, even
// when a rebuild came between the two presses.
void WindowListView::DoubleClick() {
  const std::u16string before = win::HwndGetText(editor_);
  // With Ctrl held at the press, the line names the row's program instead of its title.
  const std::optional<std::u16string> after =
      HideListAfterDoubleClick(before, listedWindows_, pressedIndex_, pressedWithCtrl_);
  if (!after) return;
  // Inserted at the end rather than replacing the text, so that the editor keeps its undo
  // and shows the new line.
  const std::wstring added(win::AsWide(std::u16string_view(*after).substr(before.size())));
  // Never short of the end: the editor clamps a position past its text.
  const int end = GetWindowTextLengthW(editor_);
  SendMessageW(editor_, EM_SETSEL, end, end);
  SendMessageW(editor_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(added.c_str()));
}

void WindowListView::PaintDoubleBuffered() {
  const win::PaintDc paint(list_);
  HDC screen = paint.Dc();
  const RECT client = win::HwndClientRect(list_);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  win::UniqueDc buffer(CreateCompatibleDC(screen));
  win::UniqueBitmap bitmap(buffer && width > 0 && height > 0
                               ? CreateCompatibleBitmap(screen, width, height)
                               : nullptr);
  if (bitmap) {
    const win::SelectObjectGuard selected(buffer.get(), bitmap.get());
    FillRect(buffer.get(), &client, WhiteBrush());
    // The list box paints into a DC given with WM_PAINT and asks for its rows as usual.
    DefSubclassProc(list_, WM_PAINT, reinterpret_cast<WPARAM>(buffer.get()), 0);
    const RECT& area = paint.Area();
    BitBlt(screen, area.left, area.top, area.right - area.left, area.bottom - area.top,
           buffer.get(), area.left, area.top, SRCCOPY);
  } else {
    FillRect(screen, &client, WhiteBrush());
    DefSubclassProc(list_, WM_PAINT, reinterpret_cast<WPARAM>(screen), 0);
  }
}

LRESULT WindowListView::ListMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = false;
  if (message == Win32WindowIcons::kIconAnswerMessage) {
    handled = true;
    IconAnswered(reinterpret_cast<HWND>(wParam), static_cast<IconHandle>(lParam));
    return 0;
  }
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
