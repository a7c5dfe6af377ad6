#include "hiding/window_list.h"

namespace velmora {

std::vector<WindowRow> CollectWindowRows(Desktop& desktop, WindowHandle optionsWindow,
                                         const std::function<bool(WindowHandle)>& isInHiddenSet) {
  std::vector<WindowRow> rows;
  for (WindowHandle w = desktop.FirstTopLevel(); w != 0; w = desktop.NextTopLevel(w)) {
    if (w == optionsWindow) continue;
    if (!desktop.IsWindowVisible(w) && !isInHiddenSet(w)) continue;
    std::string title = desktop.WindowTitle(w);
    if (title.empty()) continue;
    rows.push_back({w, std::move(title)});
  }
  return rows;
}

}  // namespace velmora
