#include "hotkeys/system_hot_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr WindowHandle kOrdinary = 0x10;    // a window of the user's own level
constexpr WindowHandle kElevated = 0x20;    // an administrator's window
constexpr WindowHandle kUnreadable = 0x30;  // a process whose level cannot be read
constexpr WindowHandle kSystem = 0x40;
constexpr WindowHandle kLow = 0x50;
constexpr std::uint32_t kHotKeyAlreadyRegistered = 1409;

const HotKeyDef kShiftF12{0x7B, true};
const HotKeyDef kShiftF11{0x7A, true};

// Windows as far as the hot keys over elevated windows see it: the foreground window and
// the integrity of its process, the registered hot keys (some refused as held by another
// program), and a low-level hook that, as Windows calls it, hears only the keys typed into a
// window whose level is not above the program's, and is asked before the registered hot keys
// are looked up. The hook decides as the real one does, through the same snapshot.
class FakeSystem : public SystemHotKeyService {
 public:
  std::map<WindowHandle, std::optional<std::uint32_t>> levels{{kOrdinary, kIntegrityMedium},
                                                              {kElevated, kIntegrityHigh},
                                                              {kUnreadable, std::nullopt},
                                                              {kSystem, 0x4000},
                                                              {kLow, 0x1000}};
  WindowHandle foreground = kOrdinary;
  std::map<int, HotKeyDef> registered;
  std::map<std::string, std::uint32_t> refuse;  // by name
  std::vector<std::string> log;
  HotKeySnapshot hook;
  std::vector<RefusedHotKey> told;
  int toldCalls = 0;

  WindowHandle ForegroundWindow() override { return foreground; }
  std::optional<std::uint32_t> WindowIntegrity(WindowHandle window) override {
    return levels.at(window);
  }
  std::uint32_t RegisterHotKey(int id, const HotKeyDef& combination) override {
    const std::string name = HotKeyName(combination);
    const auto refused = refuse.find(name);
    if (refused != refuse.end()) return refused->second;
    log.push_back("register " + name);
    registered[id] = combination;
    return 0;
  }
  void UnregisterHotKey(int id) override {
    log.push_back("unregister " + HotKeyName(registered.at(id)));
    registered.erase(id);
  }

  ElevatedForegroundHotKeys::Actions Actions() {
    return {[this](bool hide, bool options) {
              hook.LeaveToSystem(hide, options);
              log.push_back(std::string("hook leaves") + (hide ? " hide" : "") +
                            (options ? " options" : ""));
            },
            [this](const std::vector<RefusedHotKey>& refused) {
              ++toldCalls;
              told.insert(told.end(), refused.begin(), refused.end());
            }};
  }

  // A press of the combination in the foreground window. Returns the WM_HOTKEY id the
  // system posts for it (0 for none) and adds what the hook acted on to actions.
  int Press(const HotKeyDef& combination, std::uint32_t ownLevel, HotKeyHits& hookActed) {
    const std::optional<std::uint32_t> level = foreground ? levels.at(foreground) : ownLevel;
    if (level && *level <= ownLevel) {
      const HotKeyPair keys = hook.Read();
      hookActed = hook.HookHits(HitsOfCombination(combination, keys.hide, keys.options));
    }
    for (const auto& [id, registeredCombination] : registered)
      if (registeredCombination == combination) return id;
    return 0;
  }
};

struct Counted {
  int hide = 0;
  int options = 0;
  void Add(HotKeyHits hits) {
    hide += hits.hide;
    options += hits.options;
  }
};

class ElevatedHotKeys : public ::testing::Test {
 protected:
  void Make(std::optional<std::uint32_t> own = kIntegrityMedium, HotKeyDef hide = kShiftF12,
            HotKeyDef options = kShiftF11) {
    own_ = own.value_or(kIntegrityMedium);
    system.hook.Publish(hide, options);
    keys = std::make_unique<ElevatedForegroundHotKeys>(system, own, system.Actions());
    keys->SetHotKeys(hide, options);
    keys->Start();
  }
  void BringToFront(WindowHandle window) {
    system.foreground = window;
    keys->ForegroundChanged(window);
  }
  // One press from key-down to the WM_HOTKEY's delivery: what acted on it.
  Counted PressNow(const HotKeyDef& combination) {
    Counted counted;
    HotKeyHits hook;
    const int id = system.Press(combination, own_, hook);
    counted.Add(hook);
    if (id) counted.Add(keys->Pressed(id));
    return counted;
  }

  FakeSystem system;
  std::unique_ptr<ElevatedForegroundHotKeys> keys;
  std::uint32_t own_ = kIntegrityMedium;
};

