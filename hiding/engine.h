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
// AboutToHide, hides the windows, calls HideNotTaken when the system refused some, then
// HiddenStateChanged and WindowListStale; a restore shows the windows, then calls
// HiddenStateChanged, Restored and WindowListStale. What the user waits for (the windows)
// comes first, what can wait (captions, the tray picture, the list) after.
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
  // These windows of the hide did not go (the system refused to hide them, or they were still
  // visible when the hide settled): they have left the hidden set, and a durable record must
  // drop them too.
  virtual void HideNotTaken(const std::vector<WindowHandle>& windows) { (void)windows; }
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
  // The program the window stands for: its process's, except for a Store app's frame, which
  // stands for its app (nullptr when the app cannot be found: a frame never stands for the
  // frame host, whose line would take every Store app). Only the frame host's windows are
  // asked whether they are frames.
  const std::u16string* OfWindow(WindowHandle window, std::uint32_t processId);

 private:
  Desktop& desktop_;
  std::unordered_map<std::uint32_t, std::optional<std::u16string>> paths_;
};

// A hide takes every visible window whose title (or program) the hide list matches, and with
// each one the visible windows it owns (their GW_OWNER chain leads to it), whatever their
// titles: a Find box, tool palettes, property sheets. Windows DWM cloaks out of the user's sight
// are left alone; windows on other virtual desktops are taken with their desktop. The hidden
// set holds the windows the hide took, in the order a restore shows them: each owner before the
// windows it owns, so that they come back above it. A window the system refused to hide, or
// that is still visible when the hide settles (SettleHide), is not in it.
class HideEngine {
 public:
  // hideList gives the hide list as prepared from the editor's current text; it is asked at
  // every hide action, and must not parse the text then.
  HideEngine(Desktop& desktop, std::function<const HideList&()> hideList, EngineObserver& observer);

  void ToggleHide();
  void HideMatchingWindows();
  void RestoreHiddenWindows();
  // The hide has had its time: the windows of the hidden set that are still visible leave it
  // (their programs showed them again, or never hid them) and join WindowsNotHidden. Returns
  // them. A restore still shows one of them if it has gone meanwhile, late.
  std::vector<WindowHandle> SettleHide();
  // Whether the windows' programs are still taking the hide: since the last call (or the hide),
  // more windows of the hidden set have gone from view, and some are still in view. A window on
  // its way is no window that could not be hidden: thousands of windows take seconds to go, one
  // program's at a time, and the hide settles only once a look finds no more of them gone.
  // The windows go in the order they were asked to, so each look goes on from where the last
  // one stopped, at the first window still in view; a window that stopped two looks in a row
  // (one whose program will not hide it) is passed over. A look costs a request or two per
  // window gone since the last one, however many windows the hide took.
  bool HideStillGoing();

  bool IsHidden() const { return isHidden_; }
  // Whether the windows have taken the last action: every window of the hide is gone from
  // view, or every window of the restore is in view again (or no longer exists). Hides and
  // shows go out without waiting, and a busy program takes them late.
  bool WindowsCaughtUp();
  int HiddenCount() const { return static_cast<int>(hiddenWindows_.size()); }
  // In restore order: owners before the windows they own.
  const std::vector<WindowHandle>& HiddenWindows() const { return hiddenWindows_; }
  // The virtual desktop of each hidden window, at the same index (all zero: the current one, or
  // not known).
  const std::vector<DesktopId>& HiddenDesktops() const { return hiddenDesktops_; }
  // The windows of the last hide that did not go, in the hide's order.
  const std::vector<WindowHandle>& WindowsNotHidden() const { return notHidden_; }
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
  std::vector<DesktopId> hiddenDesktops_;
  std::vector<WindowHandle> lastShown_;  // by the last restore
  std::vector<WindowHandle> notHidden_;
  // Left the set when the hide settled; each with its process id.
  std::vector<std::pair<WindowHandle, std::uint32_t>> settledVisible_;
  bool recorded_ = false;  // the hide made a record, which the restore ends
  // HideStillGoing's place in the hidden set: the windows before it have gone from view, or
  // were passed over; stoppedAt_ is where its last look stopped (-1: nowhere yet).
  std::size_t goneUpTo_ = 0;
  std::size_t stoppedAt_ = static_cast<std::size_t>(-1);

  void TakeMatchingWindows(const HideList& hideList);
  void DropFromHiddenSet(const std::vector<WindowHandle>& windows);
};

}  // namespace velmora
