#include "hiding/engine.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace velmora {

const std::u16string* ProgramNames::Of(std::uint32_t processId) {
  if (processId == 0) return nullptr;
  auto [it, added] = paths_.try_emplace(processId);
  if (added) it->second = desktop_.ProgramPath(processId);
  return it->second ? &*it->second : nullptr;
}

// Only the frame host's windows are asked for their app, so that other windows cost nothing.
const std::u16string* ProgramNames::OfWindow(WindowHandle window, std::uint32_t processId) {
  const std::u16string* path = Of(processId);
  if (path == nullptr || !IsFrameHostProgram(*path)) return path;
  const std::optional<std::uint32_t> app = desktop_.FrameAppProcessId(window);
  if (!app) return path;  // another window of the frame host
  return *app != 0 && *app != processId ? Of(*app) : nullptr;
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

namespace {

// A visible window met by the walk.
struct SeenWindow {
  WindowHandle window = 0;
  bool matches = false;
  std::uint32_t processId = 0;  // 0: not asked yet
  DesktopId desktop{};
};

// No owner chain is longer; a longer one can only be a loop.
constexpr int kMaxOwnerChain = 64;

}  // namespace

void HideEngine::TakeMatchingWindows(const HideList& hideList) {
  // Programs are named only for a list that names programs, once per process per hide.
  ProgramNames programs(desktop_);
  const bool byProgram = hideList.HasProgramLines();
  std::vector<SeenWindow> seen;  // every visible window, top of the z-order first
  std::size_t matches = 0, lowestMatch = 0;
  for (WindowHandle w = desktop_.FirstTopLevel(); w != 0; w = desktop_.NextTopLevel(w)) {
    if (!desktop_.IsWindowVisible(w)) continue;
    seen.push_back({w});
    const std::u16string title = desktop_.WindowTitle(w);
    if (title.empty()) continue;
    const std::uint32_t owner = byProgram ? desktop_.WindowProcessId(w) : 0;
    if (!hideList.Matches(title, byProgram ? programs.OfWindow(w, owner) : nullptr)) continue;
    SeenWindow& match = seen.back();
    // Only a window about to go is asked whether the user can see it at all.
    if (desktop_.WindowCloaking(w, &match.desktop) == Cloaking::kHidden) continue;
    match.matches = true;
    match.processId = owner;
    ++matches;
    lowestMatch = seen.size() - 1;
  }
  if (matches == 0) return;

  // The owner chains, in one pass from the lowest match up. An owned window always lies above
  // its owner, so no window below the lowest match can lead to one, and each window's owner,
  // when it is a visible one, has been resolved before it. root[i] is the match furthest up
  // the chain of seen[i] (the window itself when nothing above it matches), 0 when none.
  std::unordered_map<WindowHandle, std::size_t> place;
  for (std::size_t i = 0; i < seen.size(); ++i) place.emplace(seen[i].window, i);
  std::vector<WindowHandle> root(lowestMatch + 1, 0);
  std::unordered_map<WindowHandle, WindowHandle> hiddenOwners;  // invisible owners' roots
  const auto rootOfOwner = [&](WindowHandle owner) {
    std::vector<WindowHandle> passed;
    WindowHandle found = 0;
    for (int depth = 0; owner != 0 && depth < kMaxOwnerChain; ++depth) {
      const auto at = place.find(owner);
      if (at != place.end()) {
        found = at->second <= lowestMatch ? root[at->second] : 0;
        break;
      }
      const auto known = hiddenOwners.find(owner);
      if (known != hiddenOwners.end()) {
        found = known->second;
        break;
      }
      // An invisible owner never matches; it passes its owner's root on.
      passed.push_back(owner);
      owner = desktop_.WindowOwner(owner);
    }
    for (WindowHandle w : passed) hiddenOwners[w] = found;
    return found;
  };
  for (std::size_t i = lowestMatch + 1; i-- > 0;) {
    SeenWindow& s = seen[i];
    const WindowHandle above = i == lowestMatch ? 0 : rootOfOwner(desktop_.WindowOwner(s.window));
    if (above == 0) {
      root[i] = s.matches ? s.window : 0;
    } else if (s.matches || desktop_.WindowCloaking(s.window, &s.desktop) != Cloaking::kHidden) {
      root[i] = above;
    }
  }

  // Each taking window, in z-order, followed by the windows it takes from the bottom up, so
  // that every owner comes before the windows it owns.
  std::unordered_map<WindowHandle, std::vector<std::size_t>> taken;  // top first
  std::vector<std::size_t> roots;
  for (std::size_t i = 0; i <= lowestMatch; ++i) {
    if (root[i] == 0) continue;
    if (root[i] == seen[i].window)
      roots.push_back(i);
    else
      taken[root[i]].push_back(i);
  }
  const auto add = [&](const SeenWindow& s) {
    hiddenWindows_.push_back(s.window);
    hiddenOwners_.push_back(s.processId);
    hiddenDesktops_.push_back(s.desktop);
  };
  for (std::size_t r : roots) {
    add(seen[r]);
    const auto family = taken.find(seen[r].window);
    if (family == taken.end()) continue;
    for (auto it = family->second.rbegin(); it != family->second.rend(); ++it) add(seen[*it]);
  }
}

void HideEngine::HideMatchingWindows() {
  const Turn turn(*this, Action::kHide);
  if (turn.Held()) return;
  isHidden_ = true;
  lastShown_.clear();
  hiddenWindows_.clear();
  hiddenOwners_.clear();
  hiddenDesktops_.clear();
  notHidden_.clear();
  settledVisible_.clear();
  recorded_ = false;
  // Nothing can edit the hide list during the walk: it runs on the thread that owns the editor.
  const HideList& hideList = hideList_();
  if (!hideList.Empty()) TakeMatchingWindows(hideList);
  if (!hiddenWindows_.empty()) {
    // Each owner is asked once, for the record and for the hide alike.
    for (std::size_t i = 0; i < hiddenWindows_.size(); ++i)
      if (hiddenOwners_[i] == 0) hiddenOwners_[i] = desktop_.WindowProcessId(hiddenWindows_[i]);
    // The record is made before any window disappears, so a crash mid-way loses nothing.
    observer_.AboutToHide(hiddenWindows_, hiddenOwners_);
    recorded_ = true;
    // The hides go out before the work that can wait, so that the windows' programs get them
    // as early as they can.
    std::vector<WindowHandle> refused;
    for (std::size_t i = 0; i < hiddenWindows_.size(); ++i)
      if (!desktop_.HideWindow(hiddenWindows_[i], hiddenOwners_[i]))
        refused.push_back(hiddenWindows_[i]);
    // A window the system would not hide is not hidden: the next restore leaves it alone.
    if (!refused.empty()) {
      DropFromHiddenSet(refused);
      notHidden_ = refused;
      observer_.HideNotTaken(refused);
    }
  }
  goneUpTo_ = 0;
  stoppedAt_ = static_cast<std::size_t>(-1);
  observer_.HiddenStateChanged(true);
  if (recorded_) observer_.WindowListStale();
}

bool HideEngine::HideStillGoing() {
  if (!isHidden_) return false;
  bool gone = false;
  for (; goneUpTo_ < hiddenWindows_.size(); ++goneUpTo_) {
    // A window that no longer exists reads as not visible: it has nothing left to take.
    if (!desktop_.IsWindowVisible(hiddenWindows_[goneUpTo_])) {
      gone = true;
      continue;
    }
    if (goneUpTo_ == stoppedAt_) continue;  // in view at two looks in a row: passed over
    stoppedAt_ = goneUpTo_;
    return gone;
  }
  return false;  // every window looked at has gone or was passed over
}

std::vector<WindowHandle> HideEngine::SettleHide() {
  std::vector<WindowHandle> visible;
  if (!isHidden_) return visible;
  for (std::size_t i = 0; i < hiddenWindows_.size(); ++i) {
    const WindowHandle w = hiddenWindows_[i];
    if (!desktop_.IsWindow(w) || !desktop_.IsWindowVisible(w)) continue;
    visible.push_back(w);
    settledVisible_.emplace_back(w, hiddenOwners_[i]);
  }
  if (visible.empty()) return visible;
  DropFromHiddenSet(visible);
  notHidden_.insert(notHidden_.end(), visible.begin(), visible.end());
  observer_.HideNotTaken(visible);
  observer_.WindowListStale();
  return visible;
}

void HideEngine::DropFromHiddenSet(const std::vector<WindowHandle>& windows) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < hiddenWindows_.size(); ++i) {
    if (std::find(windows.begin(), windows.end(), hiddenWindows_[i]) != windows.end()) continue;
    hiddenWindows_[kept] = hiddenWindows_[i];
    hiddenOwners_[kept] = hiddenOwners_[i];
    hiddenDesktops_[kept] = hiddenDesktops_[i];
    ++kept;
  }
  hiddenWindows_.resize(kept);
  hiddenOwners_.resize(kept);
  hiddenDesktops_.resize(kept);
}

