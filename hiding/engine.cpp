#include "hiding/engine.h"

#include <algorithm>
#include <unordered_map>

namespace velmora {

const std::u16string* ProgramNames::Of(std::uint32_t processId) {
  if (processId == 0) return nullptr;
  auto [it, added] = paths_.try_emplace(processId);
  if (added) it->second = desktop_.ProgramPath(processId);
  return it->second ? &*it->second : nullptr;
}

HideEngine::HideEngine(Desktop& desktop, std::function<const HideList&()> hideList,
                       EngineObserver& observer)
    : desktop_(desktop), hideList_(std::move(hideList)), observer_(observer) {}

HideEngine::Turn::Turn(HideEngine& engine, Action action) : engine_(engine), held_(engine.acting_) {
  if (held_)
    engine_.held_.push_back(action);
  else
    engine_.acting_ = true;
}

HideEngine::Turn::~Turn() {
  if (held_) return;
  // Each held request runs in a turn of its own, after the one that held it.
  engine_.acting_ = false;
  while (!engine_.held_.empty() && !engine_.acting_) {
    const Action next = engine_.held_.front();
    engine_.held_.erase(engine_.held_.begin());
    engine_.Run(next);
  }
}

void HideEngine::Run(Action action) {
  switch (action) {
    case Action::kToggle:
      ToggleHide();
      break;
    case Action::kHide:  // as a second hide would drop the set of the first
      if (!isHidden_) HideMatchingWindows();
      break;
    case Action::kRestore:
      RestoreHiddenWindows();
      break;
  }
}

void HideEngine::ToggleHide() {
  // Decided when its turn comes, over the state the actions before it left.
  if (acting_) {
    held_.push_back(Action::kToggle);
    return;
  }
  if (isHidden_)
    RestoreHiddenWindows();
  else
    HideMatchingWindows();
}

void HideEngine::HideMatchingWindows() {
  const Turn turn(*this, Action::kHide);
  if (turn.Held()) return;
  isHidden_ = true;
  hiddenWindows_.clear();
  hiddenOwners_.clear();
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
      const std::uint32_t owner = byProgram ? desktop_.WindowProcessId(w) : 0;
      if (hideList.Matches(title, byProgram ? programs.Of(owner) : nullptr)) {
        hiddenWindows_.push_back(w);
        hiddenOwners_.push_back(owner);
      }
    }
  }
  if (!hiddenWindows_.empty()) {
    // Each owner is asked once, for the record and for the hide alike.
    for (std::size_t i = 0; i < hiddenWindows_.size(); ++i)
      if (hiddenOwners_[i] == 0) hiddenOwners_[i] = desktop_.WindowProcessId(hiddenWindows_[i]);
    // The record is made before any window disappears, so a crash mid-way loses nothing.
    observer_.AboutToHide(hiddenWindows_, hiddenOwners_);
    // The hides go out before the work that can wait, so that the windows' programs get them
    // as early as they can.
    for (std::size_t i = 0; i < hiddenWindows_.size(); ++i)
      desktop_.HideWindow(hiddenWindows_[i], hiddenOwners_[i]);
  }
  observer_.HiddenStateChanged(true);
  if (!hiddenWindows_.empty()) observer_.WindowListStale();
}

void HideEngine::RestoreHiddenWindows() {
  const Turn turn(*this, Action::kRestore);
  if (turn.Held()) return;
  isHidden_ = false;
  // The restore walks a set of its own: the engine's is empty from here on.
  const std::vector<WindowHandle> windows = std::move(hiddenWindows_);
  const std::vector<std::uint32_t> owners = std::move(hiddenOwners_);
  hiddenWindows_.clear();
  hiddenOwners_.clear();
  const bool any = !windows.empty();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (desktop_.IsWindow(windows[i])) desktop_.ShowWindowNoActivate(windows[i], owners[i]);
  }
  observer_.HiddenStateChanged(false);
  if (!any) return;
  observer_.Restored();
  observer_.WindowListStale();
}

bool HideEngine::IsInHiddenSet(WindowHandle window) const {
  return std::find(hiddenWindows_.begin(), hiddenWindows_.end(), window) != hiddenWindows_.end();
}

}  // namespace velmora
