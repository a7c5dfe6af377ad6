#include "hiding/engine.h"

#include <algorithm>

namespace velmora {

HideEngine::HideEngine(Desktop& desktop, AnsiText& ansi, std::function<std::string()> hideListText,
                       EngineObserver& observer)
    : desktop_(desktop), ansi_(ansi), hideListText_(std::move(hideListText)), observer_(observer) {}

void HideEngine::ToggleHide() {
  if (isHidden_)
    RestoreHiddenWindows();
  else
    HideMatchingWindows();
}

void HideEngine::HideMatchingWindows() {
  isHidden_ = true;
  hiddenWindows_.clear();
  hiddenTitles_.clear();
  // One snapshot of the hide list for the whole walk: nothing can edit it meanwhile.
  const HideList hideList(hideListText_(), ansi_);
  if (!hideList.Empty()) {
    for (WindowHandle w = desktop_.FirstTopLevel(); w != 0; w = desktop_.NextTopLevel(w)) {
      if (!desktop_.IsWindowVisible(w)) continue;
      std::string title = desktop_.WindowTitle(w);
      if (title.empty()) continue;
      if (hideList.Matches(title)) {
        hiddenWindows_.push_back(w);
        hiddenTitles_.push_back(std::move(title));
      }
    }
  }
  observer_.HiddenStateChanged(true);
  if (hiddenWindows_.empty()) return;
  // The record is made before any window disappears, so a crash mid-way loses nothing.
  observer_.AboutToHide(hiddenWindows_, hiddenTitles_);
  for (WindowHandle w : hiddenWindows_) desktop_.HideWindow(w);
  observer_.WindowListStale();
}

void HideEngine::RestoreHiddenWindows() {
  isHidden_ = false;
  observer_.HiddenStateChanged(false);
  if (hiddenWindows_.empty()) return;
  for (WindowHandle w : hiddenWindows_) {
    if (desktop_.IsWindow(w)) desktop_.ShowWindowNoActivate(w);
  }
  hiddenWindows_.clear();
  hiddenTitles_.clear();
  observer_.Restored();
  observer_.WindowListStale();
}

bool HideEngine::IsInHiddenSet(WindowHandle window) const {
  return std::find(hiddenWindows_.begin(), hiddenWindows_.end(), window) != hiddenWindows_.end();
}

}  // namespace velmora
