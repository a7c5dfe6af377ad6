#include "settings/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "tests/unit/fake_registry.h"

namespace velmora {
namespace {

using testing::Dword;
using testing::ExpandSz;
using testing::FakeRegistry;
using testing::Raw;
using testing::Sz;

const std::string kExe = "C:\\Program Files\\Velmora\\velmora.exe";
// The Run value for kExe: quoted, so that the system's start at log-on does not split it.
const std::string kRunLine = "\"C:\\Program Files\\Velmora\\velmora.exe\"";

std::string ResultOrError(const std::function<std::string()>& run) {
  try {
    return run();
  } catch (const RegistryError& e) {
    return e.what();
  }
}

// The message of the error raised, or "" for none.
std::string ErrorOf(const std::function<void()>& run) {
  return ResultOrError([&] {
    run();
    return std::string();
  });
}

using Values = std::vector<std::pair<std::string, RegValue>>;

Values HotKeyValues(const std::string& prefix, std::uint32_t key, std::uint32_t alt,
                    std::uint32_t shift, std::uint32_t ctrl) {
  return {{prefix + "Key", Dword(key)},
          {prefix + "KeyAlt", Dword(alt)},
          {prefix + "KeyShift", Dword(shift)},
          {prefix + "KeyCtrl", Dword(ctrl)}};
}

Values operator+(Values a, const Values& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void PutSettings(FakeRegistry& reg, const Values& values) {
  reg.keys[kSettingsKeyPath];
  for (const auto& [name, value] : values) reg.Put(kSettingsKeyPath, name, value);
}

// The registry is left as the real one needs it: no key open, none opened over another.
void ExpectKeysClosed(const FakeRegistry& reg) {
  EXPECT_EQ(reg.openPath, std::nullopt) << "a key was left open";
  EXPECT_EQ(reg.opensWhileOpen, 0);
}

void ExpectSavedValues(const FakeRegistry& reg, HotKeyDef hide, HotKeyDef options, bool hideIcon) {
  const std::pair<const char*, std::uint32_t> expected[] = {{"HideKey", hide.Key},
                                                            {"HideKeyAlt", hide.Alt},
                                                            {"HideKeyShift", hide.Shift},
                                                            {"HideKeyCtrl", hide.Ctrl},
                                                            {"OptionsKey", options.Key},
                                                            {"OptionsKeyAlt", options.Alt},
                                                            {"OptionsKeyShift", options.Shift},
                                                            {"OptionsKeyCtrl", options.Ctrl},
                                                            {"HideIcon", hideIcon}};
  for (const auto& [name, number] : expected) {
    const RegValue* value = reg.Find(kSettingsKeyPath, name);
    ASSERT_NE(value, nullptr) << name;
    EXPECT_EQ(*value, Dword(number)) << name;
  }
}

std::optional<RegValue> RunValue(const FakeRegistry& reg) {
  const RegValue* value = reg.Find(kRunKeyPath, kRunValueName);
  return value ? std::optional<RegValue>(*value) : std::nullopt;
}

// The Run value this program writes for path, or none.
std::optional<RegValue> RunValueOf(const std::optional<std::string>& path) {
  return path ? std::optional<RegValue>(Sz('"' + *path + '"')) : std::nullopt;
}

constexpr bool kFirst = true, kLater = false;
const std::optional<std::string> kGone;  // "Velmora" deleted or never there

struct StartCase {
  const char* name;
  std::optional<Values> settings;  // the settings key's values; nothing: no key
  std::optional<RegValue> run;     // "Velmora" under the Run key
  // After LoadSettings:
  HotKeyDef hide, options;
  std::string installFolder;
  bool firstStart, hideIcon, autorun;
  // After a save of the loaded state:
  std::optional<std::string> runAfterSave;
};

TEST(LoadSettings, StartStatesAndTheSaveThatFollows) {
  const HotKeyDef hide = kDefaultHideHotKey, options = kDefaultOptionsHotKey;
  const Values saved = {{"HideIcon", Dword(0)}};  // any value a save writes: not the first start
  // clang-format off
  const StartCase cases[] = {
      // name
      // settings key, "Velmora"
      // hot keys, InstallFolder, FirstStart, HideIcon, autorun, "Velmora" after the save
      {"no settings key",
       std::nullopt, std::nullopt,
       hide, options, "", kFirst, false, true, kExe},
      {"an empty settings key, left by an older first start that never saved",
       Values{}, std::nullopt,
       hide, options, "", kFirst, false, true, kExe},
      // An installer's key. The hide-list path gets a doubled backslash; the folder stays as is.
      {"only Path, ending in a backslash",
       Values{{"Path", Sz("D:\\Tools\\Velmora\\")}}, std::nullopt,
       hide, options, "D:\\Tools\\Velmora\\", kFirst, false, true, kExe},
      {"Path as REG_EXPAND_SZ is not expanded",
       Values{{"Path", ExpandSz("%ProgramFiles%\\Velmora")}} + saved, std::nullopt,
       hide, options, "%ProgramFiles%\\Velmora", kLater, false, false, kGone},
      {"Path is read up to an embedded NUL",
       Values{{"Path", Raw(kRegSz, std::string("C:\\Velmora\0junk\0", 16))}} + saved, std::nullopt,
       hide, options, "C:\\Velmora", kLater, false, false, kGone},
      {"three of four Hide values leave the Hide key's default whole",
       Values{{"HideKey", Dword(0x41)}, {"HideKeyAlt", Dword(1)}, {"HideKeyCtrl", Dword(1)}} +
           HotKeyValues("Options", 0x79, 0, 0, 1), std::nullopt,
       hide, {0x79, false, true, false}, "", kLater, false, false, kGone},
      {"HideKeyShift 5 reads as on; the key code is taken unchanged",
       HotKeyValues("Hide", 0x8000007B, 0, 5, 0), std::nullopt,
       {0x8000007B, true, false, false}, options, "", kLater, false, false, kGone},
      {"HideIcon 1",
       Values{{"HideIcon", Dword(1)}}, std::nullopt,
       hide, options, "", kLater, true, false, kGone},
      {"Velmora empty",
       saved, Sz(""),
       hide, options, "", kLater, false, false, kGone},
      {"Velmora absent",
       saved, std::nullopt,
       hide, options, "", kLater, false, false, kGone},
      {"Velmora holding another program's path",
       saved, Sz("C:\\Other\\other.exe"),
       hide, options, "", kLater, false, true, kExe},
  };
  // clang-format on
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry reg;
    if (c.settings) PutSettings(reg, *c.settings);
    reg.keys[kRunKeyPath];
    if (c.run) reg.Put(kRunKeyPath, kRunValueName, *c.run);
    const auto before = reg.keys;
    Settings settings;

    EXPECT_EQ(LoadSettings(reg, settings, kExe), std::nullopt);
    EXPECT_EQ(settings.hideHotKey, c.hide);
    EXPECT_EQ(settings.optionsHotKey, c.options);
    EXPECT_EQ(settings.installFolder, c.installFolder);
    EXPECT_EQ(settings.firstStart, c.firstStart);
    EXPECT_EQ(settings.hideIcon, c.hideIcon);
    EXPECT_EQ(settings.autorun, c.autorun);
    // Loading creates no key and writes nothing but, at a first start, the Run value.
    EXPECT_EQ(reg.keys.count(kSettingsKeyPath), before.count(kSettingsKeyPath));
    if (before.count(kSettingsKeyPath)) {
      EXPECT_EQ(reg.keys[kSettingsKeyPath], before.at(kSettingsKeyPath));
    }
    EXPECT_EQ(RunValue(reg), c.firstStart ? Sz(kRunLine) : c.run);
    const std::vector<std::string> firstStartWrites = {"open-write " + std::string(kRunKeyPath),
                                                       "set Velmora"};
    EXPECT_EQ(reg.Writes(), c.firstStart ? firstStartWrites : std::vector<std::string>{});

    SaveSettings(reg, settings, kExe);
    ExpectSavedValues(reg, c.hide, c.options, c.hideIcon);
    EXPECT_EQ(RunValue(reg), RunValueOf(c.runAfterSave));
    ExpectKeysClosed(reg);
  }
}

TEST(LoadSettings, AnUnopenableSettingsKeyReadsAsOneWithoutValues) {
  FakeRegistry reg;
  reg.FailOpen(kSettingsKeyPath);
  reg.keys[kRunKeyPath];
  Settings settings;

  LoadSettings(reg, settings, kExe);
  EXPECT_TRUE(settings.firstStart);
  EXPECT_EQ(settings.hideHotKey, kDefaultHideHotKey);
  EXPECT_EQ(settings.optionsHotKey, kDefaultOptionsHotKey);
  EXPECT_EQ(settings.hideIcon, false);
  EXPECT_TRUE(settings.autorun);
  EXPECT_EQ(RunValue(reg), Sz(kRunLine));
  ExpectKeysClosed(reg);
}

TEST(SaveSettings, WritesTheTenValuesInOrderAsDwordsAndNeverPath) {
  const HotKeyDef hide{0x41, true, false, true}, options{0x79, false, true, false};
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "options on" : "options off");
    FakeRegistry reg;
    PutSettings(reg, {{"Path", ExpandSz("%ProgramFiles%\\Velmora")},
                      {"HideKeyShift", Sz("stale")}});  // a wrong type is overwritten
    reg.Put(kRunKeyPath, kRunValueName, Sz("C:\\old.exe"));
    Settings settings;
    settings.loaded = true;
    settings.hideHotKey = hide;
    settings.optionsHotKey = options;
    settings.muteHidden = on;
    settings.hideIcon = settings.autorun = on;

