// The window list (ListBox1): one row per listed top-level window with its icon and title,
// coloured by the hide list and the hidden set; tooltips, and a double click that adds a
// row's title to the hide list.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <string>
#include <vector>

#include "hiding/window_list.h"
#include "platform/desktop.h"

namespace velmora {

class WindowListView {
 public:
  WindowListView() = default;
  ~WindowListView();
  WindowListView(const WindowListView&) = delete;
  WindowListView& operator=(const WindowListView&) = delete;

  // list is ListBox1 and memo the hide-list editor, both children of form.
  void Attach(HWND form, HWND list, HWND memo, HFONT font);

  // Clears ListBox1, then RefreshWindowList, then repaints at once.
  void Rebuild();
  // After a hide or restore: asks for a rebuild from the message loop; several requests make
  // one rebuild.
  void RequestRebuild();
  // The options window is about to be shown: a rebuild put off while it was hidden runs now.
  void Showing();
  bool RebuildPending() const { return rebuildPending_; }
  // The hide list changed: the colours follow at once, without a rebuild.
  void Repaint();
  // From now on each paint is drawn off screen and then copied in one piece.
  void EnableDoubleBuffering();

  bool MeasureItem(MEASUREITEMSTRUCT& item) const;
  void DrawItem(const DRAWITEMSTRUCT& item);
  // Tooltip for the row under the pointer; true when there is one (the status text is
  // then the list's).
  bool MouseMove(POINT clientPoint) { return ListBox1MouseMove(clientPoint); }
  void MouseDown(POINT clientPoint) { ListBox1MouseDown(clientPoint); }
  void DblClick() { ListBox1DblClick(); }
  // Messages of the list box itself (painting); handled is set when it took the message.
  LRESULT ListMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

  // Parallel to the rows of ListBox1 and the images of ImageList2.
  const std::vector<WindowRow>& ListedWindows() const { return listedWindows_; }
  HIMAGELIST ImageList2() const { return imageList2_; }

 private:
  void RefreshWindowList();
  void ListBox1DrawItem(HDC dc, int index, const RECT& rect, UINT state);
  bool ListBox1MouseMove(POINT clientPoint);
  void ListBox1MouseDown(POINT clientPoint);
  void ListBox1DblClick();
  void PaintDoubleBuffered();
  void NoteToggledWindows();
  int RowAt(POINT clientPoint) const;

  HWND form_ = nullptr;
  HWND list_ = nullptr;
  HWND memo_ = nullptr;
  HFONT font_ = nullptr;
  HWND tooltip_ = nullptr;
  HIMAGELIST imageList2_ = nullptr;  // ImageList2
  bool doubleBuffered_ = false;
  bool stale_ = false;  // a rebuild was asked for while the window was hidden
  bool rebuildPending_ = false;
  // Other programs' windows are hidden and shown asynchronously: the windows of the last
  // toggle, and whether they are to be hidden or shown, until a rebuild sees them so.
  std::vector<WindowHandle> toggledWindows_;
  bool toggledToHidden_ = false;
  std::vector<WindowHandle> lastHiddenSet_;
  std::vector<WindowRow> listedWindows_;  // ListedWindows, with each row's title
  int lastHintIndex_ = -1;                // LastHintIndex
  int pressedIndex_ = -1;                 // PressedIndex
  std::string hintText_;
};

}  // namespace velmora
