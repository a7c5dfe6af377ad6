#include "hotkeys/hotkeys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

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

// The hook's thread learns Shift and Ctrl from its own events. Each step is one event, with
// what the keyboard's asynchronous state reports at that moment (asked only to confirm a
// modifier the tracker holds down).
struct ThreadStep {
  KeyEvent event;
  std::set<std::uint32_t> async;
  bool hide, options;
};

struct ThreadCase {
  const char* name;
  HotKeyDef hide, options;
  std::set<std::uint32_t> seed;  // held when the hook was installed
  std::vector<ThreadStep> steps;
};

KeyEvent Up(std::uint32_t vk) { return {0, kWmKeyUp, vk, 0x80}; }

TEST(DecideOnHookThread, TracksTheModifiersFromTheHooksOwnEvents) {
  const std::set<std::uint32_t> shift{kVkShift}, none{};
  const HotKeyDef ctrlShiftF12{kVkF12, true, true};
  const ThreadCase cases[] = {
      {"Shift+F12 hides, F12 after Shift's release does not",
       kDefaultHideHotKey, kDefaultOptionsHotKey, {},
       {{Down(kVkLShift), none, false, false},
        {Down(kVkF12), shift, true, false},
        {Down(kVkF11), shift, false, true},
        {Up(kVkLShift), shift, false, false},
        {Down(kVkF12), none, false, false}}},
      {"a modifier's own key-down counts from the next event on",
       {kVkLShift, true}, kDefaultOptionsHotKey, {},
       {{Down(kVkLShift), shift, false, false}, {Down(kVkLShift), shift, true, false}}},
      {"releasing one Shift while the other is held leaves Shift down",
       kDefaultHideHotKey, kDefaultOptionsHotKey, {},
       {{Down(kVkRShift), none, false, false},
        {Down(kVkLShift), none, false, false},
        {Up(kVkLShift), none, false, false},
        {Down(kVkF12), shift, true, false},
        {Up(kVkRShift), none, false, false},
        {Down(kVkF12), shift, false, false}}},
      {"a bare Shift or Ctrl from a program's input counts as the left key",
       ctrlShiftF12, kDefaultOptionsHotKey, {},
       {{Down(kVkShift), none, false, false},
        {Down(kVkControl), none, false, false},
        {Down(kVkF12), {kVkShift, kVkControl}, true, false},
        {Up(kVkControl), none, false, false},
        {Down(kVkF12), {kVkShift, kVkControl}, false, false},
        {Up(kVkShift), none, false, false},
        {Down(kVkF12), shift, false, false}}},
      {"Ctrl and Shift both required, from either side; Alt from the event's flags",
       ctrlShiftF12, {kVkF11, false, false, true}, {},
       {{Down(kVkRControl), none, false, false},
        {Down(kVkF12), shift, false, false},
        {Down(kVkRShift), none, false, false},
        {Down(kVkF12), {kVkShift, kVkControl}, true, false},
        {{0, kWmSysKeyDown, kVkF11, kLlkhfAltDown}, none, false, true}}},
      {"held when the hook was installed: the seed has it",
       kDefaultHideHotKey, kDefaultOptionsHotKey, {kVkRShift},
       {{Down(kVkF12), shift, true, false}}},
      {"a key-up the hook never saw: the keyboard says up, the tracker forgets it",
       kDefaultHideHotKey, kDefaultOptionsHotKey, {},
       {{Down(kVkLShift), none, false, false},
        {Down(kVkF12), none, false, false},
        {Down(kVkF12), shift, false, false},  // forgotten until Shift goes down again
        {Down(kVkLShift), none, false, false},
        {Down(kVkF12), shift, true, false}}},
      {"only the keyboard saying down is not enough: the hook saw no key-down",
       kDefaultHideHotKey, kDefaultOptionsHotKey, {},
       {{Down(kVkF12), shift, false, false}}},
      {"events that are not HC_ACTION are not noted; key-ups never act",
       kDefaultHideHotKey, kDefaultOptionsHotKey, {},
       {{{3, kWmKeyDown, kVkLShift, 0}, none, false, false},
        {Down(kVkF12), shift, false, false},
        {Down(kVkLShift), none, false, false},
        {Up(kVkF12), shift, false, false},
        {{0, kWmSysKeyDown, kVkF12, kLlkhfAltDown}, shift, true, false}}},
  };
  for (const ThreadCase& c : cases) {
    ModifierTracker modifiers;
    modifiers.Seed([&](std::uint32_t vk) { return c.seed.count(vk) != 0; });
    int step = 0;
    for (const ThreadStep& s : c.steps) {
      const HotKeyHits hits =
          DecideOnHookThread(s.event, c.hide, c.options, modifiers,
                             [&](std::uint32_t vk) { return s.async.count(vk) != 0; });
      EXPECT_EQ(hits.hide, s.hide) << c.name << ", step " << step;
      EXPECT_EQ(hits.options, s.options) << c.name << ", step " << step;
      ++step;
    }
  }
}