    SaveSettings(reg, settings, kExe);
    std::vector<std::string> writes;
    for (const std::string& op : reg.log) {
      if (op.rfind("set ", 0) == 0 || op.rfind("delete ", 0) == 0) writes.push_back(op);
    }
    const std::vector<std::string> expected = {on ? "set Velmora" : "delete Velmora",
                                               "set HideKey",
                                               "set HideKeyAlt",
                                               "set HideKeyShift",
                                               "set HideKeyCtrl",
                                               "set OptionsKey",
                                               "set OptionsKeyAlt",
                                               "set OptionsKeyShift",
                                               "set OptionsKeyCtrl",
                                               "set HideIcon",
                                               "set MuteHidden"};
    EXPECT_EQ(writes, expected);
    ExpectSavedValues(reg, hide, options, on);
    EXPECT_EQ(*reg.Find(kSettingsKeyPath, "MuteHidden"), Dword(on ? 1 : 0));
    EXPECT_EQ(*reg.Find(kSettingsKeyPath, "Path"), ExpandSz("%ProgramFiles%\\Velmora"));
    EXPECT_EQ(reg.keys[kSettingsKeyPath].size(), 11u);
    // Quoted: the path holds a space.
    EXPECT_EQ(RunValue(reg), on ? std::optional<RegValue>(Sz(kRunLine)) : std::nullopt);
    ExpectKeysClosed(reg);
  }
}

