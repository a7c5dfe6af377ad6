#include "hiding/window_list.h"

#include <unordered_map>

#include "hiding/hide_list.h"

namespace velmora {

std::vector<WindowRow> CollectWindowRows(Desktop& desktop, WindowHandle optionsWindow,
                                         const std::function<bool(WindowHandle)>& isInHiddenSet) {
  std::vector<WindowRow> rows;
  std::unordered_map<std::uint32_t, std::optional<std::u16string>> programs;
  for (WindowHandle w = desktop.FirstTopLevel(); w != 0; w = desktop.NextTopLevel(w)) {
    if (w == optionsWindow) continue;
    if (!desktop.IsWindowVisible(w) && !isInHiddenSet(w)) continue;
    std::u16string title = desktop.WindowTitle(w);
    if (title.empty()) continue;
    WindowRow row{w, std::move(title), desktop.WindowProcessId(w), std::nullopt};
    if (row.processId != 0) {
      auto [it, added] = programs.try_emplace(row.processId);
      if (added) it->second = desktop.ProgramPath(row.processId);
      row.program = it->second;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// The icon that a row shows, and whether it was made for the row (and so must be destroyed
// once the image list holds its copy) or belongs to the window.
struct ChosenIcon {
  IconHandle icon = 0;
  bool madeForRow = false;
};

ChosenIcon ChooseWindowIcon(WindowIconSource& icons, WindowHandle window) {
  // The program's own taskbar window shows the program's icon whatever the look-ups would
  // find, so none is made for it.
  if (icons.IsApplicationWindow(window)) return {icons.CopyOfProgramImage(kProgramIconImage), true};

  std::string path = icons.InstanceModuleFileName(window);
  if (std::optional<std::string> main = icons.ProcessMainModuleFileName(window)) path = *main;

  if (IconHandle own = icons.WindowSmallIcon(window)) return {own, false};
  // An empty path names no file; the shell is not asked about it.
  if (!path.empty()) {
    if (IconHandle shell = icons.ShellSmallIcon(path)) return {shell, true};
  }
  return {icons.CopyOfProgramImage(kFallbackIconImage), true};
}

}  // namespace

void AddWindowIcon(WindowIconSource& icons, WindowHandle window) {
  ChosenIcon chosen = ChooseWindowIcon(icons, window);
  bool appended = chosen.icon != 0 && icons.AppendIcon(chosen.icon);
  if (chosen.madeForRow && chosen.icon != 0) icons.DestroyIcon(chosen.icon);
  // A window may hand out a handle that is gone by the time it is copied. The row still
  // needs an image, or every later row would show its neighbour's icon.
  if (!appended) {
    if (IconHandle fallback = icons.CopyOfProgramImage(kFallbackIconImage)) {
      icons.AppendIcon(fallback);
      icons.DestroyIcon(fallback);
    }
  }
}

std::vector<WindowRow> RefreshWindowList(Desktop& desktop, WindowHandle optionsWindow,
                                         const std::function<bool(WindowHandle)>& isInHiddenSet,
                                         WindowIconSource& icons) {
  icons.ClearIcons();
  std::vector<WindowRow> rows = CollectWindowRows(desktop, optionsWindow, isInHiddenSet);
  for (const WindowRow& row : rows) AddWindowIcon(icons, row.window);
  return rows;
}

std::optional<std::u16string> HideListAfterDoubleClick(std::u16string_view editorText,
                                                       const std::vector<WindowRow>& rows,
                                                       int pressedIndex, bool byProgram) {
  if (pressedIndex < 0 || static_cast<std::size_t>(pressedIndex) >= rows.size())
    return std::nullopt;
  const WindowRow& row = rows[static_cast<std::size_t>(pressedIndex)];
  if (!byProgram) return AppendHideListLine(editorText, row.title);
  if (!row.program) return std::nullopt;
  return AppendHideListLine(editorText, ProgramLine(*row.program));
}

}  // namespace velmora
