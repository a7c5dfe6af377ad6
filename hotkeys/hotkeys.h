// Hot-key definitions, their display names, their capture in a key field and the
// keyboard hook's decision. Pure functions of their inputs, so tables of cases test them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

struct HotKeyDef {
  // Virtual-key code. Events are matched on its low byte, the part its name is made from, so
  // that a stored value above 255 fires on the key its name shows.
  std::uint32_t Key = 0;
  bool Shift = false;     // each flag: the modifier is required; false never means "released"
  bool Ctrl = false;
  bool Alt = false;
  bool operator==(const HotKeyDef& o) const {
    return Key == o.Key && Shift == o.Shift && Ctrl == o.Ctrl && Alt == o.Alt;
  }
};

constexpr std::uint32_t kVkShift = 0x10;
constexpr std::uint32_t kVkControl = 0x11;
constexpr std::uint32_t kVkF11 = 0x7A;
constexpr std::uint32_t kVkF12 = 0x7B;

constexpr HotKeyDef kDefaultHideHotKey{kVkF12, true, false, false};
constexpr HotKeyDef kDefaultOptionsHotKey{kVkF11, true, false, false};

// "Ctrl + Shift + Alt + F12" and the like; prefixes stand even when the key has no name.
std::string HotKeyName(HotKeyDef def);

// A key-down in a key field. Returns the new definition, or nothing when the key has no
// name (modifiers alone, arrows, Space, the number pad, ...), which leaves the field as is.
std::optional<HotKeyDef> CaptureHotKey(std::uint16_t virtualKey, bool shiftDown, bool ctrlDown,
                                       std::uint32_t keyData);

// A low-level keyboard event as the hook receives it.
struct KeyEvent {
  int code = 0;                // HC_ACTION is 0
  std::uint32_t message = 0;   // WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, ...
  std::uint32_t vkCode = 0;
  std::uint32_t flags = 0;     // LLKHF_ALTDOWN is 0x20
};

constexpr std::uint32_t kWmKeyDown = 0x100;
constexpr std::uint32_t kWmKeyUp = 0x101;
constexpr std::uint32_t kWmSysKeyDown = 0x104;
constexpr std::uint32_t kWmSysKeyUp = 0x105;
constexpr std::uint32_t kLlkhfAltDown = 0x20;

struct HotKeyHits {
  bool hide = false;
  bool options = false;
};

namespace detail {
template <class KeyIsDown>
bool MatchesOne(const KeyEvent& event, const HotKeyDef& def, KeyIsDown& keyIsDown) {
  if (event.vkCode != (def.Key & 0xFF)) return false;
  if (def.Shift && !keyIsDown(kVkShift)) return false;
  if (def.Ctrl && !keyIsDown(kVkControl)) return false;
  if (def.Alt && (event.flags & kLlkhfAltDown) == 0) return false;
  return true;
}
}  // namespace detail

// Decides both hot keys from one event, before either action runs. keyIsDown(vk) is asked
// only after the key code matched and only for a required modifier, so an ordinary key
// costs two comparisons. It is a template so that the hook's call inlines.
template <class KeyIsDown>
HotKeyHits MatchHotKeys(const KeyEvent& event, const HotKeyDef& hide, const HotKeyDef& options,
                        KeyIsDown&& keyIsDown) {
  HotKeyHits hits;
  if (event.code != 0) return hits;
  if (event.message != kWmKeyDown && event.message != kWmSysKeyDown) return hits;
  hits.hide = detail::MatchesOne(event, hide, keyIsDown);
  hits.options = detail::MatchesOne(event, options, keyIsDown);
  return hits;
}

// ---- the hook's own thread ----------------------------------------------------------------

// The modifier keys as low-level keyboard events name them: left and right apart.
constexpr std::uint32_t kVkLShift = 0xA0;
constexpr std::uint32_t kVkRShift = 0xA1;
constexpr std::uint32_t kVkLControl = 0xA2;
constexpr std::uint32_t kVkRControl = 0xA3;

// Shift and Ctrl as the hook's own event stream shows them. The hook runs on a thread that
// never has the keyboard focus, and the thread key state (GetKeyState) of such a thread does
// not follow the keyboard, so the hook keeps its own: every key-down and key-up of a
// modifier, left and right apart, so that releasing one Shift while the other is held leaves
// Shift down.
class ModifierTracker {
 public:
  // Takes the state from the keyboard as it is now (down(vk) for the four left and right
  // codes): when the hook is installed, and again when it is installed afresh, since it saw
  // nothing in between.
  template <class IsDown>
  void Seed(IsDown&& down) {
    bits_ = 0;
    for (std::uint32_t vk : {kVkLShift, kVkRShift, kVkLControl, kVkRControl})
      if (down(vk)) bits_ |= Bit(vk);
  }
  // Notes one event of the hook; every other key leaves the state alone.
  void Observe(const KeyEvent& event);
  // kVkShift or kVkControl: either of its two keys is down.
  bool IsDown(std::uint32_t vk) const;
  // Both keys of the modifier are up after all: a key-up that the hook never saw.
  void Forget(std::uint32_t vk);

 private:
  static std::uint8_t Bit(std::uint32_t vk);
  std::uint8_t bits_ = 0;
};

