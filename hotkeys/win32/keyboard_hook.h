// The system-wide low-level keyboard hook that recognises the two hot keys and calls the
// actions it was given. It knows nothing of the program around it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "hotkeys/hotkeys.h"
#include "platform/win32/handles.h"

namespace velmora {

class KeyboardHook {
 public:
  struct Actions {
    std::function<void()> hide;     // the hide hot key went down
    std::function<void()> options;  // the Options hot key went down
    // An action failed with this message (UTF-8). It must only note it for later: nothing may
    // be shown from inside the hook.
    std::function<void(const std::string&)> failedLater;
  };
  // How the hook is installed; a test can put a failing one in its place.
  using Installer = std::function<HHOOK(HOOKPROC proc, HINSTANCE module)>;
  static HHOOK InstallLowLevelHook(HOOKPROC proc, HINSTANCE module);

  // The definitions are read at every key event, so a changed hot key takes effect at once.
  KeyboardHook(const HotKeyDef& hide, const HotKeyDef& options, Actions actions,
               Installer installer = InstallLowLevelHook);
  ~KeyboardHook();
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;

  // Installs the hook; 0, or the system's error code when it refused (the hot keys then do
  // nothing).
  DWORD Install();
  void Remove();
  bool Installed() const { return hook_ != nullptr; }

  // True while the callback runs, for the tests' sake.
  static bool InsideCallback();

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM message, LPARAM event);
  void Run(const std::function<void()>& action);

  const HotKeyDef& hide_;
  const HotKeyDef& options_;
  Actions actions_;
  Installer installer_;
  win::UniqueHook hook_;
  bool inside_ = false;
};

}  // namespace velmora
