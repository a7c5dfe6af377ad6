// The settings kept in the current user's registry: the two hot keys and the Hide Icon
// and Mute hidden programs options under the settings key, start with Windows under the Run key,
// and the install folder, which is only read.
#pragma once

#include <optional>
#include <string>

#include "hotkeys/hotkeys.h"
#include "settings/registry.h"

namespace velmora {

constexpr char kSettingsKeyPath[] = "software\\Tarnwell\\Velmora";
constexpr char kRunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValueName[] = "Velmora";

struct Settings {
  HotKeyDef hideHotKey = kDefaultHideHotKey;
  HotKeyDef optionsHotKey = kDefaultOptionsHotKey;
  std::string installFolder;  // the hide-list file is installFolder + "\hidelist.txt"
  bool firstStart = false;
  // LoadSettings has run: until then the values above are no one's choice, and a save (the
  // program ended before its start-up ran) writes nothing.
  bool loaded = false;
  // "Hide Icon of Velmora": the tray icon is taken away while it is on.
  bool hideIcon = false;
  // "Autorun with Windows startup": the Run value is written at the save, or deleted.
  bool autorun = false;
  // "Mute hidden programs", from the tray menu: the hide mutes the hidden windows' programs.
  bool muteHidden = false;
};

// The Run value for the program file: its path in quotes, as the system's own entries are
// written, because the system passes the line unchanged as the new process's command line
// and an unquoted path with a space would split into the program and a stray argument.
std::string RunCommandLine(const std::string& programPath);

// Reads the settings once at start-up. The hot keys must hold their defaults on entry; a
// hot key is considered only when all four of its values are stored, and keeps its default
// whole when any of the four cannot be read (wrong type, wrong size). Every other setting is
// read on its own: one that cannot be read keeps its default and the rest still take what is
// stored, so that the save at exit repairs only the bad setting and loses nothing else (the
// Run value, the other hot key). Returns the message of the first value that could not be
// read or written, if any.
std::optional<std::string> LoadSettings(RegistryBackend& backend, Settings& settings,
                                        const std::string& programPath);

// Writes the Run value (or deletes it) and all ten settings values; nothing at all unless
// LoadSettings has run. Throws RegistryError at the first failing write; what was written
// before it stays written.
void SaveSettings(RegistryBackend& backend, const Settings& settings,
                  const std::string& programPath);

// SaveSettings for the program's saves (OK, the end, a log-off). A save refused for lack of
// rights (a key the user may read but not change) does not stop the caller: the first one of
// the run returns the message to tell, later ones nothing (refusalTold keeps that across the
// calls). Any other failure throws as SaveSettings does.
std::optional<std::string> SaveSettingsTellingRefusalOnce(RegistryBackend& backend,
                                                          const Settings& settings,
                                                          const std::string& programPath,
                                                          bool& refusalTold);

}  // namespace velmora
