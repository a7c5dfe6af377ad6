// The window list: its rows (the top-level windows, in z-order, that have a title and are
// visible or hidden by the program; never the options window itself), the choice of each
// row's icon, and the hide-list line that a double click on a row adds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

struct WindowRow {
  WindowHandle window = 0;
  std::u16string title;
  std::uint32_t processId = 0;             // 0: not told
  std::optional<std::u16string> program;  // its program's full path, when it can be named
};

std::vector<WindowRow> CollectWindowRows(Desktop& desktop, WindowHandle optionsWindow,
                                         const std::function<bool(WindowHandle)>& isInHiddenSet);

// An icon handle; 0 is none. Handles are passed on and destroyed, never interpreted.
using IconHandle = std::uintptr_t;

// Images of the program's own pictures (the tray's) that the window list uses.
constexpr int kProgramIconImage = 0;
constexpr int kFallbackIconImage = 2;

// The look-ups that find a row's icon, and the image list that keeps one icon
// per row. File paths are UTF-8.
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
  // The shell's small icon for the file, made for the row, or 0.
  virtual IconHandle ShellSmallIcon(const std::string& path) = 0;
  // An icon made for the row from one of the program's own pictures.
  virtual IconHandle CopyOfProgramImage(int index) = 0;
  virtual bool IsApplicationWindow(WindowHandle window) = 0;
  // Gives back a handle made for a row, once the image list holds its copy.
  virtual void DestroyIcon(IconHandle icon) = 0;

  // The rows' image list.
  virtual void ClearIcons() = 0;
  // Appends a copy of the icon (the caller keeps the handle); false if it was refused.
  virtual bool AppendIcon(IconHandle icon) = 0;
};

// Appends the window's icon to the image list and destroys every icon handle made for it.
void AddWindowIcon(WindowIconSource& icons, WindowHandle window);

// Clears the image list and fills the rows from the current windows, with one icon
// appended per row in the same order.
std::vector<WindowRow> RefreshWindowList(Desktop& desktop, WindowHandle optionsWindow,
                                         const std::function<bool(WindowHandle)>& isInHiddenSet,
                                         WindowIconSource& icons);

// The hide-list editor text after a double click on the list, given the row under the
// press that ended it (-1 for none): its title as a new line, or with byProgram (Ctrl held)
// the line that names its program. Nothing when no row was pressed, or when the program is
// asked for and cannot be named.
std::optional<std::u16string> HideListAfterDoubleClick(std::u16string_view editorText,
                                                       const std::vector<WindowRow>& rows,
                                                       int pressedIndex, bool byProgram = false);

}  // namespace velmora
