// The hot keys over windows of a higher integrity level, on Windows: the foreground followed
// through a WinEvent hook, the processes' integrity levels read from their tokens, and the
// hot keys registered with the system's hot-key service to a message-only window of the
// user-interface thread. The rules are ElevatedForegroundHotKeys'.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "hotkeys/system_hot_keys.h"
#include "platform/win32/handles.h"

namespace velmora {

class Win32ElevatedHotKeys : private SystemHotKeyService {
 public:
  struct Actions {
    // A hot key that the system delivered: the same actions as a press the hook saw.
    std::function<void(HotKeyHits)> pressed;
    // The hook leaves these hot keys to the system from the next key event on, or takes them
    // again (KeyboardHook::LeaveToSystem).
    std::function<void(bool hide, bool options)> leaveToSystem;
    // A line for the status bar (UTF-8), naming combinations that another program holds.
    std::function<void(const std::string&)> tell;
  };
  // The integrity level of a window's process; nothing when it cannot be read. A test puts a
  // fake one in place of WindowProcessIntegrity.
  using IntegrityProbe = std::function<std::optional<std::uint32_t>(HWND)>;

  explicit Win32ElevatedHotKeys(Actions actions, IntegrityProbe probe = WindowProcessIntegrity,
                                std::optional<std::uint32_t> ownIntegrity = OwnIntegrity());
  ~Win32ElevatedHotKeys() override;
  Win32ElevatedHotKeys(const Win32ElevatedHotKeys&) = delete;
  Win32ElevatedHotKeys& operator=(const Win32ElevatedHotKeys&) = delete;

  // Follows the foreground from here on, on this (the user-interface) thread. Nothing is done
  // when the program runs elevated. False when the system refused the window or the
  // WinEvent hook (logged; the hot keys then work over ordinary windows only).
  bool Start();
  void SetHotKeys(const HotKeyDef& hide, const HotKeyDef& options) {
    rules_.SetHotKeys(hide, options);
  }
  // Gives the hot keys back and stops following the foreground.
  void Stop();

  bool Registered() const { return rules_.Registered(); }
  bool Needed() const { return rules_.Needed(); }

  static std::optional<std::uint32_t> ProcessIntegrity(DWORD processId);
  static std::optional<std::uint32_t> WindowProcessIntegrity(HWND window);
  static std::optional<std::uint32_t> OwnIntegrity();

 private:
  // SystemHotKeyService
  WindowHandle ForegroundWindow() override;
  std::optional<std::uint32_t> WindowIntegrity(WindowHandle window) override;
  std::uint32_t RegisterHotKey(int id, const HotKeyDef& combination) override;
  void UnregisterHotKey(int id) override;

  void Refused(const std::vector<RefusedHotKey>& refused);
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static void CALLBACK ForegroundEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                                       LONG child, DWORD thread, DWORD time);

  struct WinEventUnhooker {
    void operator()(HWINEVENTHOOK hook) const { UnhookWinEvent(hook); }
  };

  Actions actions_;
  IntegrityProbe probe_;
  ElevatedForegroundHotKeys rules_;
  win::UniqueWindow window_;
  std::unique_ptr<std::remove_pointer_t<HWINEVENTHOOK>, WinEventUnhooker> foregroundHook_;
};

}  // namespace velmora