TEST(DecideOnHookThread, AsksTheKeyboardOnlyToConfirmAMatchedHotKey) {
  ModifierTracker modifiers;
  int queries = 0;
  auto async = [&](std::uint32_t) { return ++queries, true; };
  // Typing with Shift held: capitals, Shift's own repeats, key-ups; no hot key.
  DecideOnHookThread(Down(kVkLShift), kDefaultHideHotKey, kDefaultOptionsHotKey, modifiers, async);
  for (std::uint32_t vk = 0; vk < 256; ++vk) {
    if (vk == kVkF11 || vk == kVkF12) continue;
    DecideOnHookThread(Down(vk), kDefaultHideHotKey, kDefaultOptionsHotKey, modifiers, async);
    DecideOnHookThread(Up(vk), kDefaultHideHotKey, kDefaultOptionsHotKey, modifiers, async);
  }
  EXPECT_EQ(queries, 0);
}

// The packed pair decides every event exactly as the two definitions it was made from.
TEST(HotKeySnapshot, ThePackedPairDecidesEveryEventAsTheOriginals) {
  const HotKeyDef defs[] = {{},
                            kDefaultHideHotKey,
                            kDefaultOptionsHotKey,
                            {kVkF12},
                            {0x35, false, true, true},
                            {0x5A, true, true, true},
                            {0x141, true},  // above 255: matched on its low byte
                            {0xFFFFFF7B, false, true}};
  const std::vector<std::set<std::uint32_t>> states = {
      {}, {kVkShift}, {kVkControl}, {kVkShift, kVkControl}};
  for (const HotKeyDef& hide : defs) {
    for (const HotKeyDef& options : defs) {
      HotKeySnapshot snapshot;
      snapshot.Publish(hide, options);
      const HotKeyPair read = snapshot.Read();
      for (std::uint32_t vk = 0; vk < 256; ++vk)
        for (std::uint32_t flags : {0u, kLlkhfAltDown})
          for (const auto& down : states) {
            auto isDown = [&](std::uint32_t m) { return down.count(m) != 0; };
            const HotKeyHits want = MatchHotKeys(Down(vk, flags), hide, options, isDown);
            const HotKeyHits got = MatchHotKeys(Down(vk, flags), read.hide, read.options, isDown);
            ASSERT_EQ(got.hide, want.hide) << std::hex << hide.Key << " " << vk;
            ASSERT_EQ(got.options, want.options) << std::hex << options.Key << " " << vk;
          }
    }
  }
}

// One thread publishes pairs while others read: every pair read is one that was published
// whole. (The host build can run this under ThreadSanitizer, VELMORA_SANITIZE_THREAD.)
TEST(HotKeySnapshot, ReadersNeverSeeATornPairUnderConcurrentUpdates) {
  // Pairs whose two halves belong together: options is made from hide.
  auto pairFor = [](std::uint32_t n) {
    const HotKeyDef hide{0x30 + n % 40, (n & 1) != 0, (n & 2) != 0, (n & 4) != 0};
    const HotKeyDef options{0x70 + n % 12, !hide.Shift, !hide.Ctrl, !hide.Alt};
    return HotKeyPair{hide, options};
  };
  auto belongs = [&](const HotKeyPair& p) {
    for (std::uint32_t n = 0; n < 480; ++n) {
      const HotKeyPair q = pairFor(n);
      if (q.hide == p.hide && q.options == p.options) return true;
    }
    return false;
  };
  HotKeySnapshot snapshot;
  snapshot.Publish(pairFor(0).hide, pairFor(0).options);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        if (!belongs(snapshot.Read())) torn.fetch_add(1);
        reads.fetch_add(1, std::memory_order_relaxed);
      }
    });
  std::thread writer([&] {
    for (std::uint32_t n = 0; n < 200000; ++n) {
      const HotKeyPair p = pairFor(n % 480);
      snapshot.Publish(p.hide, p.options);
    }
    stop.store(true);
  });
  writer.join();
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace velmora
