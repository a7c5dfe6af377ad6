#include "hotkeys/hotkeys.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

TEST(HotKeyName, NamesEveryKeyOfTheTables) {
  struct Case {
    HotKeyDef def;
    const char* name;
  } cases[] = {
      {{0x30}, "0"}, {{0x39}, "9"}, {{0x41}, "A"}, {{0x5A}, "Z"},
      {{0x21}, "PgUp"}, {{0x22}, "PgDown"}, {{0x23}, "End"}, {{0x24}, "Home"}, {{0x2D}, "Ins"},
      {{0x70}, "F1"}, {{0x71}, "F2"}, {{0x72}, "F3"}, {{0x73}, "F4"}, {{0x74}, "F5"},
      {{0x75}, "F6"}, {{0x76}, "F7"}, {{0x77}, "F8"}, {{0x78}, "F9"}, {{0x79}, "F10"},
      {{0x7A}, "F11"}, {{0x7B}, "F12"},
      {{0x2F}, ""}, {{0x3A}, ""}, {{0x40}, ""}, {{0x5B}, ""}, {{0x7C}, ""}, {{0x2E}, ""},
      {{0x0}, ""}, {{0x10}, ""}, {{0x65}, ""},
      {{0x141}, "A"},     // above 255: the character rule looks at the low byte only
      {{0x17B}, ""},      // the named-key table looks at the whole value
      {{0x7B, true}, "Shift + F12"},
      {{0x7A, true}, "Shift + F11"},
      {{0x7B, true, true, true}, "Ctrl + Shift + Alt + F12"},
      {{0x35, false, true, true}, "Ctrl + Alt + 5"},
      {{0x0, false, true}, "Ctrl + "},
      {{0x0, true, true, true}, "Ctrl + Shift + Alt + "},
  };
  for (const Case& c : cases) EXPECT_EQ(HotKeyName(c.def), c.name) << std::hex << c.def.Key;
}

constexpr std::uint32_t kAltBit = 1u << 29;

TEST(CaptureHotKey, IgnoresKeysWithoutANameAndTakesTheModifiers) {
  // Modifiers alone, arrows, Space, Enter, Esc, Tab, Del, number pad, F13+, punctuation.
  for (std::uint16_t vk : {0x10, 0x11, 0x12, 0x25, 0x26, 0x27, 0x28, 0x20, 0x0D, 0x1B, 0x09, 0x2E,
                           0x60, 0x65, 0x6B, 0x7C, 0x87, 0xBA, 0xBC, 0xBE, 0xC0}) {
    EXPECT_FALSE(CaptureHotKey(vk, true, true, kAltBit).has_value()) << std::hex << vk;
  }
  struct Case {
    std::uint16_t vk;
    bool shift, ctrl;
    std::uint32_t keyData;
    const char* name;
  } cases[] = {
      {0x35, false, false, kAltBit, "Alt + 5"},
      {0x5A, true, true, kAltBit | 0x2C0001, "Ctrl + Shift + Alt + Z"},
      {0x7B, true, false, 0, "Shift + F12"},
      {0x79, false, false, 0, "F10"},
      {0x41, false, false, 0x1E0001, "A"},  // other key-data bits do not count
  };
  for (const Case& c : cases) {
    auto def = CaptureHotKey(c.vk, c.shift, c.ctrl, c.keyData);
    ASSERT_TRUE(def.has_value()) << c.name;
    EXPECT_EQ(def->Key, c.vk);
    EXPECT_EQ(HotKeyName(*def), c.name);
  }
}

struct HookStep {
  KeyEvent event;
  std::set<std::uint32_t> down;  // modifiers held, as GetKeyState reports them
  bool hide, options;
};

struct HookCase {
  const char* name;
  HotKeyDef hide, options;
  std::vector<HookStep> steps;
};

KeyEvent Down(std::uint32_t vk, std::uint32_t flags = 0) { return {0, kWmKeyDown, vk, flags}; }