bool HideEngine::WindowsCaughtUp() {
  const std::vector<WindowHandle>& windows = isHidden_ ? hiddenWindows_ : lastShown_;
  // A window that is gone has nothing left to take.
  for (WindowHandle w : windows)
    if (desktop_.IsWindow(w) && desktop_.IsWindowVisible(w) == isHidden_) return false;
  return true;
}

void HideEngine::RestoreHiddenWindows() {
  const Turn turn(*this, Action::kRestore);
  if (turn.Held()) return;
  isHidden_ = false;
  // The restore walks a set of its own: the engine's is empty from here on, so that nothing
  // that runs meanwhile changes or clears what this restore shows.
  const std::vector<WindowHandle> windows = std::move(hiddenWindows_);
  const std::vector<std::uint32_t> owners = std::move(hiddenOwners_);
  const std::vector<DesktopId> desktops = std::move(hiddenDesktops_);
  const std::vector<std::pair<WindowHandle, std::uint32_t>> settledVisible =
      std::move(settledVisible_);
  hiddenWindows_.clear();
  hiddenOwners_.clear();
  hiddenDesktops_.clear();
  settledVisible_.clear();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (!desktop_.IsWindow(windows[i])) continue;
    desktop_.ShowWindowNoActivate(windows[i], owners[i]);
    // Back to the desktop it was on, where the system lets a program move the window.
    if (desktops[i] != DesktopId{}) desktop_.MoveToDesktop(windows[i], desktops[i]);
  }
  // A window that was still visible when the hide settled may have taken its hide late (its
  // program was busy), or may take it yet: it is shown like the others, and the show waits in
  // its program's queue behind that hide, so that it never stays hidden. Showing a window that
  // is in view changes nothing.
  for (const auto& [window, processId] : settledVisible)
    if (desktop_.IsWindow(window)) desktop_.ShowWindowNoActivate(window, processId);
  lastShown_ = windows;
  observer_.HiddenStateChanged(false);
  if (!std::exchange(recorded_, false)) return;
  observer_.Restored();
  observer_.WindowListStale();
}

bool HideEngine::IsInHiddenSet(WindowHandle window) const {
  return std::find(hiddenWindows_.begin(), hiddenWindows_.end(), window) != hiddenWindows_.end();
}

}  // namespace velmora
