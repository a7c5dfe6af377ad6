#include "hotkeys/win32/keyboard_hook.h"

#include <exception>

#include "platform/win32/timing.h"

namespace velmora {

namespace {
// The hook whose callback the system calls: the only state this file keeps.
KeyboardHook* active = nullptr;
}  // namespace

HHOOK KeyboardHook::InstallLowLevelHook(HOOKPROC proc, HINSTANCE module) {
  return SetWindowsHookExW(WH_KEYBOARD_LL, proc, module, 0);
}

KeyboardHook::KeyboardHook(const HotKeyDef& hide, const HotKeyDef& options, Actions actions,
                           Installer installer)
    : hide_(hide), options_(options), actions_(std::move(actions)), installer_(std::move(installer)) {}

KeyboardHook::~KeyboardHook() { Remove(); }

DWORD KeyboardHook::Install() {
  active = this;
  SetLastError(0);
  hook_.reset(installer_(Proc, GetModuleHandleW(nullptr)));
  if (hook_) return 0;
  const DWORD error = GetLastError();
  active = nullptr;
  return error != 0 ? error : ERROR_INVALID_FUNCTION;
}

void KeyboardHook::Remove() {
  hook_.reset();
  if (active == this) active = nullptr;
}

bool KeyboardHook::InsideCallback() { return active != nullptr && active->inside_; }

// An action's failure is noted for later; nothing may be shown from inside the callback.
void KeyboardHook::Run(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    if (actions_.failedLater) actions_.failedLater(e.what());
  } catch (...) {
    if (actions_.failedLater) actions_.failedLater("Unknown error");
  }
}

// Runs for every key event of the desktop, on the user-interface thread, and must return
// quickly: the system removes a hook whose callback runs past its time-out. An ordinary key
// costs two comparisons. A hot key runs its action here, so that the matching windows are
// hidden before the key reaches the focused program; the actions keep to what cannot wait
// and post the rest to run once the callback has returned.
LRESULT CALLBACK KeyboardHook::Proc(int code, WPARAM message, LPARAM event) {
  VELMORA_TIMED_STEP(timing, "hook-none");
  const auto* data = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  if (code == HC_ACTION && data != nullptr && active != nullptr) {
    const KeyEvent key{code, static_cast<std::uint32_t>(message),
                       static_cast<std::uint32_t>(data->vkCode),
                       static_cast<std::uint32_t>(data->flags)};
    const HotKeyHits hits = MatchHotKeys(
        key, active->hide_, active->options_,
        [](std::uint32_t vk) { return (GetKeyState(static_cast<int>(vk)) & 0x8000) != 0; });
    if (hits.hide || hits.options) {
      VELMORA_RENAME_STEP(timing, "hook-hotkey");
      VELMORA_MARK("hook-hotkey-at");
      KeyboardHook& hook = *active;
      hook.inside_ = true;
      if (hits.hide && hook.actions_.hide) hook.Run(hook.actions_.hide);
      if (hits.options && hook.actions_.options) hook.Run(hook.actions_.options);
      hook.inside_ = false;
    }
  }
  return CallNextHookEx(nullptr, code, message, event);
}

}  // namespace velmora
