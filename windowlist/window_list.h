// The window list: its rows (the top-level windows, in z-order, that have a title and are
// visible or hidden by the program; never the options window itself), the choice of each
// row's icon and the cache of icons between rebuilds, the edits that bring the list box from
// one rebuild's rows to the next, and the hide-list line that a double click on a row adds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

struct WindowRow {
  WindowHandle window = 0;
  std::u16string title;
  std::uint32_t processId = 0;             // 0: not told
  std::optional<std::u16string> program;  // its program's full path, when it can be named
  int image = -1;                          // its icon in the rows' image list; -1: none
};

class WindowIconCache;

// The rows, in one pass over the top-level windows in z-order: titles, owners and programs.
// isInHiddenSet names the windows listed whether visible or not (those the program hid, and
// those being shown again); it is asked for every window, so it must not ask the system.
// Windows DWM cloaks out of the user's sight are not listed. A Store app's frame names its
// app's program, or none when the app cannot be found (never the frame host's).
// A window that known (the icon cache) holds keeps the owner and program it had, unasked: a
// handle names one window for that window's whole life, and a handle given to a new window
// meanwhile is caught when its row is drawn (WindowIconCache::Confirm). Images are left at -1.
// Owners are not asked here: OwnerLinks asks them for the rows that are drawn.
std::vector<WindowRow> CollectWindowRows(Desktop& desktop, WindowHandle optionsWindow,
                                         const std::function<bool(WindowHandle)>& isInHiddenSet,
                                         const WindowIconCache* known = nullptr);

// The program the window stands for, as a row names it: its process's, except for a Store
// app's frame, which stands for its app (nothing when the app cannot be found).
std::optional<std::u16string> WindowProgram(Desktop& desktop, WindowHandle window,
                                            std::uint32_t processId);

// Each row's nearest listed window up its owner chain (GW_OWNER), through windows that are not
// listed (invisible or untitled owners). Asked only for the rows that need it, the drawn ones,
// when they are drawn, and each window at most once per set of rows: asking every row's owner
// at every rebuild cost as much as reading its title, for rows nobody sees.
class OwnerLinks {
 public:
  // A new set of rows: nothing of the last one is kept.
  void Reset(const std::vector<WindowRow>& rows);
  // The row of the nearest listed window up the owner chain of rows[index]; -1: none.
  int OwnerRow(const std::vector<WindowRow>& rows, std::size_t index, Desktop& desktop);

 private:
  std::unordered_map<WindowHandle, int> rowOf_;
  std::vector<int> ownerRow_;                        // by row; kNotAsked until asked
  std::unordered_map<WindowHandle, int> unlisted_;  // an unlisted owner: the row found above it
};

// Whether the next hide takes the row's window: its own title or program matches, or that of a
// listed window up its owner chain (ownerRow gives a row's owner row, -1 for none), which takes
// the windows it owns along.
bool TakenByNextHide(const std::vector<WindowRow>& rows, std::size_t index,
                     const std::function<bool(const WindowRow&)>& matches,
                     const std::function<int(std::size_t)>& ownerRow);

// An icon handle; 0 is none. Handles are passed on and destroyed, never interpreted.
using IconHandle = std::uintptr_t;

// Images of the program's own pictures (the tray's) that the window list uses.
constexpr int kProgramIconImage = 0;
constexpr int kFallbackIconImage = 2;

// The look-ups that find a row's icon, and the image list that keeps the rows' icons.
// File paths are UTF-8.
class WindowIconSource {
 public:
  virtual ~WindowIconSource() = default;

  // The file of the module of this process whose handle equals the window's instance
  // handle; empty when no module has that handle.
  virtual std::string InstanceModuleFileName(WindowHandle window) = 0;
  // The program file of the window's process; nothing when the process cannot be opened or
  // its file name cannot be read.
  virtual std::optional<std::string> ProcessMainModuleFileName(WindowHandle window) = 0;
  // The small icon the window hands out; 0 for none, and for a window that does not answer
  // at once. The handle stays the window's.
  virtual IconHandle WindowSmallIcon(WindowHandle window) = 0;
  // The small icon of the window's class; 0 for none. The handle stays the class's.
  virtual IconHandle ClassSmallIcon(WindowHandle) { return 0; }
  // Asks the window for its small icon without waiting for it. The answer, when the window
  // gives one, goes to WindowIconCache::IconAnswered; a window of this thread may answer
  // before this call returns.
  virtual void RequestWindowSmallIcon(WindowHandle window) = 0;
  // The large icon the window hands out, or else its window class's; 0 for none. The handle
  // stays the window's.
  virtual IconHandle WindowLargeIcon(WindowHandle window) = 0;
  // True when the icon is known to be smaller than the rows' images, so that its copy would be
  // stretched up (a small icon made for a lower DPI than the list's).
  virtual bool SmallerThanImages(IconHandle icon) = 0;
  // The shell's small icon for the file, made for the row, or 0.
  virtual IconHandle ShellSmallIcon(const std::string& path) = 0;
  // An icon made for the row from one of the program's own pictures.
  virtual IconHandle CopyOfProgramImage(int index) = 0;
  virtual bool IsApplicationWindow(WindowHandle window) = 0;
  // Gives back a handle made for a row, once the image list holds its copy.
  virtual void ReleaseIcon(IconHandle icon) = 0;