// The hook thread's decision over one event: MatchHotKeys over the tracked modifiers, then
// the event is noted (a modifier's own event counts from the next event on, as the key state
// does). A required modifier that the tracker holds down counts only when the keyboard's
// asynchronous state (asyncIsDown) agrees; where it does not, a key-up went past the hook
// (the secure desktop of Ctrl+Alt+Del takes the keys from every hook, for one) and the
// tracker forgets it, so that a modifier is never stuck down. The asynchronous state is asked
// only on that path: after the key code matched and for a modifier the tracker holds down.
template <class AsyncIsDown>
HotKeyHits DecideOnHookThread(const KeyEvent& event, const HotKeyDef& hide,
                              const HotKeyDef& options, ModifierTracker& modifiers,
                              AsyncIsDown&& asyncIsDown) {
  auto isDown = [&](std::uint32_t vk) {
    if (!modifiers.IsDown(vk)) return false;
    if (asyncIsDown(vk)) return true;
    modifiers.Forget(vk);
    return false;
  };
  const HotKeyHits hits = MatchHotKeys(event, hide, options, isDown);
  if (event.code == 0) modifiers.Observe(event);
  return hits;
}

// The keys that are down as the hook's own events show them, to tell a key held down (whose
// key-downs the keyboard repeats) from a press.
class HeldKeys {
 public:
  // Notes the event; true for a key-down of a key that was down already: an auto-repeat.
  bool NoteIsRepeat(const KeyEvent& event);
  // All up: the hook saw nothing for a while (it was installed afresh).
  void Clear();

 private:
  std::uint32_t bits_[8] = {};
};

// The work of each hot key that is waiting or running, counted across the hook's thread and
// the user-interface thread. A press is always let through; a repeat only when none of its
// hot key's work is outstanding, so that a held key keeps toggling while it is held, never
// piles up work, and settles within one toggle's time once it is let go.
class HotKeyBacklog {
 public:
  enum Key { kHide = 0, kOptions = 1 };
  // On the hook's thread: whether this key-down's work is to be posted; a posted one counts
  // as outstanding until Done.
  bool Admit(Key key, bool repeat) {
    if (repeat && outstanding_[key].load(std::memory_order_acquire) > 0) return false;
    outstanding_[key].fetch_add(1, std::memory_order_acq_rel);
    return true;
  }
  // On the user-interface thread: the work of one admitted key-down has run, or was dropped.
  // Never below none: a key-down posted by a thread that was replaced meanwhile may still
  // arrive after the Reset.
  void Done(Key key) {
    int n = outstanding_[key].load(std::memory_order_acquire);
    while (n > 0 && !outstanding_[key].compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
    }
  }
  int Outstanding(Key key) const { return outstanding_[key].load(std::memory_order_acquire); }
  void Reset() {
    outstanding_[kHide].store(0);
    outstanding_[kOptions].store(0);
  }

 private:
  std::atomic<int> outstanding_[2] = {0, 0};
};

// Whether the hook still gets the keys, judged by a second view of the keyboard that Windows
// cannot take away silently (raw input): the hook notes each key-down it is called with, the
// second view each key-down it sees. A hook that Windows removed sees none while the second
// view goes on seeing them. Since the hook is called before the second view hears of the same
// key, a live hook has always noted a key-down since the second view's last one.
class HookHealth {
 public:
  // On the hook's thread, in the callback.
  void HookSawKeyDown() { ++hookDowns_; }
  // For each key-down of the second view; true when the hook missed kMissesToAct key-downs in
  // a row and is to be installed afresh (which the caller then tells with Reinstalled).
  bool SecondViewSawKeyDown() {
    misses_ = hookDowns_ == lastHookDowns_ ? misses_ + 1 : 0;
    lastHookDowns_ = hookDowns_;
    return misses_ >= kMissesToAct;
  }
  void Reinstalled() { misses_ = 0; }
  // The hook missed the key-down the second view saw last.
  bool LastMissed() const { return misses_ > 0; }
  static constexpr int kMissesToAct = 2;

 private:
  std::uint32_t hookDowns_ = 0;
  std::uint32_t lastHookDowns_ = 0;
  int misses_ = 0;
};

// The two definitions in the form the hook decides by, packed into one 32-bit word, so that
// the hook's thread reads both with one atomic load and never sees half of an old pair with
// half of a new one. Events are matched on the key's low byte (see HotKeyDef), so that is all
// the word keeps of the key: the pair it gives back decides every event as the original does.
struct HotKeyPair {
  HotKeyDef hide;
  HotKeyDef options;
};
std::uint32_t PackHotKeys(const HotKeyDef& hide, const HotKeyDef& options);
HotKeyPair UnpackHotKeys(std::uint32_t packed);

// The hot keys as the hook's thread sees them: published by the user-interface thread (the
// defaults and the settings at start, a capture in a key field, OK), read at every key event.
class HotKeySnapshot {
 public:
  void Publish(const HotKeyDef& hide, const HotKeyDef& options) {
    packed_.store(PackHotKeys(hide, options), std::memory_order_release);
  }
  HotKeyPair Read() const { return UnpackHotKeys(packed_.load(std::memory_order_acquire)); }

  // The hot keys whose presses the system's hot-key service delivers for now: the hook does
  // not act on them (see ElevatedForegroundHotKeys, which says why no press acts twice).
  void LeaveToSystem(bool hide, bool options) {
    leftToSystem_.store((hide ? 1u : 0u) | (options ? 2u : 0u));
  }
  // The hits of one event that the hook acts on.
  HotKeyHits HookHits(HotKeyHits hits) const {
    const unsigned left = leftToSystem_.load();
    if (left & 1u) hits.hide = false;
    if (left & 2u) hits.options = false;
    return hits;
  }

 private:
  std::atomic<std::uint32_t> packed_{0};
  std::atomic<unsigned> leftToSystem_{0};
};

}  // namespace velmora
