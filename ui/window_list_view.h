// The window list: one row per listed top-level window with its icon and title,
// coloured by the hide list and the hidden set; tooltips, and a double click that adds a
// row's title to the hide list.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hiding/engine.h"
#include "hiding/hide_list.h"
#include "windowlist/window_list.h"
#include "platform/desktop.h"
#include "platform/win32/handles.h"
#include "ui/drawing_objects.h"

namespace velmora {

class WindowListView {
 public:
  // Posted to the list's window: a rebuild asked for after a hide or restore.
  static constexpr UINT kRebuildMessage = WM_APP + 1;
  // The list's window's timer that looks again whether the windows have taken the toggle.
  static constexpr UINT_PTR kCatchUpTimer = 0x5701;
  // How often that is looked at, and how long the windows may make no progress before the
  // rows are rebuilt all the same (a hung program never takes its hide).
  static constexpr UINT kCatchUpPollMs = 50;
  static constexpr ULONGLONG kCatchUpStallMs = 500;

  // Makes the icon look-ups of one rebuild (or one icon answer): rowIcons is the rows' image
  // list, and the windows' answers with their icons go to answers, the list box.
  using IconSourceFactory =
      std::function<std::unique_ptr<WindowIconSource>(HIMAGELIST rowIcons, HWND answers)>;

  // What the list shows: the windows the engine hid, the desktop's windows, and the hide
  // list as prepared for matching; icons is where the rows' icons come from.
  WindowListView(const HideEngine& engine, Desktop& desktop, const HideList& hideList,
                 IconSourceFactory icons)
      : engine_(engine), desktop_(desktop), hideList_(hideList), icons_(std::move(icons)) {}
  WindowListView(const WindowListView&) = delete;
  WindowListView& operator=(const WindowListView&) = delete;

  // list is the list box and editor the hide-list editor, both children of owner, the
  // window that draws the list at dpi. Where the rows' image list cannot be made, the rows are
  // drawn without icons.
  void Attach(HWND owner, HWND list, HWND editor, HFONT font, int dpi);
  // The window that draws the list has moved to another DPI (font is its font there): the row
  // height, the places in a row and the icons follow, the icons made again at the small-icon
  // size of that DPI. The rows stay as they are.
  void SetDpi(int dpi, HFONT font);
  // The rows' icons: one image per row, at the small-icon size of the list's DPI.
  HIMAGELIST RowImages() const { return rowIcons_.get(); }

  // ScratchIcon and ScratchBitmap live from the program's start to the very end of its
  // shutdown; rows are drawn without them before and after.
  void CreateScratchObjects();
  void FreeScratchObjects();

  // Brings the rows to the current windows, then repaints at once.
  void Rebuild();
  // Rebuild from the message loop, after what already waits there (hot keys pressed during
  // the start-up hide first, then the rows are read).
  void RebuildLater();
  // After a hide or restore: the rows are recoloured at once, and rebuilt from the message
  // loop once the windows have taken the toggle (or have stopped making progress); several
  // requests make one rebuild.
  void RequestRebuild();
  // The posted request or the catch-up timer: rebuilds now when the windows have taken the
  // toggle, and looks again later otherwise.
  void RebuildWhenCaughtUp();
  // The options window is about to be shown: a rebuild put off while it was hidden runs now.
  void Showing();
  bool RebuildPending() const { return rebuildPending_; }
  // The hide list changed: the colours follow at once, without a rebuild.
  void Repaint();
  // From now on each paint is drawn off screen and then copied in one piece.
  void EnableDoubleBuffering();

  void MeasureItem(MEASUREITEMSTRUCT& item) const;
  void DrawItem(const DRAWITEMSTRUCT& item);
  // Tooltip for the row under the pointer; true when there is one (the status text is
  // then the list's).
  bool MouseMove(POINT clientPoint);
  // Every press on the list, with any button; ctrl: Ctrl was held at the press.
  void MouseDown(POINT clientPoint, bool ctrl) {
    pressedIndex_ = RowAt(clientPoint);
    pressedWithCtrl_ = ctrl;
  }
  void DoubleClick();
  // Messages of the list box itself (painting, the windows' answers with their icons);
  // handled is set when it took the message.
  LRESULT ListMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

 private:
  void AddTool();
  void UpdateRows();
  std::vector<WindowRow> CurrentRows();
  void IconAnswered(HWND window, IconHandle icon);
  void DrawRow(HDC dc, int index, const RECT& rect);
  void PaintDoubleBuffered();
  void NoteToggledWindows();
  int RowAt(POINT clientPoint) const;

  const HideEngine& engine_;
  Desktop& desktop_;
  const HideList& hideList_;
  IconSourceFactory icons_;
  HWND owner_ = nullptr;
  HWND list_ = nullptr;
  HWND editor_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  int iconSize_ = 16;
  win::UniqueWindow tooltip_;
  win::UniqueImageList rowIcons_;  // the rows' icons, kept by iconCache_
  WindowIconCache iconCache_;
  std::unique_ptr<ScratchIcon> scratchIcon_;
  std::unique_ptr<ScratchBitmap> scratchBitmap_;
  bool doubleBuffered_ = false;
  bool stale_ = false;  // a rebuild was asked for while the window was hidden
  bool rebuildPending_ = false;
  // A rebuild runs; one asked for meanwhile (from a message loop inside it) runs after it.
  bool rebuilding_ = false;
  bool rebuildAgain_ = false;
  // Other programs' windows are hidden and shown asynchronously: the windows of the last
  // toggle, and whether they are to be hidden or shown, until a rebuild sees them so.
  std::vector<WindowHandle> toggledWindows_;
  bool toggledToHidden_ = false;
  std::size_t caughtUp_ = 0;        // toggledWindows_ before this have taken the toggle
  ULONGLONG lastProgressAt_ = 0;  // when caughtUp_ last grew (GetTickCount64)
  std::vector<WindowHandle> lastHiddenSet_;
  std::vector<WindowRow> listedWindows_;  // the list box's rows, in its order
  OwnerLinks ownerLinks_;                 // of listedWindows_
#ifdef VELMORA_INSTRUMENT
  LARGE_INTEGER rebuildStart_{};
  std::size_t answersAwaited_ = 0;  // icon answers the last rebuild still waits for
#endif
  int lastHintIndex_ = -1;  // the row whose title the tooltip holds
  int pressedIndex_ = -1;   // the row under the last press
  bool pressedWithCtrl_ = false;
  std::wstring hintText_;
};

}  // namespace velmora