// "Mute hidden programs" is on only for a stored DWORD 1; whatever else stands there reads as
// off, without a message, and the next save writes a clean 0 or 1.
TEST(LoadSettings, MuteHiddenIsOnOnlyForAStoredOne) {
  const struct {
    const char* name;
    std::optional<RegValue> stored;
    bool on;
  } cases[] = {
      {"missing", std::nullopt, false},
      {"0", Dword(0), false},
      {"1", Dword(1), true},
      {"another number", Dword(5), false},
      {"a string", Sz("1"), false},
      {"a binary value", Raw(kRegBinary, std::string("\1\0\0\0", 4)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry reg;
    PutSettings(reg, {{"HideIcon", Dword(0)}});
    if (c.stored) reg.Put(kSettingsKeyPath, "MuteHidden", *c.stored);
    Settings settings;
    settings.muteHidden = !c.on;  // the load sets it either way

    EXPECT_EQ(LoadSettings(reg, settings, kExe), std::nullopt);
    EXPECT_EQ(settings.muteHidden, c.on);
    EXPECT_FALSE(settings.firstStart);
    SaveSettings(reg, settings, kExe);
    EXPECT_EQ(*reg.Find(kSettingsKeyPath, "MuteHidden"), Dword(c.on ? 1 : 0));
  }
}

struct BadValueCase {
  const char* name;
  Values settings;              // the settings key's values
  bool runKey;                  // the Run key exists
  std::optional<RegValue> run;  // "Velmora" under it
  std::string message;          // the one message shown, "" for none
  // In effect afterwards:
  HotKeyDef hide, options;
  std::string installFolder;
  bool hideIcon, autorun;
  // "Velmora" after the save at exit
  std::optional<std::string> runAfterSave;
};

// A bad value names the message and costs only its own setting (a hot key's four values are
// one setting): the others keep what is stored, and the save at exit repairs only that one.
TEST(LoadSettings, ABadValueTakesItsDefaultAndTheOthersSurviveTheSave) {
  const HotKeyDef hide = kDefaultHideHotKey, options = kDefaultOptionsHotKey;
  // {Key, Shift, Ctrl, Alt}
  const HotKeyDef storedHide{0x41, true, true, false}, storedOptions{0x79, false, false, true};
  const Values stored = HotKeyValues("Hide", 0x41, 0, 1, 1) +
                        HotKeyValues("Options", 0x79, 1, 0, 0) +
                        Values{{"HideIcon", Dword(1)}, {"Path", Sz("D:\\Velmora")}};
  auto with = [&](const std::string& name, const RegValue& value) {
    Values v = stored;
    for (auto& [n, old] : v)
      if (n == name) old = value;
    return v;
  };
  const RegValue qword = Raw(kRegQword, std::string("\x7B\0\0\0\0\0\0\0", 8));
  const std::string other = "C:\\Other\\other.exe";
  // clang-format off
  const BadValueCase cases[] = {
      {"everything sound",
       stored, true, Sz(kExe), "",
       storedHide, storedOptions, "D:\\Velmora", true, true, kExe},
      {"a REG_SZ HideKey",
       with("HideKey", Sz("A")), true, Sz(kExe), "Invalid data type for 'HideKey'",
       hide, storedOptions, "D:\\Velmora", true, true, kExe},
      {"a 1-byte REG_BINARY HideKey",
       with("HideKey", Raw(kRegBinary, "A")), true, Sz(kExe), "Invalid data type for 'HideKey'",
       hide, storedOptions, "D:\\Velmora", true, true, kExe},
      {"an 8-byte REG_BINARY HideKey",
       with("HideKey", Raw(kRegBinary, "12345678")), true, Sz(kExe),
       "Failed to get data for 'HideKey'",
       hide, storedOptions, "D:\\Velmora", true, true, kExe},
      {"a REG_QWORD HideKey",
       with("HideKey", qword), true, Sz(kExe), "Failed to get data for 'HideKey'",
       hide, storedOptions, "D:\\Velmora", true, true, kExe},
      {"an 8-byte OptionsKeyAlt",
       with("OptionsKeyAlt", Raw(kRegBinary, "12345678")), true, Sz(kExe),
       "Failed to get data for 'OptionsKeyAlt'",
       storedHide, options, "D:\\Velmora", true, true, kExe},
      {"a REG_SZ HideIcon",
       with("HideIcon", Sz("1")), true, Sz(kExe), "Invalid data type for 'HideIcon'",
       storedHide, storedOptions, "D:\\Velmora", false, true, kExe},
      {"a REG_DWORD Path",
       with("Path", Dword(1)), true, Sz(kExe), "Invalid data type for 'Path'",
       storedHide, storedOptions, "", true, true, kExe},
      {"a REG_DWORD Velmora is not a command: autorun is off and the save removes it",
       stored, true, Dword(1), "Invalid data type for 'Velmora'",
       storedHide, storedOptions, "D:\\Velmora", true, false, kGone},
      {"several bad values: the first one found is named, each takes its default",
       with("HideKey", Sz("A")) + Values{{"OptionsKeyShift", qword}, {"HideIcon", Raw(kRegBinary, "")}},
       true, Sz(other), "Invalid data type for 'HideKey'",
       hide, options, "D:\\Velmora", false, true, kExe},
      {"the first start without a Run key still reads the rest",
       Values{{"Path", Sz("C:\\Velmora")}}, false, std::nullopt,
       "Failed to set data for 'Velmora'", hide, options, "C:\\Velmora", false, true, kGone},
      {"a later start without a Run key",
       stored, false, std::nullopt, "",
       storedHide, storedOptions, "D:\\Velmora", true, false, kGone},
  };
  // clang-format on
  for (const BadValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry reg;
    PutSettings(reg, c.settings);
    if (c.runKey) reg.keys[kRunKeyPath];
    if (c.run) reg.Put(kRunKeyPath, kRunValueName, *c.run);
    Settings settings;

    EXPECT_EQ(LoadSettings(reg, settings, kExe).value_or(""), c.message);
    EXPECT_EQ(settings.hideHotKey, c.hide);
    EXPECT_EQ(settings.optionsHotKey, c.options);
    EXPECT_EQ(settings.installFolder, c.installFolder);
    EXPECT_EQ(settings.hideIcon, c.hideIcon);
    EXPECT_EQ(settings.autorun, c.autorun);
    ExpectKeysClosed(reg);

    EXPECT_EQ(ErrorOf([&] { SaveSettings(reg, settings, kExe); }),
              c.runKey || !c.autorun ? "" : "Failed to set data for 'Velmora'");
    if (c.runKey || !c.autorun) ExpectSavedValues(reg, c.hide, c.options, c.hideIcon);
    EXPECT_EQ(RunValue(reg), RunValueOf(c.runAfterSave));
    ExpectKeysClosed(reg);
  }
}

// A hot key is one setting of four values: any of the eight unreadable in turn gives its hot
// key its whole default (never a mix of stored and default flags), the other hot key, HideIcon
// and the Run value keep what is stored, and the save writes exactly that.
TEST(LoadSettings, AnUnreadableHotKeyValueLeavesThatWholeHotKeyAtItsDefault) {
  // Flags chosen against the defaults (Shift only): a mix would show.
  const HotKeyDef storedHide{0x48, false, true, true}, storedOptions{0x4F, false, true, true};
  const Values stored = HotKeyValues("Hide", 0x48, 1, 0, 1) +
                        HotKeyValues("Options", 0x4F, 1, 0, 1) + Values{{"HideIcon", Dword(1)}};
  const char* const names[] = {"HideKey",    "HideKeyAlt",    "HideKeyShift",    "HideKeyCtrl",
                               "OptionsKey", "OptionsKeyAlt", "OptionsKeyShift", "OptionsKeyCtrl"};
  for (const char* bad : names) {
    SCOPED_TRACE(bad);
    const bool hideKey = std::string(bad).rfind("Hide", 0) == 0;
    FakeRegistry reg;
    PutSettings(reg, stored);
    reg.Put(kSettingsKeyPath, bad, Sz("1"));
    reg.Put(kRunKeyPath, kRunValueName, Sz(kRunLine));
    Settings settings;

    EXPECT_EQ(LoadSettings(reg, settings, kExe),
              "Invalid data type for '" + std::string(bad) + "'");
    const HotKeyDef hide = hideKey ? kDefaultHideHotKey : storedHide;
    const HotKeyDef options = hideKey ? storedOptions : kDefaultOptionsHotKey;
    EXPECT_EQ(settings.hideHotKey, hide);
    EXPECT_EQ(settings.optionsHotKey, options);
    EXPECT_TRUE(settings.hideIcon);
    EXPECT_TRUE(settings.autorun);

    SaveSettings(reg, settings, kExe);
    ExpectSavedValues(reg, hide, options, true);
    EXPECT_EQ(RunValue(reg), Sz(kRunLine));
  }
}

// A program ended before its start-up read the settings knows none of them: the save at its
// end (a close or a log-off) must not put defaults over what is stored.
TEST(SaveSettings, WritesNothingBeforeTheSettingsWereLoaded) {
  FakeRegistry reg;
  PutSettings(reg, HotKeyValues("Hide", 0x48, 0, 0, 1) + Values{{"HideIcon", Dword(1)}});
  reg.Put(kRunKeyPath, kRunValueName, Sz(kRunLine));
  const FakeRegistry::Values before = reg.keys[kSettingsKeyPath];
  Settings settings;  // as it stands before LoadSettings
  // autorun off: a save would delete the Run value

  SaveSettings(reg, settings, kExe);
  EXPECT_EQ(reg.keys[kSettingsKeyPath], before);
  EXPECT_EQ(RunValue(reg), Sz(kRunLine));
  EXPECT_TRUE(reg.log.empty());
}

struct SaveFailCase {
  const char* name;
  bool runKey;          // the Run key exists
  const char* failing;  // an operation of the registry that fails, or none
  bool autorun;
  std::string message;  // "" for none
  std::string stoppedAt;
  std::optional<std::string> runAfter;  // "Velmora" afterwards
};

TEST(SaveSettings, StopsAtTheFailingWrite) {
  // clang-format off
  const SaveFailCase cases[] = {
      {"autorun checked without a Run key", false, nullptr, true,
       "Failed to set data for 'Velmora'", "set Velmora", kGone},
      {"a settings key that cannot be created", true, "create software\\Tarnwell\\Velmora", true,
       "Failed to set data for 'HideKey'", "set HideKey", kExe},
      {"the last write failing", true, "set MuteHidden", true,
       "Failed to set data for 'MuteHidden'", "set MuteHidden", kExe},
      {"autorun unchecked, no Velmora to delete", true, nullptr, false,
       "", "set MuteHidden", kGone},
      {"autorun unchecked without a Run key", false, nullptr, false,
       "", "set MuteHidden", kGone},
  };
  // clang-format on
  for (const SaveFailCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry reg;
    if (c.runKey) reg.keys[kRunKeyPath];
    if (c.failing) reg.failing.insert(c.failing);
    Settings settings;
    settings.loaded = true;
    settings.autorun = c.autorun;

    EXPECT_EQ(ErrorOf([&] { SaveSettings(reg, settings, kExe); }), c.message);
    EXPECT_EQ(reg.LastOp(), c.stoppedAt);
    EXPECT_EQ(RunValue(reg), RunValueOf(c.runAfter));
    ExpectKeysClosed(reg);
  }
}

// The accessor's reads by type and size. An integer outcome is the number or the message.
TEST(Registry, ReadsByTypeAndSize) {
  struct Case {
    const char* name;
    std::optional<RegValue> value;
    std::string asInteger, asString;
  } cases[] = {
      {"missing", {}, "Failed to get data for 'V'", ""},
      {"DWORD", Dword(0xFFFFFFFF), "4294967295", "Invalid data type for 'V'"},
      {"DWORD of 2 bytes", Raw(kRegDword, "\x34\x12"), "4660", "Invalid data type for 'V'"},
      {"REG_SZ of 2 bytes", Sz("7"), "Invalid data type for 'V'", "7"},
      {"REG_SZ without its NUL", Raw(kRegSz, "abc"), "Invalid data type for 'V'", "abc"},
      {"empty REG_SZ", Raw(kRegSz, ""), "Invalid data type for 'V'", ""},
      {"REG_EXPAND_SZ", ExpandSz("%TEMP%"), "Failed to get data for 'V'", "%TEMP%"},
      {"REG_BINARY of 8 bytes", Raw(kRegBinary, "12345678"), "Failed to get data for 'V'",
       "Invalid data type for 'V'"},
      {"REG_BINARY of 4 bytes", Raw(kRegBinary, "1234"), "Invalid data type for 'V'",
       "Invalid data type for 'V'"},
      {"empty REG_BINARY", Raw(kRegBinary, ""), "Invalid data type for 'V'", ""},
      {"big-endian DWORD", Raw(kRegDwordBigEndian, std::string("\0\0\0\1", 4)),
       "Invalid data type for 'V'", "Invalid data type for 'V'"},
      {"REG_MULTI_SZ", Raw(kRegMultiSz, std::string("a\0b\0\0", 5)), "Failed to get data for 'V'",
       "Invalid data type for 'V'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry backend;
    backend.keys["k"];
    if (c.value) backend.Put("k", "V", *c.value);
    Registry reg(backend);
    ASSERT_TRUE(reg.OpenKey("k", KeyAccess::kRead));
    EXPECT_EQ(reg.ValueExists("V"), c.value.has_value());
    EXPECT_EQ(ResultOrError([&] { return std::to_string(reg.ReadInteger("V")); }), c.asInteger);
    EXPECT_EQ(ResultOrError([&] { return reg.ReadString("V"); }), c.asString);
  }
}

TEST(Registry, AFailedOpenLeavesNoKeyOpenForWritesOrReads) {
  FakeRegistry backend;
  backend.Put("a", "V", Dword(1));
  {
    Registry reg(backend);
    ASSERT_TRUE(reg.OpenKey("a", KeyAccess::kWrite));
    EXPECT_FALSE(reg.OpenKey("missing", KeyAccess::kWrite));
    EXPECT_FALSE(reg.ValueExists("V"));
    EXPECT_EQ(ErrorOf([&] { reg.WriteString("S", "x"); }), "Failed to set data for 'S'");
    EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("I", 1); }), "Failed to set data for 'I'");
    EXPECT_EQ(ErrorOf([&] { reg.WriteBool("B", true); }), "Failed to set data for 'B'");
    EXPECT_EQ(ErrorOf([&] { reg.DeleteValue("V"); }), "");
  }
  EXPECT_EQ(backend.keys["a"].size(), 1u);
  ExpectKeysClosed(backend);
}

