// The rows of the window list: the top-level windows, in z-order, that have a title and
// are visible or hidden by the program; never the options window itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

struct WindowRow {
  WindowHandle window = 0;
  std::string title;
};

std::vector<WindowRow> CollectWindowRows(Desktop& desktop, WindowHandle optionsWindow,
                                         const std::function<bool(WindowHandle)>& isInHiddenSet);

}  // namespace velmora
