#include "hotkeys/win32/keyboard_hook.h"

#include "app/app.h"
#include "hotkeys/hotkeys.h"
#include "platform/win32/timing.h"

namespace velmora {

// Runs for every key event of the desktop, on the user-interface thread, and must return
// quickly: the system removes a hook whose callback runs past its time-out. An ordinary key
// costs two comparisons. A hot key runs its action here, so that the matching windows are
// hidden before the key reaches the focused program, but the action itself stays short:
// the walk reads titles without messaging other programs, other programs' windows are
// hidden and shown asynchronously, and nothing in it waits for another program. Whatever
// may wait is posted to the options window and runs after the callback returns: the window
// list's rebuild (icon look-ups, a message to every window), the tray picture (a request to
// the shell), and showing the options window (creating and activating a window is slow the
// first time). None of it has to happen before the key reaches the focused program.
LRESULT CALLBACK KeyboardHookProc(int code, WPARAM message, LPARAM event) {
  VELMORA_TIMED_STEP(timing, "hook-none");
  const auto* data = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  if (code == HC_ACTION && data != nullptr) {
    App& app = App::Get();
    const Settings& settings = app.CurrentSettings();
    const KeyEvent key{code, static_cast<std::uint32_t>(message),
                       static_cast<std::uint32_t>(data->vkCode),
                       static_cast<std::uint32_t>(data->flags)};
    const HotKeyHits hits = MatchHotKeys(
        key, settings.HideHotKey, settings.OptionsHotKey,
        [](std::uint32_t vk) { return (GetKeyState(static_cast<int>(vk)) & 0x8000) != 0; });
    if (hits.hide) {
      VELMORA_RENAME_STEP(timing, app.Engine().IsHidden() ? "hook-restore" : "hook-hide");
      RunHandler([&] { app.ToggleHide(); });
    }
    if (hits.options) PostMessageA(app.OptionsHwnd(), kShowOptionsWindowMessage, 0, 0);
  }
  return CallNextHookEx(nullptr, code, message, event);
}

}  // namespace velmora