TEST_F(ElevatedHotKeys, RegisteredWhileAWindowAboveTheProgramsLevelIsInFrontOnly) {
  struct Case {
    WindowHandle front;
    bool registered;
  } cases[] = {{kOrdinary, false},  {kLow, false},   {kElevated, true},
               {kUnreadable, true}, {kSystem, true}, {0, false}};
  Make();
  for (const Case& c : cases) {
    BringToFront(c.front);
    EXPECT_EQ(keys->Registered(), c.registered) << c.front;
    EXPECT_EQ(system.registered.empty(), !c.registered) << c.front;
  }
}

TEST_F(ElevatedHotKeys,
       EnteringLeavesTheHotKeysToTheSystemBeforeRegisteringLeavingGivesThemBackAfter) {
  Make();
  BringToFront(kElevated);
  // Every modifier set that holds the definition's own, as the hook ignores the others.
  const std::vector<std::string> entered{
      "hook leaves hide options",          "register Shift + F12",
      "register Ctrl + Shift + F12",       "register Shift + Alt + F12",
      "register Ctrl + Shift + Alt + F12", "register Shift + F11",
      "register Ctrl + Shift + F11",       "register Shift + Alt + F11",
      "register Ctrl + Shift + Alt + F11"};
  EXPECT_EQ(system.log, entered);

  system.log.clear();
  BringToFront(kUnreadable);  // still not an ordinary window: nothing changes
  EXPECT_TRUE(system.log.empty());

  BringToFront(kOrdinary);
  ASSERT_EQ(system.log.size(), 9u);
  EXPECT_EQ(system.log.back(), "hook leaves");
  EXPECT_TRUE(system.registered.empty());
}

TEST_F(ElevatedHotKeys, AProgramRunningElevatedRegistersNothing) {
  for (std::uint32_t own : {kIntegrityHigh, 0x4000u}) {
    system.log.clear();
    Make(own);
    EXPECT_FALSE(keys->Needed());
    BringToFront(kSystem);
    BringToFront(kUnreadable);
    keys->SetHotKeys({0x41, false, true}, kShiftF11);
    EXPECT_TRUE(system.log.empty()) << own;
    BringToFront(kElevated);
    EXPECT_EQ(PressNow(kShiftF11).options, 1) << "the hook hears the administrator's window";
  }
  // A level of its own that cannot be read counts as an ordinary one.
  Make(std::nullopt);
  EXPECT_TRUE(keys->Needed());
  BringToFront(kElevated);
  EXPECT_TRUE(keys->Registered());
}

// Every press, at every moment of a change and whatever news of the foreground has come in,
// acts at most once; it is lost only when it falls where neither path can hear it.
TEST_F(ElevatedHotKeys, APressNeverActsTwice) {
  Make();
  struct Step {
    const char* what;
    WindowHandle told;    // the foreground as the program last heard of it
    WindowHandle really;  // the foreground when the key goes down
    HotKeyDef pressed;
    int hides;
  } steps[] = {
      {"ordinary window", kOrdinary, kOrdinary, kShiftF12, 1},
      {"elevated window", kElevated, kElevated, kShiftF12, 1},
      {"elevated window, Ctrl held too", kElevated, kElevated, {0x7B, true, true}, 1},
      {"elevated window, without Shift", kElevated, kElevated, {0x7B}, 0},
      {"back to an ordinary window, not yet heard of", kElevated, kOrdinary, kShiftF12, 1},
      {"to an elevated window, not yet heard of: neither path hears it", kOrdinary, kElevated,
       kShiftF12, 0},
      {"unreadable window", kUnreadable, kUnreadable, kShiftF12, 1},
      {"ordinary again", kOrdinary, kOrdinary, kShiftF12, 1},
  };
  for (const Step& step : steps) {
    BringToFront(step.told);
    system.foreground = step.really;
    const Counted counted = PressNow(step.pressed);
    EXPECT_EQ(counted.hide, step.hides) << step.what;
    EXPECT_EQ(counted.options, 0) << step.what;
  }
}

TEST_F(ElevatedHotKeys, AWmHotKeyQueuedBeforeTheHotKeysWentBackStillActsOnce) {
  Make();
  BringToFront(kElevated);
  HotKeyHits hook;
  const int id = system.Press(kShiftF12, kIntegrityMedium, hook);
  ASSERT_NE(id, 0);
  BringToFront(kOrdinary);  // the news comes in before the WM_HOTKEY is taken
  Counted counted;
  counted.Add(hook);
  counted.Add(keys->Pressed(id));
  EXPECT_EQ(counted.hide, 1);
  EXPECT_EQ(PressNow(kShiftF12).hide, 1) << "the hook hears the next press";
  EXPECT_FALSE(keys->Pressed(0x1234).hide || keys->Pressed(0x1234).options);
}