TEST(MatchHotKeys, DecidesFromOneEvent) {
  const HotKeyDef f12{kVkF12};
  const HotKeyDef altF12{kVkF12, false, false, true};
  const HookCase cases[] = {
      {"defaults: Shift+F12 hides, Shift+F11 shows options",
       kDefaultHideHotKey,
       kDefaultOptionsHotKey,
       {{Down(kVkF12), {kVkShift}, true, false}, {Down(kVkF11), {kVkShift}, false, true}}},
      {"unrequired modifiers are ignored",
       kDefaultHideHotKey,
       kDefaultOptionsHotKey,
       {{Down(kVkF12), {kVkShift, kVkControl}, true, false},
        {Down(kVkF12, kLlkhfAltDown), {kVkShift}, true, false},
        {{0, kWmSysKeyDown, kVkF12, kLlkhfAltDown}, {kVkShift}, true, false}}},
      {"plain F12 does nothing with the defaults",
       kDefaultHideHotKey,
       kDefaultOptionsHotKey,
       {{Down(kVkF12), {}, false, false}, {Down(kVkF12), {kVkControl}, false, false}}},
      {"F12 and Shift+F12: Shift+F12 fires both, F12 only hides",
       f12,
       kDefaultHideHotKey,
       {{Down(kVkF12), {kVkShift}, true, true}, {Down(kVkF12), {}, true, false}}},
      {"equal definitions fire both on every press",
       kDefaultHideHotKey,
       kDefaultHideHotKey,
       {{Down(kVkF12), {kVkShift}, true, true}, {Down(kVkF12), {kVkShift}, true, true}}},
      {"key-ups and non-action codes never act",
       f12,
       f12,
       {{{0, kWmKeyUp, kVkF12, 0}, {}, false, false},
        {{0, kWmSysKeyUp, kVkF12, 0}, {}, false, false},
        {{3, kWmKeyDown, kVkF12, 0}, {}, false, false}}},
      {"Alt is read from the event flags only",
       altF12,
       kDefaultOptionsHotKey,
       {{Down(kVkF12, kLlkhfAltDown), {}, true, false}, {Down(kVkF12), {0x12}, false, false}}},
      {"Key above 255 fires on its low byte, the key its name shows",
       {0x141, true},
       {0x37B},
       {{Down(0x41), {kVkShift}, true, false},
        {Down(0x41), {}, false, false},
        {Down(0x141 & 0xFFFF), {kVkShift}, false, false},
        {Down(kVkF12), {}, false, true},
        {Down(0x7A), {}, false, false}}},
      {"auto-repeat key-downs fire again",
       kDefaultHideHotKey,
       kDefaultOptionsHotKey,
       {{Down(kVkF12), {kVkShift}, true, false},
        {Down(kVkF12), {kVkShift}, true, false},
        {Down(kVkF12), {kVkShift}, true, false}}},
  };
  for (const HookCase& c : cases) {
    for (const HookStep& s : c.steps) {
      HotKeyHits hits = MatchHotKeys(s.event, c.hide, c.options,
                                     [&](std::uint32_t vk) { return s.down.count(vk) != 0; });
      EXPECT_EQ(hits.hide, s.hide) << c.name;
      EXPECT_EQ(hits.options, s.options) << c.name;
    }
  }
}

TEST(MatchHotKeys, AsksForKeyStateOnlyAfterTheKeyCodeMatched) {
  int queries = 0;
  auto count = [&](std::uint32_t) {
    ++queries;
    return true;
  };
  for (std::uint32_t vk = 0; vk < 256; ++vk)
    if (vk != kVkF11 && vk != kVkF12)
      MatchHotKeys(Down(vk), kDefaultHideHotKey, kDefaultOptionsHotKey, count);
  EXPECT_EQ(queries, 0);
  MatchHotKeys(Down(kVkF12), {kVkF12, true, true}, kDefaultOptionsHotKey,
               [&](std::uint32_t) { return ++queries, false; });
  EXPECT_EQ(queries, 1);  // Shift was up, so Ctrl is not looked at
}

}  // namespace
}  // namespace velmora
