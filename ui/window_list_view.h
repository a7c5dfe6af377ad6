// The window list (ListBox1): one row per listed top-level window with its icon and title,
// coloured by the hide list and the hidden set; tooltips, and a double click that adds a
// row's title to the hide list.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

class WindowListView {
 public:
  // list is ListBox1 and memo the hide-list editor, both children of form.
  void Attach(HWND form, HWND list, HWND memo, HFONT font);

  // Clears the rows and fills them from the current windows, then repaints at once.
  void Rebuild();
  // Asks for a rebuild from the message loop; several requests make one rebuild.
  void RequestRebuild();
  bool RebuildPending() const { return rebuildPending_; }
  // The hide list changed: the colours follow at once, without a rebuild.
  void Repaint();
  void EnableDoubleBuffering() { doubleBuffered_ = true; }

  bool MeasureItem(MEASUREITEMSTRUCT& item) const;
  void DrawItem(const DRAWITEMSTRUCT& item);
  // Tooltip for the row under the pointer; true when there is one (the status text is
  // then the list's).
  bool MouseMove(POINT clientPoint);
  void MouseDown(POINT clientPoint);
  void DblClick();
  // Messages of the list box itself (painting); handled is set when it took the message.
  LRESULT ListMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

  const std::vector<WindowHandle>& ListedWindows() const { return listedWindows_; }

 private:
  int RowAt(POINT clientPoint) const;
  std::string RowTitle(int index) const;

  HWND form_ = nullptr;
  HWND list_ = nullptr;
  HWND memo_ = nullptr;
  HFONT font_ = nullptr;
  HWND tooltip_ = nullptr;
  bool doubleBuffered_ = false;
  bool rebuildPending_ = false;
  std::vector<WindowHandle> listedWindows_;
  int lastHintIndex_ = -1;  // LastHintIndex
  int pressedIndex_ = -1;   // PressedIndex
  std::string hintText_;
};

}  // namespace velmora
