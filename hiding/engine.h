// The hide/restore toggle and its record of the windows it hid.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "hiding/hide_list.h"
#include "platform/desktop.h"

namespace velmora {

// What the engine tells the rest of the program during each action. A hide calls
// AboutToHide, hides the windows, then HiddenStateChanged and WindowListStale; a restore shows
// the windows, then calls HiddenStateChanged, Restored and WindowListStale. What the user waits
// for (the windows) comes first, what can wait (captions, the tray picture, the list) after.
class EngineObserver {
 public:
  virtual ~EngineObserver() = default;
  // The Hide captions (tray menu and button) and the tray picture for the new state.
  virtual void HiddenStateChanged(bool hidden) = 0;
  // The windows about to be hidden, with the id of each one's owner process (0 where it
  // cannot be told), before the first one is; a durable record goes here.
  virtual void AboutToHide(const std::vector<WindowHandle>& windows,
                           const std::vector<std::uint32_t>& processIds) {
    (void)windows;
    (void)processIds;
  }
  // The recorded windows were shown again (also at shutdown).
  virtual void Restored() {}
  // A hide or restore changed windows: the window list must be rebuilt.
  virtual void WindowListStale() = 0;
};

// The program paths of windows' processes, each process asked once while this lives.
class ProgramNames {
 public:
  explicit ProgramNames(Desktop& desktop) : desktop_(desktop) {}
  // The full path of the process's program; nullptr when it cannot be named.
  const std::u16string* Of(std::uint32_t processId);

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
  enum class Action { kToggle, kHide, kRestore };
  // One action at a time: a request made while one runs (from inside a call it makes, such
  // as a message loop that runs while the system waits on another program) is held and
  // carried out after it, in the order made.
  class Turn {
   public:
    Turn(HideEngine& engine, Action action);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool Held() const { return held_; }

   private:
    HideEngine& engine_;
    bool held_;
  };
  void Run(Action action);

  Desktop& desktop_;
  std::function<const HideList&()> hideList_;
  EngineObserver& observer_;
  bool isHidden_ = false;
  // Grows with the walk, so no matching window is ever left unrecorded.
  std::vector<WindowHandle> hiddenWindows_;
  // The owner of each hidden window, asked once per window per hide (0: cannot be told).
  std::vector<std::uint32_t> hiddenOwners_;
  bool acting_ = false;
  std::vector<Action> held_;
};

}  // namespace velmora