TEST_F(ElevatedHotKeys, OverlappingDefinitionsFireAsTheHookFiresThem) {
  struct Case {
    HotKeyDef hide, options, pressed;
    int hides, optionses;
  } cases[] = {
      // Plain F12 hides, Shift + F12 opens the options: Shift + F12 does both.
      {{0x7B}, kShiftF12, kShiftF12, 1, 1},
      {{0x7B}, kShiftF12, {0x7B}, 1, 0},
      {{0x7B}, kShiftF12, {0x7B, false, true}, 1, 0},
      // Two equal definitions: both, once each.
      {kShiftF12, kShiftF12, kShiftF12, 1, 1},
  };
  for (const Case& c : cases) {
    keys.reset();
    Make(kIntegrityMedium, c.hide, c.options);
    for (WindowHandle front : {kOrdinary, kElevated}) {
      BringToFront(front);
      const Counted counted = PressNow(c.pressed);
      EXPECT_EQ(counted.hide, c.hides) << HotKeyName(c.pressed) << " over " << front;
      EXPECT_EQ(counted.options, c.optionses) << HotKeyName(c.pressed) << " over " << front;
    }
  }
  // Equal definitions are registered once.
  EXPECT_EQ(system.registered.size(), 4u);
}

TEST_F(ElevatedHotKeys, AHotKeyChangeRegistersTheNewKeysAndChecksTheForegroundAgain) {
  Make();
  BringToFront(kElevated);
  const HotKeyDef ctrlH{0x48, false, true};
  keys->SetHotKeys(ctrlH, kShiftF11);
  system.hook.Publish(ctrlH, kShiftF11);
  for (const auto& [id, combination] : system.registered)
    EXPECT_NE(combination.Key, 0x7Bu) << "the old hide key went: " << HotKeyName(combination);
  EXPECT_EQ(PressNow(ctrlH).hide, 1);
  EXPECT_EQ(PressNow(kShiftF12).hide, 0);

  // An elevated window came to the front without news of it: the change finds it.
  BringToFront(kOrdinary);
  system.foreground = kElevated;
  keys->SetHotKeys(ctrlH, kShiftF11);
  EXPECT_TRUE(keys->Registered());
  // And a definition without a key registers nothing.
  keys->SetHotKeys({}, {});
  EXPECT_FALSE(keys->Registered());
}

TEST_F(ElevatedHotKeys, ARefusedCombinationIsToldOnceAndItsHotKeyStaysWithTheHook) {
  system.refuse["Shift + F12"] = kHotKeyAlreadyRegistered;
  system.refuse["Ctrl + Shift + F12"] = kHotKeyAlreadyRegistered;
  system.refuse["Shift + Alt + F12"] = kHotKeyAlreadyRegistered;
  system.refuse["Ctrl + Shift + Alt + F12"] = kHotKeyAlreadyRegistered;
  Make();
  BringToFront(kElevated);
  ASSERT_EQ(system.toldCalls, 1);
  ASSERT_EQ(system.told.size(), 4u);
  EXPECT_EQ(HotKeyName(system.told[0].combination), "Shift + F12");
  EXPECT_EQ(system.told[0].error, kHotKeyAlreadyRegistered);
  EXPECT_EQ(system.log.back(), "hook leaves options") << "the hide key went back to the hook";
  EXPECT_EQ(PressNow(kShiftF11).options, 1);

  // Leaving and coming back tries again, and tells nothing new.
  BringToFront(kOrdinary);
  BringToFront(kElevated);
  EXPECT_EQ(system.toldCalls, 1);
  // The hook still takes Shift + F12 where it hears it, and nothing else does.
  system.foreground = kOrdinary;
  EXPECT_EQ(PressNow(kShiftF12).hide, 1);

  // Another program's combination refused later is told then.
  system.refuse["Shift + F11"] = 5;
  BringToFront(kOrdinary);
  BringToFront(kElevated);
  EXPECT_EQ(system.toldCalls, 2);
  EXPECT_EQ(HotKeyName(system.told.back().combination), "Shift + F11");
}

TEST_F(ElevatedHotKeys, StopGivesTheHotKeysBackAndFollowsNoMore) {
  Make();
  BringToFront(kElevated);
  keys->Stop();
  EXPECT_TRUE(system.registered.empty());
  EXPECT_EQ(system.log.back(), "hook leaves");
  BringToFront(kElevated);
  EXPECT_TRUE(system.registered.empty());
}

}  // namespace
}  // namespace velmora
