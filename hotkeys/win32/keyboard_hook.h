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
//
// A key held down repeats its key-down about 30 times a second. Such a repeat is dropped on the
// hook's thread while earlier work of the same hot key waits or runs (HotKeyBacklog), so the
// work never piles up; presses always count.
//
// Windows removes a hook whose call runs too long without telling anyone. The hook's thread
// therefore also watches the keyboard through raw input, which Windows does not take away:
// when that view sees key-downs that the hook did not, the hook is installed afresh there
// and then (HookHealth). Every wait on the hook's thread has a limit; a thread that ended is
// started again.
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
    // Whether the windows have taken the last hide or restore; a repeat of the held hide key
    // waits for it (none given: it never waits).
    std::function<bool()> caughtUp = {};
  };
  // How the hook is installed, called on the hook's thread; a test can put a failing one in
  // its place.
  using Installer = std::function<HHOOK(HOOKPROC proc, HINSTANCE module)>;
  static HHOOK InstallLowLevelHook(HOOKPROC proc, HINSTANCE module);

  // How long the user-interface thread waits for the hook's thread: to answer an
  // installation, and to end.
  static constexpr DWORD kAnswerTimeoutMs = 3000;
  static constexpr DWORD kRemoveTimeoutMs = 1000;

  explicit KeyboardHook(Actions actions, Installer installer = InstallLowLevelHook);
  ~KeyboardHook();
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;

  // The hot keys from the next key event on; callable at any time, from any thread.
  void SetHotKeys(const HotKeyDef& hide, const HotKeyDef& options);
  // From the next key event on, the hook leaves these hot keys to the system's hot-key
  // service, which delivers them through Deliver.
  void LeaveToSystem(bool hide, bool options);
  // A hot key that the system's hot-key service delivered, on the user-interface thread: its
  // actions run exactly as those of a press the hook saw, in the same order with them.
  void Deliver(HotKeyHits hits);

  // Installs the hook on its thread, which the first call starts; the actions then run on the
  // thread that makes that first call. A later call installs a fresh hook and only then
  // removes the one before (Windows may have removed that one without notice), and takes
  // the modifiers afresh from the keyboard. Returns 0, or the system's error code when it
  // refused (a hook in place stays in place then), or WAIT_TIMEOUT when the thread did not
  // answer within kAnswerTimeoutMs. A thread that ended is started again first.
  DWORD Install();
  // Ends the hook's thread: unhooks, quits its loop and waits for it, at most
  // kRemoveTimeoutMs; a thread that does not end in that time is left to end on its own,
  // with what it uses. Hot keys not yet carried out are dropped, and none is taken until the
  // next Install. False when the thread did not end in time.
  bool Remove();
  bool Installed() const;
  // Carries out at once the hot keys that the hook's thread has posted and that wait in this
  // thread's queue, so that a request arriving by a sent message (which overtakes posted
  // ones) comes after the keys pressed before it.
  void DeliverWaiting();
  // How often the hook's thread installed the hook afresh because Windows had removed it.
  int Replacements() const;
  // How many key-downs the hook's thread has seen through raw input.
  int RawKeyDowns() const;
  // The hook's thread, while it runs (tests end it to see it started again).
  DWORD ThreadId() const { return threadId_; }
  const HotKeyBacklog& Backlog() const;

  // True while a callback runs on the hook's thread, for the tests' sake.
  static bool InsideCallback();

 private:
  struct Shared;
  static LRESULT CALLBACK Proc(int code, WPARAM message, LPARAM event);
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK CheckProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static DWORD WINAPI ThreadStart(void* shared);
  static void ThreadMain(Shared& shared);
  DWORD StartThread();
  void ThreadEnded();
  void Dispatch(WPARAM keys);
  void Run(const std::function<void()>& action);

  Actions actions_;
  // What the hook's thread uses, shared with it: a thread that does not end in time keeps
  // it after this object is gone.
  Shared* shared_;
  // The hook's thread. A system thread rather than std::thread, whose failures would bring
  // the library's error categories and their texts into the program for this one use.
  win::UniqueHandle thread_;
  DWORD threadId_ = 0;
  unsigned request_ = 0;        // the number of the last installation asked for
  bool threadEndTold_ = false;  // an ended thread is told once per run
  // The user-interface side: the window the hook posts to, and the hot keys waiting there.
  win::UniqueWindow window_;
  std::vector<WPARAM> pending_;
  bool running_ = false;
  bool accepting_ = false;
};

}  // namespace velmora
