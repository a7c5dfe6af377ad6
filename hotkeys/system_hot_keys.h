// The hot keys over windows of a higher integrity level.
//
// Windows keeps a process's low-level keyboard hook from seeing the keys typed into a window
// of a higher integrity level than the process's own (an administrator's console, Task
// Manager, an installer): while such a window is in the foreground, the hook never hears the
// hot keys. The system's hot-key service (RegisterHotKey) delivers its WM_HOTKEY whatever has
// the focus, but it also takes the key from the program in front, which the hook never does.
// So the hot keys are registered with it only while the foreground window's process is of a
// higher level than the program's, or of one that cannot be read, and given back as soon as
// an ordinary window is in front again. A program that runs elevated itself sees every window
// through its hook and needs none of this.
//
// One press never acts twice. Windows calls the low-level hooks for a key event before it
// looks the event up among the registered hot keys, and puts a hot key's WM_HOTKEY at the
// front of the queue, ahead of what the hook posted: neither path can tell whether the other
// took the same press, so the two never hold the same hot key at the same time. Before a hot
// key is registered, the hook is told to leave it alone; only after it is unregistered is the
// hook told to take it again. The hook reads that at every event, and the system looks the
// event up right after the hook returned: a press that the hook acted on was seen before the
// registration and is looked up after the unregistration, so no WM_HOTKEY comes for it. (The
// one overlap left would need a whole registration, which follows a foreground change that a
// message brings to this thread, to fall between the hook's return and the system's look-up
// of the same event.) A WM_HOTKEY that arrives after the hot keys were given back (it was
// queued meanwhile) still acts: the hook had been told to leave that press alone. What the
// order costs is a press made in the very instant of a change, which neither path acts on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "hotkeys/hotkeys.h"
#include "platform/desktop.h"

namespace velmora {

// Integrity levels as Windows numbers them (the last part of the mandatory label).
constexpr std::uint32_t kIntegrityMedium = 0x2000;
constexpr std::uint32_t kIntegrityHigh = 0x3000;

// What the hot keys over elevated windows need of the system.
class SystemHotKeyService {
 public:
  virtual ~SystemHotKeyService() = default;
  // The window in the foreground now; 0 for none.
  virtual WindowHandle ForegroundWindow() = 0;
  // The integrity level of the process that owns the window; nothing when it cannot be read.
  virtual std::optional<std::uint32_t> WindowIntegrity(WindowHandle window) = 0;
  // Registers the combination, with exactly its modifiers, under id. 0, or the system's
  // error code.
  virtual std::uint32_t RegisterHotKey(int id, const HotKeyDef& combination) = 0;
  virtual void UnregisterHotKey(int id) = 0;
};

// The key combinations that fire the hot keys the way the hook fires them: the hook ignores a
// modifier that a definition does not require, and the system's service matches the
// modifiers exactly, so each definition is registered with every set of modifiers that holds
// its own. Each combination comes once; a definition without a key has none.
std::vector<HotKeyDef> SystemHotKeyCombinations(const HotKeyDef& hide, const HotKeyDef& options);

// What a press of the combination fires, as the hook would decide it.
HotKeyHits HitsOfCombination(const HotKeyDef& combination, const HotKeyDef& hide,
                             const HotKeyDef& options);

// A combination that the system refused, and its reason.
struct RefusedHotKey {
  HotKeyDef combination;
  std::uint32_t error = 0;
};

class ElevatedForegroundHotKeys {
 public:
  struct Actions {
    // From the next key event on, the hook leaves these hot keys to the system's service
    // (true), or takes them again (false).
    std::function<void(bool hide, bool options)> leaveToSystem;
    // Combinations the system refused, each told once per run.
    std::function<void(const std::vector<RefusedHotKey>&)> refused;
  };

  // ownIntegrity: the program's own level; nothing when it cannot be read, which counts as an
  // ordinary one.
  ElevatedForegroundHotKeys(SystemHotKeyService& service, std::optional<std::uint32_t> ownIntegrity,
                            Actions actions);
  ~ElevatedForegroundHotKeys();
  ElevatedForegroundHotKeys(const ElevatedForegroundHotKeys&) = delete;
  ElevatedForegroundHotKeys& operator=(const ElevatedForegroundHotKeys&) = delete;

  // False when the program runs elevated: then nothing is ever registered.
  bool Needed() const { return needed_; }

  // The foreground is followed from here on (until Stop); it is checked at once.
  void Start();
  // The hot keys changed (or were set for the first time): registered afresh when they are
  // registered, and the foreground is checked again.
  void SetHotKeys(const HotKeyDef& hide, const HotKeyDef& options);
  // Another window came to the foreground.
  void ForegroundChanged(WindowHandle window);
  // WM_HOTKEY with this id: the hot keys to act on, also when it was queued before the hot
  // keys were given back; none for an id this object did not register.
  HotKeyHits Pressed(int id) const;
  // Gives the hot keys back and follows the foreground no more.
  void Stop();

  // True while combinations are registered with the system's service.
  bool Registered() const { return !registrations_.empty(); }
  // The id of each registered combination (for the tests).
  const std::vector<std::pair<int, HotKeyDef>>& Registrations() const { return registrations_; }

  // The id of the first combination; the others follow it.
  static constexpr int kFirstId = 0x5648;

 private:
  bool WantsSystem(WindowHandle foreground);
  void Register();
  void Unregister();

  SystemHotKeyService& service_;
  Actions actions_;
  std::uint32_t ownLevel_;
  bool needed_;
  bool started_ = false;
  bool elevatedInFront_ = false;  // the hot keys were registered for the window in front
  HotKeyDef hide_;
  HotKeyDef options_;
  std::vector<std::pair<int, HotKeyDef>> registrations_;  // those the system accepted
  std::vector<HotKeyHits> hitsById_;  // of the last registration, by id from kFirstId
  std::set<std::uint32_t> told_;      // packed combinations told
};

}  // namespace velmora