// A key the user may read but not change (an administrator's or a policy's): the settings load
// as stored, with read rights only, and the saves go on without it; the first refused save of
// the run is told, the later ones are not. Other failures still stop the caller.
TEST(SaveSettings, AReadOnlyKeyLoadsAndItsRefusedSaveIsToldOnce) {
  const HotKeyDef storedHide{0x48, false, true, true};
  FakeRegistry reg;
  PutSettings(reg, HotKeyValues("Hide", 0x48, 1, 0, 1) + Values{{"HideIcon", Dword(1)}});
  reg.Put(kRunKeyPath, kRunValueName, Sz(kRunLine));
  reg.readOnly.insert(kSettingsKeyPath);
  Settings settings;

  EXPECT_EQ(LoadSettings(reg, settings, kExe), std::nullopt);
  EXPECT_FALSE(settings.firstStart) << "a read-only key is no first start";
  EXPECT_EQ(settings.hideHotKey, storedHide);
  EXPECT_TRUE(settings.hideIcon);
  EXPECT_TRUE(settings.autorun);
  EXPECT_TRUE(reg.Writes().empty());

  // The refusal carries its reason; SaveSettings itself still stops at it.
  try {
    SaveSettings(reg, settings, kExe);
    ADD_FAILURE() << "the save did not fail";
  } catch (const RegistryError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to set data for 'HideKey'");
    EXPECT_TRUE(e.Refused());
  }

  bool told = false;
  settings.hideHotKey = {0x41, false, false, true};
  const std::optional<std::string> first =
      SaveSettingsTellingRefusalOnce(reg, settings, kExe, told);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->rfind("Failed to set data for 'HideKey'. Velmora may read its settings", 0), 0u)
      << *first;
  EXPECT_TRUE(told);
  EXPECT_EQ(SaveSettingsTellingRefusalOnce(reg, settings, kExe, told), std::nullopt);
  // Nothing changed under the key, and the Run key, which may be written, was.
  EXPECT_EQ(*reg.Find(kSettingsKeyPath, "HideKey"), Dword(0x48));
  EXPECT_EQ(RunValue(reg), Sz(kRunLine));
  ExpectKeysClosed(reg);

  // A failure that is not a refusal still stops the caller, told or not.
  FakeRegistry broken;
  broken.keys[kRunKeyPath];
  broken.failing.insert("set HideIcon");
  settings.loaded = true;
  EXPECT_EQ(ErrorOf([&] { SaveSettingsTellingRefusalOnce(broken, settings, kExe, told); }),
            "Failed to set data for 'HideIcon'");
}

}  // namespace
}  // namespace velmora
