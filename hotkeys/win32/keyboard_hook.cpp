#include "hotkeys/win32/keyboard_hook.h"

#include <exception>

#include "platform/win32/timing.h"

namespace velmora {

namespace {

// Posted by the hook's thread to the hook's window: wParam holds kHide and kOptions.
constexpr UINT kHotKeyMessage = WM_APP + 1;
constexpr WPARAM kHide = 1, kOptions = 2;
// Posted to the hook's thread: install a hook (afresh).
constexpr UINT kInstallRequest = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"VelmoraHotKeys";
constexpr DWORD kAnswerTimeoutMs = 10000;

// What the callback needs, owned by the hook's thread: the callback runs only there.
struct HookThread {
  HotKeySnapshot* hotKeys;
  HWND target;
  ModifierTracker modifiers;
};
thread_local HookThread* current = nullptr;
std::atomic<int> callbacksRunning{0};

bool AsyncKeyDown(std::uint32_t vk) {
  return (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0;
}

}  // namespace

HHOOK KeyboardHook::InstallLowLevelHook(HOOKPROC proc, HINSTANCE module) {
  return SetWindowsHookExW(WH_KEYBOARD_LL, proc, module, 0);
}

KeyboardHook::KeyboardHook(Actions actions, Installer installer)
    : actions_(std::move(actions)), installer_(std::move(installer)) {}

KeyboardHook::~KeyboardHook() { Remove(); }

void KeyboardHook::SetHotKeys(const HotKeyDef& hide, const HotKeyDef& options) {
  hotKeys_.Publish(hide, options);
}

bool KeyboardHook::InsideCallback() { return callbacksRunning.load() > 0; }

DWORD KeyboardHook::Install() {
  if (!window_) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // already there when an earlier hook of this process made it
    window_.reset(CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr));
    if (!window_) return GetLastError() ? GetLastError() : ERROR_INVALID_FUNCTION;
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  if (!thread_ && !StartThread()) return ERROR_NOT_ENOUGH_MEMORY;
  accepting_ = true;
  ResetEvent(answered_.get());
  if (!PostThreadMessageW(threadId_, kInstallRequest, 0, 0)) return GetLastError();
  if (WaitForSingleObject(answered_.get(), kAnswerTimeoutMs) != WAIT_OBJECT_0) return WAIT_TIMEOUT;
  return answer_.load();
}

bool KeyboardHook::StartThread() {
  if (!answered_) answered_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!answered_) return false;
  thread_.reset(CreateThread(nullptr, 0, ThreadStart, this, 0, &threadId_));
  if (!thread_) return false;
  // The thread's queue exists once it has answered, so that requests can be posted to it.
  return WaitForSingleObject(answered_.get(), kAnswerTimeoutMs) == WAIT_OBJECT_0;
}

void KeyboardHook::Remove() {
  accepting_ = false;
  pending_.clear();
  if (!thread_) return;
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
}

DWORD WINAPI KeyboardHook::ThreadStart(void* hook) {
  static_cast<KeyboardHook*>(hook)->ThreadMain();
  return 0;
}

// The hook's thread: installs the hook when asked, and otherwise waits in GetMessage, where
// the system calls the callback for every key event of the desktop.
void KeyboardHook::ThreadMain() {
  // Windows holds the keyboard while the callback runs: this thread goes first.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  HookThread self{&hotKeys_, window_.get(), {}};
  current = &self;
#ifdef VELMORA_INSTRUMENT
  // The callback's figures wait in memory; the loop writes them, outside any callback.
  // Room for them too, so that noting a figure never waits for the heap, which the
  // user-interface thread may hold while it moves a large hide list.
  Timing().deferred = true;
  Timing().pending.reserve(1 << 20);
  SetTimer(nullptr, 0, 100, nullptr);
#endif
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
  SetEvent(answered_.get());
  win::UniqueHook hook;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kInstallRequest && msg.hwnd == nullptr) {
      SetLastError(0);
      HHOOK fresh = installer_(Proc, GetModuleHandleW(nullptr));
      DWORD error = 0;
      if (fresh) {
        // The fresh hook is in place before the one before it goes, so that no key passes
        // unseen; what the modifiers did meanwhile comes from the keyboard.
        hook.reset(fresh);
        installed_ = true;
        self.modifiers.Seed(AsyncKeyDown);
      } else {
        error = GetLastError();
        if (error == 0) error = ERROR_INVALID_FUNCTION;
      }
      answer_ = error;
      SetEvent(answered_.get());
    }
#ifdef VELMORA_INSTRUMENT
    FlushFigures(true);
#endif
  }
  hook.reset();
  installed_ = false;
  current = nullptr;
#ifdef VELMORA_INSTRUMENT
  FlushFigures(true);
#endif
}

// Runs for every key event of the desktop, on the hook's thread. It only decides and, for a
// hot key, posts: it touches no window, file, registry or lock, so that the key goes on at
// once however long the user-interface thread is busy.
LRESULT CALLBACK KeyboardHook::Proc(int code, WPARAM message, LPARAM event) {
  VELMORA_TIMED_STEP(timing, "hook-none");
  const auto* data = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  if (HookThread* self = current; self && data) {
    // The benchmark build times the program's own part apart from the system's call below.
    VELMORA_TIMED_STEP(decision, "hook-decide");
    callbacksRunning.fetch_add(1);
    const KeyEvent key{code, static_cast<std::uint32_t>(message),
                       static_cast<std::uint32_t>(data->vkCode),
                       static_cast<std::uint32_t>(data->flags)};
    const HotKeyPair keys = self->hotKeys->Read();
    const HotKeyHits hits = self->hotKeys->HookHits(
        DecideOnHookThread(key, keys.hide, keys.options, self->modifiers, AsyncKeyDown));
    if (hits.hide || hits.options) {
      VELMORA_RENAME_STEP(timing, "hook-hotkey");
      VELMORA_MARK("hook-hotkey-at");
      PostMessageW(self->target, kHotKeyMessage,
                   (hits.hide ? kHide : 0) | (hits.options ? kOptions : 0), 0);
    }
    callbacksRunning.fetch_sub(1);
  }
  VELMORA_TIMED_STEP(next, "hook-next");
  return CallNextHookEx(nullptr, code, message, event);
}

LRESULT CALLBACK KeyboardHook::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kHotKeyMessage) {
    if (auto* hook = reinterpret_cast<KeyboardHook*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      hook->Dispatch({(wParam & kHide) != 0, (wParam & kOptions) != 0});
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// On the user-interface thread. A hot key that arrives while the work of an earlier one runs
// (through a message loop inside that work, a modal box's say) waits for it: the work of two
// presses never interleaves, and their order stays.
void KeyboardHook::Dispatch(HotKeyHits hits) {
  if (!accepting_) return;
  pending_.push_back(hits);
  if (running_) return;
  running_ = true;
  while (accepting_ && !pending_.empty()) {
    const HotKeyHits next = pending_.front();
    pending_.erase(pending_.begin());
    // Both actions of one event, hide first.
    if (next.hide && actions_.hide) Run(actions_.hide);
    if (next.options && actions_.options) Run(actions_.options);
  }
  running_ = false;
}

// An action's failure is noted for later, so that the hot keys behind it still run.
void KeyboardHook::Run(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    if (actions_.failedLater) actions_.failedLater(e.what());
  } catch (...) {
    if (actions_.failedLater) actions_.failedLater("Unknown error");
  }
}

}  // namespace velmora
