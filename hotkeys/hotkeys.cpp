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

}  // namespace velmora
