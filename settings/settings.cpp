#include "settings/settings.h"

namespace velmora {

namespace {

struct HotKeyValueNames {
  const char* key;
  const char* alt;
  const char* shift;
  const char* ctrl;
};

constexpr HotKeyValueNames kHideNames{"HideKey", "HideKeyAlt", "HideKeyShift", "HideKeyCtrl"};
constexpr HotKeyValueNames kOptionsNames{"OptionsKey", "OptionsKeyAlt", "OptionsKeyShift",
                                         "OptionsKeyCtrl"};
constexpr char kPathValue[] = "Path";
constexpr char kHideIconValue[] = "HideIcon";
constexpr char kMuteHiddenValue[] = "MuteHidden";

// Every value SaveSettings writes under the settings key.
constexpr const char* kSavedValues[] = {
    kHideNames.key,    kHideNames.alt,      kHideNames.shift,   kHideNames.ctrl, kOptionsNames.key,
    kOptionsNames.alt, kOptionsNames.shift, kOptionsNames.ctrl, kHideIconValue,  kMuteHiddenValue};

bool HoldsSavedSettings(Registry& reg) {
  for (const char* name : kSavedValues) {
    if (reg.ValueExists(name)) return true;
  }
  return false;
}

// Reads one value; a value that cannot be read keeps what target holds (its default), and
// the first such failure of the load is kept for the message.
template <class T, class Read>
void ReadOne(T& target, std::optional<std::string>& firstProblem, Read read) {
  try {
    target = read();
  } catch (const RegistryError& e) {
    if (!firstProblem) firstProblem = e.what();
  }
}

// A hot key is one setting of four values: when any of them cannot be read, the whole hot key
// keeps its default, as when one is missing, so that no half-stored key comes into force and
// the save repairs all four.
void LoadHotKey(Registry& reg, const HotKeyValueNames& names, HotKeyDef& def,
                std::optional<std::string>& firstProblem) {
  if (!reg.ValueExists(names.key) || !reg.ValueExists(names.alt) || !reg.ValueExists(names.shift) ||
      !reg.ValueExists(names.ctrl)) {
    return;
  }
  try {
    HotKeyDef read;
    read.Key = reg.ReadInteger(names.key);
    read.Alt = reg.ReadBool(names.alt);
    read.Shift = reg.ReadBool(names.shift);
    read.Ctrl = reg.ReadBool(names.ctrl);
    def = read;
  } catch (const RegistryError& e) {
    if (!firstProblem) firstProblem = e.what();
  }
}

void SaveHotKey(Registry& reg, const HotKeyValueNames& names, const HotKeyDef& def) {
  reg.WriteInteger(names.key, def.Key);
  reg.WriteBool(names.alt, def.Alt);
  reg.WriteBool(names.shift, def.Shift);
  reg.WriteBool(names.ctrl, def.Ctrl);
}

}  // namespace

std::string RunCommandLine(const std::string& programPath) { return '"' + programPath + '"'; }

std::optional<std::string> LoadSettings(RegistryBackend& backend, Settings& settings,
                                        const std::string& programPath) {
  Registry reg(backend);
  std::optional<std::string> firstProblem;

  // Every key is read with read rights only and nothing is created here: a later start
  // writes nothing while it loads, and a key the user may read but not change reads.
  bool opened = reg.OpenKey(kSettingsKeyPath, KeyAccess::kRead);
  if (reg.ValueExists(kPathValue))
    ReadOne(settings.installFolder, firstProblem, [&] { return reg.ReadString(kPathValue); });
  // No flag of its own marks the first start: every save writes all the values above, so
  // any one of them proves an earlier run got as far as saving. The key alone proves
  // nothing, since an installer may create it holding only "Path". Kept for the run.
  settings.firstStart = !opened || !HoldsSavedSettings(reg);
  reg.CloseKey();

  if (settings.firstStart) {
    settings.autorun = true;
    reg.OpenKey(kRunKeyPath, KeyAccess::kWrite);
    try {
      reg.WriteString(kRunValueName, RunCommandLine(programPath));
    } catch (const RegistryError& e) {
      if (!firstProblem) firstProblem = e.what();
    }
    reg.CloseKey();
  }

  reg.OpenKey(kSettingsKeyPath, KeyAccess::kRead);
  LoadHotKey(reg, kHideNames, settings.hideHotKey, firstProblem);
  LoadHotKey(reg, kOptionsNames, settings.optionsHotKey, firstProblem);
  bool hideIcon = false;
  if (reg.ValueExists(kHideIconValue))
    ReadOne(hideIcon, firstProblem, [&] { return reg.ReadBool(kHideIconValue); });
  settings.hideIcon = hideIcon;
  // An opt-in that older copies do not know: only a stored 1 turns it on, and anything else
  // (missing, another number, another type) reads as off without a message.
  settings.muteHidden = false;
  if (reg.ValueExists(kMuteHiddenValue)) {
    try {
      settings.muteHidden = reg.ReadInteger(kMuteHiddenValue) == 1;
    } catch (const RegistryError&) {
    }
  }
  reg.CloseKey();

  // Read without testing for it: a missing value reads as empty, as does a missing Run key.
  reg.OpenKey(kRunKeyPath, KeyAccess::kRead);
  std::string run;
  ReadOne(run, firstProblem, [&] { return reg.ReadString(kRunValueName); });
  if (!run.empty()) settings.autorun = true;
  settings.loaded = true;
  return firstProblem;
}

void SaveSettings(RegistryBackend& backend, const Settings& settings,
                  const std::string& programPath) {
  // Nothing was read, so nothing is known: what is stored stays as it is.
  if (!settings.loaded) return;
  Registry reg(backend);

  reg.OpenKey(kRunKeyPath, KeyAccess::kWrite);
  if (settings.autorun) {
    reg.WriteString(kRunValueName, RunCommandLine(programPath));
  } else {
    reg.DeleteValue(kRunValueName);
  }
  reg.CloseKey();

  // The key is made here, at the first save, never by a load.
  reg.OpenKey(kSettingsKeyPath, KeyAccess::kCreate);
  SaveHotKey(reg, kHideNames, settings.hideHotKey);
  SaveHotKey(reg, kOptionsNames, settings.optionsHotKey);
  reg.WriteBool(kHideIconValue, settings.hideIcon);
  reg.WriteBool(kMuteHiddenValue, settings.muteHidden);
}

}  // namespace velmora

namespace velmora {

std::optional<std::string> SaveSettingsTellingRefusalOnce(RegistryBackend& backend,
                                                          const Settings& settings,
                                                          const std::string& programPath,
                                                          bool& refusalTold) {
  try {
    SaveSettings(backend, settings, programPath);
  } catch (const RegistryError& e) {
    if (!e.Refused()) throw;
    if (refusalTold) return std::nullopt;
    refusalTold = true;
    return std::string(e.what()) +
           ". Velmora may read its settings but not change them (an administrator or a "
           "policy made the registry key read-only): the changes last until Velmora ends, "
           "and this is not told again";
  }
  return std::nullopt;
}

}  // namespace velmora
