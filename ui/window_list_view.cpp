#include "ui/window_list_view.h"

#include <commctrl.h>

#include "app/app.h"
#include "hiding/hide_list.h"
#include "hiding/window_list.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {
constexpr int kRowHeight = 17;
}

void WindowListView::Attach(HWND form, HWND list, HWND memo, HFONT font) {
  form_ = form;
  list_ = list;
  memo_ = memo;
  font_ = font;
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
  if (rebuildPending_) return;
  rebuildPending_ = true;
  PostMessageA(form_, kRebuildWindowListMessage, 0, 0);
}

void WindowListView::Rebuild() {
  rebuildPending_ = false;
  App& app = App::Get();
  SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list_, LB_RESETCONTENT, 0, 0);
  const auto rows = CollectWindowRows(app.DesktopOps(), FromHwnd(form_), [&](WindowHandle w) {
    return app.Engine().IsInHiddenSet(w);
  });
  listedWindows_.clear();
  for (const WindowRow& row : rows) {
    SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.title.c_str()));
    listedWindows_.push_back(row.window);
  }
  SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
  UpdateWindow(list_);
}

void WindowListView::Repaint() {
  InvalidateRect(list_, nullptr, FALSE);
  UpdateWindow(list_);
}

bool WindowListView::MeasureItem(MEASUREITEMSTRUCT& item) const {
  item.itemHeight = win::Scale(kRowHeight);
  return true;
}

std::string WindowListView::RowTitle(int index) const {
  const LRESULT length = SendMessageA(list_, LB_GETTEXTLEN, index, 0);
  if (length == LB_ERR || length <= 0) return {};
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(list_, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
  return std::string(buffer.c_str());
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
  if (item.itemID == static_cast<UINT>(-1)) return;
  HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  const int index = static_cast<int>(item.itemID);
  const std::string title = RowTitle(index);
  App& app = App::Get();
  COLORREF colour = RGB(0, 0, 0);
  if (TitleMatchesHideList(title, win::HwndGetText(memo_), app.Ansi())) colour = RGB(0, 0, 255);
  if (index < static_cast<int>(listedWindows_.size()) &&
      app.Engine().IsInHiddenSet(listedWindows_[index]))
    colour = RGB(192, 192, 192);

  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, OPAQUE);
  SetTextColor(dc, colour);
  HGDIOBJ oldFont = SelectObject(dc, font_);
  TextOutA(dc, r.left + win::Scale(20), r.top + win::Scale(2), title.c_str(),
           static_cast<int>(title.size()));
  SelectObject(dc, oldFont);
  if ((item.itemState & ODS_FOCUS) && (item.itemAction & (ODA_FOCUS | ODA_DRAWENTIRE)))
    DrawFocusRect(dc, &r);
}

bool WindowListView::MouseMove(POINT p) {
  const int index = RowAt(p);
  if (index < 0) return false;
  if (index != lastHintIndex_) {
    hintText_ = RowTitle(index);
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form_;
    tool.uId = reinterpret_cast<UINT_PTR>(list_);
    tool.lpszText = hintText_.data();
    SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageA(tooltip_, TTM_POP, 0, 0);
    lastHintIndex_ = index;
  }
  return true;
}

void WindowListView::MouseDown(POINT p) { pressedIndex_ = RowAt(p); }

void WindowListView::DblClick() {
  if (pressedIndex_ < 0) return;
  const LRESULT length = SendMessageA(list_, LB_GETTEXTLEN, pressedIndex_, 0);
  if (length == LB_ERR) return;
  win::HwndSetText(memo_, AppendHideListLine(win::HwndGetText(memo_), RowTitle(pressedIndex_)));
}

LRESULT WindowListView::ListMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  (void)message;
  (void)wParam;
  (void)lParam;
  handled = false;
  return 0;
}

}  // namespace velmora