  // The rows' image list. A copy of the icon goes in place of the image, or at the end when
  // image is -1 (the caller keeps the handle); returns the image it went to, or -1 when the
  // image list refused it.
  virtual int PutIcon(int image, IconHandle icon) = 0;
  // Drops the images from count on.
  virtual void SetImageCount(int count) = 0;
};

// What a row's image was made from.
struct WindowImage {
  int image = -1;            // -1: the image list refused even the fallback picture
  IconHandle windowIcon = 0;  // the small icon the window handed out; 0 when none or not asked
};

// Puts the window's icon into the image list, in place of image or at the end when image is
// -1, and destroys every icon handle made for it. answered, when given, is the small icon the
// window has just answered with, which is then not asked for again.
WindowImage PutWindowIcon(WindowIconSource& icons, WindowHandle window, int image,
                          const IconHandle* answered = nullptr);

// The rows' icons, kept from one rebuild to the next by window: each window's image in the
// image list, and what the image was made from (the owner process, and the small icon the
// window handed out). Looking an icon up and copying it into the image list is the costly part
// of a row; it is done for a window only when the window is new, when its owner process
// changed (its handle now names another program's window), or when it answers with another
// small icon than its image was made from. A kept window is asked for its small icon without
// waiting, once per rebuild, when its row is about to be drawn: the rows nobody sees cost
// nothing.
class WindowIconCache {
 public:
  // Gives each row its image. The images of windows no longer listed are freed first, and a
  // new window takes a freed image before the image list grows; freed images at the end of the
  // list are dropped.
  void Update(std::vector<WindowRow>& rows, WindowIconSource& icons);
  // The window's row is about to be drawn. Once per Update, a window whose image that Update
  // kept is asked for its owner, and for its small icon without waiting (unless its last answer
  // is still awaited). When the owner is another process now (the handle was given to a new
  // window since the window was looked up), its program and icon are looked up again at once:
  // true then, and the row takes them from Known.
  bool Confirm(WindowHandle window, Desktop& desktop, WindowIconSource& icons);
  // A window's answer with its small icon. When it differs from the one its image was made
  // from, the image is made again. An answer that comes while the cache is at work (from
  // inside Update, or from inside the look-ups of another answer) is kept and taken once that
  // work is done. True when an image was made again, this answer's or a kept one's.
  bool IconAnswered(WindowHandle window, IconHandle icon, WindowIconSource& icons);

  // What a row of a known window takes from the cache; nullptr for a window not known.
  struct KnownWindow {
    std::uint32_t processId = 0;
    std::optional<std::u16string> program;
    int image = -1;
  };
  const KnownWindow* Known(WindowHandle window) const;
  int ImageCount() const { return imageCount_; }
  std::size_t AwaitedAnswers() const;

 private:
  struct Entry {
    KnownWindow row;
    IconHandle windowIcon = 0;
    bool asksWindow = false;     // whether the window's answer can change its image
    bool awaiting = false;       // asked, not answered yet
    std::uint64_t confirmed = 0;  // the Update after which it was asked or made
  };
  int TakeFreeImage();
  void FreeImage(int image);
  bool TakeAnswer(WindowHandle window, IconHandle icon, WindowIconSource& icons);
  bool TakeLateAnswers(WindowIconSource& icons);

  std::unordered_map<WindowHandle, Entry> entries_;
  std::set<int> freeImages_;
  int imageCount_ = 0;
  std::uint64_t updates_ = 0;
  bool busy_ = false;
  std::vector<std::pair<WindowHandle, IconHandle>> lateAnswers_;
};

// One change to a list of rows: delete the row at index, or insert there the row at index of
// the new list.
struct ListEdit {
  bool insert = false;
  std::size_t index = 0;
  bool operator==(const ListEdit& other) const {
    return insert == other.insert && index == other.index;
  }
};

// The edits that turn the rows before into the rows after, to be applied in order: the
// deletions first, from the last row up, then the insertions, from the first row down. A row
// stays where the same window with the same title stays in the same order; as many rows stay as
// can, so the edits are as few as possible.
std::vector<ListEdit> ListDifference(const std::vector<WindowRow>& before,
                                     const std::vector<WindowRow>& after);

// The hide-list editor text after a double click on the list, given the row under the
// press that ended it (-1 for none): its title as a new line, or with byProgram (Ctrl held)
// the line that names its program. Nothing when no row was pressed, or when the program is
// asked for and cannot be named.
std::optional<std::u16string> HideListAfterDoubleClick(std::u16string_view editorText,
                                                       const std::vector<WindowRow>& rows,
                                                       int pressedIndex, bool byProgram = false);

}  // namespace velmora
