#include "hiding/engine.h"

#include <algorithm>
#include <unordered_map>

namespace velmora {

const std::u16string* ProgramNames::Of(WindowHandle window) {
  const std::uint32_t processId = desktop_.WindowProcessId(window);
  if (processId == 0) return nullptr;
  auto [it, added] = paths_.try_emplace(processId);
  if (added) it->second = desktop_.ProgramPath(processId);
  return it->second ? &*it->second : nullptr;
}

HideEngine::HideEngine(Desktop& desktop, std::function<const HideList&()> hideList,
                       EngineObserver& observer)
    : desktop_(desktop), hideList_(std::move(hideList)), observer_(observer) {}

void HideEngine::ToggleHide() {
  if (isHidden_)
    RestoreHiddenWindows();
  else
    HideMatchingWindows();
}

void HideEngine::HideMatchingWindows() {
  isHidden_ = true;
  hiddenWindows_.clear();
  // Nothing can edit the hide list during the walk: it runs on the thread that owns the editor.
  const HideList& hideList = hideList_();
  if (!hideList.Empty()) {
    // Programs are named only for a list that names programs, once per process per hide.
    ProgramNames programs(desktop_);
    const bool byProgram = hideList.HasProgramLines();
    for (WindowHandle w = desktop_.FirstTopLevel(); w != 0; w = desktop_.NextTopLevel(w)) {
      if (!desktop_.IsWindowVisible(w)) continue;
      const std::u16string title = desktop_.WindowTitle(w);
      if (title.empty()) continue;
      if (hideList.Matches(title, byProgram ? programs.Of(w) : nullptr))
        hiddenWindows_.push_back(w);
    }
  }
  observer_.HiddenStateChanged(true);
  if (hiddenWindows_.empty()) return;
  // The record is made before any window disappears, so a crash mid-way loses nothing.
  observer_.AboutToHide(hiddenWindows_);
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
  observer_.Restored();
  observer_.WindowListStale();
}

bool HideEngine::IsInHiddenSet(WindowHandle window) const {
  return std::find(hiddenWindows_.begin(), hiddenWindows_.end(), window) != hiddenWindows_.end();
}

}  // namespace velmora
