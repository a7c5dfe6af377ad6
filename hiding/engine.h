// The hide/restore toggle and its record of the windows it hid.
#pragma once

#include <functional>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "hiding/hide_list.h"
#include "platform/desktop.h"

namespace velmora {

// What the engine tells the rest of the program after each action.
class EngineObserver {
 public:
  virtual ~EngineObserver() = default;
  // The Hide captions (tray menu and button) and the tray picture for the new state.
  virtual void HiddenStateChanged(bool hidden) = 0;
  // The windows about to be hidden, before the first one is; a durable record goes here.
  virtual void AboutToHide(const std::vector<WindowHandle>& windows) { (void)windows; }
  // The recorded windows were shown again (also at shutdown).
  virtual void Restored() {}
  // A hide or restore changed windows: the window list must be rebuilt.
  virtual void WindowListStale() = 0;
};

// The program paths of windows' processes, each process asked once while this lives.
class ProgramNames {
 public:
  explicit ProgramNames(Desktop& desktop) : desktop_(desktop) {}
  // The window's program's full path; nullptr when it cannot be named.
  const std::u16string* Of(WindowHandle window);

 private:
  Desktop& desktop_;
  std::unordered_map<std::uint32_t, std::optional<std::u16string>> paths_;
};

class HideEngine {
 public:
  // hideList gives the hide list as prepared from the editor's current text; it is asked at
  // every hide action, and must not parse the text then.
  HideEngine(Desktop& desktop, std::function<const HideList&()> hideList, EngineObserver& observer);

  void ToggleHide();
  void HideMatchingWindows();
  void RestoreHiddenWindows();

  bool IsHidden() const { return isHidden_; }
  int HiddenCount() const { return static_cast<int>(hiddenWindows_.size()); }
  const std::vector<WindowHandle>& HiddenWindows() const { return hiddenWindows_; }
  bool IsInHiddenSet(WindowHandle window) const;

 private:
  Desktop& desktop_;
  std::function<const HideList&()> hideList_;
  EngineObserver& observer_;
  bool isHidden_ = false;
  // Grows with the walk, so no matching window is ever left unrecorded.
  std::vector<WindowHandle> hiddenWindows_;
};

}  // namespace velmora
