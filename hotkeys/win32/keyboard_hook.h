// The system-wide low-level keyboard hook that recognises the two hot keys. It knows nothing
// of the program around it: it is given the actions of the two hot keys.
//
// Windows calls a low-level hook by sending a message to the thread that installed it, and
// holds the key, and every key after it, until the callback returns; a callback that runs
// past LowLevelHooksTimeout is removed without notice. So the hook lives on a thread of its
// own, at a raised priority, that does nothing but decide: its callback reads the hot keys
// from an atomic snapshot, decides over the modifiers it tracks itself, and, for a hot key,
// posts the action to a message-only window of the thread that installed it (the
// user-interface thread). The actions run there, one after the other, in the order of the
// presses; the key is passed on at once.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "hotkeys/hotkeys.h"
#include "platform/win32/handles.h"

namespace velmora {

class KeyboardHook {
 public:
  struct Actions {
    std::function<void()> hide;     // the hide hot key went down
    std::function<void()> options;  // the Options hot key went down
    // An action failed with this message (UTF-8): shown once the current work has returned.
    std::function<void(const std::string&)> failedLater;
  };
  // How the hook is installed, called on the hook's thread; a test can put a failing one in
  // its place.
  using Installer = std::function<HHOOK(HOOKPROC proc, HINSTANCE module)>;
  static HHOOK InstallLowLevelHook(HOOKPROC proc, HINSTANCE module);

  explicit KeyboardHook(Actions actions, Installer installer = InstallLowLevelHook);
  ~KeyboardHook();
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;

  // The hot keys from the next key event on; callable at any time, from any thread.
  void SetHotKeys(const HotKeyDef& hide, const HotKeyDef& options);
  // From the next key event on, the hook leaves these hot keys to the system's hot-key
  // service, which delivers them through Deliver.
  void LeaveToSystem(bool hide, bool options) { hotKeys_.LeaveToSystem(hide, options); }
  // A hot key that the system's hot-key service delivered, on the user-interface thread: its
  // actions run exactly as those of a press the hook saw, in the same order with them.
  void Deliver(HotKeyHits hits) { Dispatch(hits); }

  // Installs the hook on its thread, which the first call starts; the actions then run on the
  // thread that makes that first call. A later call installs a fresh hook and only then
  // removes the one before (Windows may have removed that one without notice), and takes
  // the modifiers afresh from the keyboard. Returns 0, or the system's error code when it
  // refused (a hook in place stays in place then).
  DWORD Install();
  // Ends the hook's thread: unhooks, quits its loop and joins it. Hot keys not yet carried
  // out are dropped, and none is taken until the next Install.
  void Remove();
  bool Installed() const { return installed_.load(); }

  // True while a callback runs on the hook's thread, for the tests' sake.
  static bool InsideCallback();

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM message, LPARAM event);
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static DWORD WINAPI ThreadStart(void* hook);
  void ThreadMain();
  bool StartThread();
  void Dispatch(HotKeyHits hits);
  void Run(const std::function<void()>& action);

  Actions actions_;
  Installer installer_;
  HotKeySnapshot hotKeys_;
  std::atomic<bool> installed_{false};
  // The hook's thread, and its answers: ready, and the result of each installation.
  // A system thread rather than std::thread, whose failures would bring the library's error
  // categories and their texts into the program for this one use.
  win::UniqueHandle thread_;
  DWORD threadId_ = 0;
  win::UniqueHandle answered_;
  std::atomic<DWORD> answer_{0};
  // The user-interface side: the window the hook posts to, and the hot keys waiting there.
  win::UniqueWindow window_;
  std::vector<HotKeyHits> pending_;
  bool running_ = false;
  bool accepting_ = false;
};

}  // namespace velmora
