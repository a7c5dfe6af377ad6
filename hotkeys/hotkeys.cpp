#include "hotkeys/hotkeys.h"

namespace velmora {

namespace {

const char* NamedKey(std::uint32_t key) {
  static const char* const kFunctionKeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};
  switch (key) {
    case 0x21: return "PgUp";
    case 0x22: return "PgDown";
    case 0x23: return "End";
    case 0x24: return "Home";
    case 0x2D: return "Ins";
    default: break;
  }
  if (key >= 0x70 && key <= 0x7B) return kFunctionKeys[key - 0x70];
  return nullptr;
}

}  // namespace

std::string HotKeyName(HotKeyDef def) {
  std::string text;
  const std::uint32_t low = def.Key & 0xFF;
  if ((low >= 0x30 && low <= 0x39) || (low >= 0x41 && low <= 0x5A)) {
    text = std::string(1, static_cast<char>(low));
  } else if (const char* name = NamedKey(def.Key)) {
    text = name;
  }
  if (def.Alt) text = "Alt + " + text;
  if (def.Shift) text = "Shift + " + text;
  if (def.Ctrl) text = "Ctrl + " + text;
  return text;
}

std::optional<HotKeyDef> CaptureHotKey(std::uint16_t virtualKey, bool shiftDown, bool ctrlDown,
                                       std::uint32_t keyData) {
  HotKeyDef candidate;
  candidate.Key = virtualKey;
  if (HotKeyName(candidate).empty()) return std::nullopt;
  candidate.Shift = shiftDown;
  candidate.Ctrl = ctrlDown;
  candidate.Alt = (keyData & (1u << 29)) != 0;
  return candidate;
}

std::uint8_t ModifierTracker::Bit(std::uint32_t vk) {
  switch (vk) {
    case kVkShift:  // a bare Shift from a program's input counts as the left one
    case kVkLShift: return 1;
    case kVkRShift: return 2;
    case kVkControl:
    case kVkLControl: return 4;
    case kVkRControl: return 8;
    default: return 0;
  }
}

void ModifierTracker::Observe(const KeyEvent& event) {
  const std::uint8_t bit = Bit(event.vkCode);
  if (bit == 0) return;
  if (event.message == kWmKeyDown || event.message == kWmSysKeyDown) bits_ |= bit;
  if (event.message == kWmKeyUp || event.message == kWmSysKeyUp) bits_ &= static_cast<std::uint8_t>(~bit);
}

bool ModifierTracker::IsDown(std::uint32_t vk) const {
  if (vk == kVkShift) return (bits_ & 3) != 0;
  if (vk == kVkControl) return (bits_ & 12) != 0;
  return (bits_ & Bit(vk)) != 0;
}

void ModifierTracker::Forget(std::uint32_t vk) {
  if (vk == kVkShift) bits_ &= static_cast<std::uint8_t>(~3);
  if (vk == kVkControl) bits_ &= static_cast<std::uint8_t>(~12);
}

bool HeldKeys::NoteIsRepeat(const KeyEvent& event) {
  if (event.code != 0) return false;
  const std::uint32_t vk = event.vkCode & 0xFF;
  const std::uint32_t bit = 1u << (vk & 31);
  std::uint32_t& word = bits_[vk >> 5];
  if (event.message == kWmKeyDown || event.message == kWmSysKeyDown) {
    const bool repeat = (word & bit) != 0;
    word |= bit;
    return repeat;
  }
  if (event.message == kWmKeyUp || event.message == kWmSysKeyUp) word &= ~bit;
  return false;
}

void HeldKeys::Clear() {
  for (std::uint32_t& word : bits_) word = 0;
}

namespace {
// One definition in 16 bits: the key's low byte, then Shift, Ctrl and Alt.
std::uint32_t PackOne(const HotKeyDef& def) {
  return (def.Key & 0xFF) | (def.Shift ? 0x100u : 0) | (def.Ctrl ? 0x200u : 0) |
         (def.Alt ? 0x400u : 0);
}

HotKeyDef UnpackOne(std::uint32_t bits) {
  return {bits & 0xFF, (bits & 0x100) != 0, (bits & 0x200) != 0, (bits & 0x400) != 0};
}
}  // namespace

std::uint32_t PackHotKeys(const HotKeyDef& hide, const HotKeyDef& options) {
  return PackOne(hide) | (PackOne(options) << 16);
}

HotKeyPair UnpackHotKeys(std::uint32_t packed) {
  return {UnpackOne(packed & 0xFFFF), UnpackOne(packed >> 16)};
}

}  // namespace velmora
