// Hot-key definitions, their display names, their capture in a key field and the
// keyboard hook's decision. Pure functions of their inputs, so tables of cases test them.
#pragma once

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

}  // namespace velmora
