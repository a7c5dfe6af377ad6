#include "hotkeys/win32/keyboard_hook.h"

#include <exception>

#include "platform/win32/log.h"
#include "platform/win32/timing.h"

namespace velmora {

namespace {

// Posted by the hook's thread to the hook's window: wParam holds kHide and kOptions.
constexpr UINT kHotKeyMessage = WM_APP + 1;
constexpr WPARAM kHide = 1, kOptions = 2, kRepeat = 4;
// Posted by the hook's thread to the hook's window: the thread ended unasked (wParam 0), or
// it installed the hook afresh because Windows had removed it (wParam 1).
constexpr UINT kThreadNewsMessage = WM_APP + 2;
// Posted to the hook's thread: install a hook (afresh); wParam is the request's number.
constexpr UINT kInstallRequest = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"VelmoraHotKeys";
constexpr wchar_t kCheckClass[] = L"VelmoraKeyboardCheck";
// A hook that misses keys for another reason than its removal (keys typed into a window of
// a higher integrity level pass no hook of this program, and may reach the raw input) is not
// replaced more often than this.
constexpr ULONGLONG kReplaceIntervalMs = 2000;

bool AsyncKeyDown(std::uint32_t vk) {
  return (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0;
}

}  // namespace

struct KeyboardHook::Shared {
  std::atomic<int> owners{1};
  KeyboardHook::Installer installer;
  HotKeySnapshot hotKeys;
  HotKeyBacklog backlog;
  HWND target = nullptr;  // the hook's window, on the user-interface thread
  win::UniqueHandle answered;
  std::atomic<unsigned> answeredRequest{0};
  std::atomic<DWORD> answer{0};
  std::atomic<bool> installed{false};
  std::atomic<bool> quitAsked{false};
  std::atomic<int> replacements{0};
  std::atomic<int> rawKeyDowns{0};

  void Release() {
    if (owners.fetch_sub(1) == 1) delete this;
  }
};

namespace {
// What the callback needs, owned by the hook's thread: the callback runs only there.
struct HookThread {
  KeyboardHook::Installer* installer = nullptr;
  HotKeySnapshot* hotKeys = nullptr;
  HotKeyBacklog* backlog = nullptr;
  std::atomic<int>* rawKeyDowns = nullptr;
  std::atomic<int>* replacements = nullptr;
  HWND target = nullptr;
  ModifierTracker modifiers;
  HeldKeys held;
  HookHealth health;
  win::UniqueHook hook;
  ULONGLONG lastReplaced = 0;
  // Installs a fresh hook before the one before it goes, so that no key passes unseen; what
  // the keys did meanwhile comes from the keyboard. Returns 0 or the system's error.
  DWORD InstallAfresh(HOOKPROC proc) {
    SetLastError(0);
    HHOOK fresh = (*installer)(proc, GetModuleHandleW(nullptr));
    if (!fresh) {
      const DWORD error = GetLastError();
      return error ? error : ERROR_INVALID_FUNCTION;
    }
    hook.reset(fresh);
    modifiers.Seed(AsyncKeyDown);
    held.Clear();
    health.Reinstalled();
    return 0;
  }
};
thread_local HookThread* current = nullptr;
std::atomic<int> callbacksRunning{0};
}  // namespace

HHOOK KeyboardHook::InstallLowLevelHook(HOOKPROC proc, HINSTANCE module) {
  return SetWindowsHookExW(WH_KEYBOARD_LL, proc, module, 0);
}

KeyboardHook::KeyboardHook(Actions actions, Installer installer)
    : actions_(std::move(actions)), shared_(new Shared) {
  shared_->installer = std::move(installer);
}

KeyboardHook::~KeyboardHook() {
  Remove();
  shared_->Release();
}

void KeyboardHook::SetHotKeys(const HotKeyDef& hide, const HotKeyDef& options) {
  shared_->hotKeys.Publish(hide, options);
}

bool KeyboardHook::Installed() const { return shared_->installed.load(); }
int KeyboardHook::Replacements() const { return shared_->replacements.load(); }
int KeyboardHook::RawKeyDowns() const { return shared_->rawKeyDowns.load(); }
const HotKeyBacklog& KeyboardHook::Backlog() const { return shared_->backlog; }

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
    shared_->target = window_.get();
  }
  // A thread that ended (whatever ended it) is started afresh.
  if (thread_ && WaitForSingleObject(thread_.get(), 0) == WAIT_OBJECT_0) {
    thread_.reset();
    shared_->installed = false;
  }
  if (!thread_) {
    if (const DWORD error = StartThread()) return error;
  }
  accepting_ = true;
  const unsigned request = ++request_;
  if (!PostThreadMessageW(threadId_, kInstallRequest, request, 0)) return GetLastError();
  // The answer to this request, not a late one to a request before it.
  const ULONGLONG end = GetTickCount64() + kAnswerTimeoutMs;
  while (shared_->answeredRequest.load() != request) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return WAIT_TIMEOUT;
    HANDLE waits[] = {shared_->answered.get(), thread_.get()};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(end - now));
    if (woke == WAIT_OBJECT_0 + 1)  // the thread ended
      return shared_->answeredRequest.load() == request ? shared_->answer.load()
                                                        : ERROR_INVALID_FUNCTION;
  }
  return shared_->answer.load();
}

// Returns 0 once the thread's queue exists, so that requests can be posted to it.
DWORD KeyboardHook::StartThread() {
  if (!shared_->answered) shared_->answered.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!shared_->answered) return GetLastError();
  shared_->quitAsked = false;
  shared_->answeredRequest = 0;
  shared_->backlog.Reset();
  shared_->owners.fetch_add(1);
  thread_.reset(CreateThread(nullptr, 0, ThreadStart, shared_, 0, &threadId_));
  if (!thread_) {
    const DWORD error = GetLastError();
    shared_->owners.fetch_sub(1);
    return error ? error : ERROR_INVALID_FUNCTION;
  }
  HANDLE waits[] = {shared_->answered.get(), thread_.get()};
  const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kAnswerTimeoutMs);
  if (woke == WAIT_OBJECT_0) return 0;
  // Not ready in time, or ended at once: it is asked to end and left to itself.
  shared_->quitAsked = true;
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  thread_.reset();
  return woke == WAIT_TIMEOUT ? WAIT_TIMEOUT : ERROR_INVALID_FUNCTION;
}

bool KeyboardHook::Remove() {
  accepting_ = false;
  pending_.clear();
  if (!thread_) return true;
  shared_->quitAsked = true;
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  const bool ended = WaitForSingleObject(thread_.get(), kRemoveTimeoutMs) == WAIT_OBJECT_0;
  if (!ended) win::LogFailure("ending the keyboard hook's thread", WAIT_TIMEOUT);
  thread_.reset();
  threadId_ = 0;
  return ended;
}

DWORD WINAPI KeyboardHook::ThreadStart(void* shared) {
  auto* self = static_cast<Shared*>(shared);
  ThreadMain(*self);
  self->Release();
  return 0;
}

// The hook's thread: installs the hook when asked, and otherwise waits in GetMessage, where
// the system calls the callback for every key event of the desktop and posts the raw input
// that checks on the hook.
void KeyboardHook::ThreadMain(Shared& shared) {
  // Windows holds the keyboard while the callback runs: this thread goes first.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  HookThread self;
  self.installer = &shared.installer;
  self.hotKeys = &shared.hotKeys;
  self.backlog = &shared.backlog;
  self.rawKeyDowns = &shared.rawKeyDowns;
  self.replacements = &shared.replacements;
  self.target = shared.target;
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
  // The second view of the keyboard: raw input, also while another program has the focus.
  // Without it the hook is only installed afresh when the program asks.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CheckProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kCheckClass;
  RegisterClassExW(&wc);
  win::UniqueWindow check(CreateWindowExW(0, kCheckClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          wc.hInstance, nullptr));
  RAWINPUTDEVICE keyboard{0x01, 0x06, RIDEV_INPUTSINK, check.get()};
  if (!check || !RegisterRawInputDevices(&keyboard, 1, sizeof keyboard))
    win::LogFailure("watching the keyboard for a lost hook");
  SetEvent(shared.answered.get());
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kInstallRequest && msg.hwnd == nullptr) {
      const DWORD error = self.InstallAfresh(Proc);
      if (error == 0) {
        shared.installed = true;
        VELMORA_MARK("hook-in-place-at");
      }
      shared.answer = error;
      shared.answeredRequest = static_cast<unsigned>(msg.wParam);
      SetEvent(shared.answered.get());
    } else {
      DispatchMessageW(&msg);
    }
#ifdef VELMORA_INSTRUMENT
    FlushFigures(true);
#endif
  }
  if (check) {
    keyboard.dwFlags = RIDEV_REMOVE;
    keyboard.hwndTarget = nullptr;
    RegisterRawInputDevices(&keyboard, 1, sizeof keyboard);
  }
  self.hook.reset();
  shared.installed = false;
  current = nullptr;
  // Ended by anything but Remove (a stray WM_QUIT, a failed GetMessage): the program hears of
  // it and starts the thread again.
  if (!shared.quitAsked.load()) PostMessageW(shared.target, kThreadNewsMessage, 0, 0);
#ifdef VELMORA_INSTRUMENT
  FlushFigures(true);
#endif
}

// Raw input, on the hook's thread: every key-down of the keyboard, which the hook has seen
// first if it is still in place.
LRESULT CALLBACK KeyboardHook::CheckProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INPUT && current) {
    VELMORA_TIMED_STEP(timing, "hook-health");
    RAWINPUT input;
    UINT size = sizeof input;
    const bool keyDown =
        GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &input, &size,
                        sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1) &&
        input.header.dwType == RIM_TYPEKEYBOARD &&
        (input.data.keyboard.Message == WM_KEYDOWN ||
         input.data.keyboard.Message == WM_SYSKEYDOWN);
    if (keyDown) current->rawKeyDowns->fetch_add(1);
    const bool lost = keyDown && current->health.SecondViewSawKeyDown();
    // A modifier's key-down that the hook was passed over for (a call that outran the
    // system's time limit, or one the system skipped) still counts for the next hot key; the
    // keyboard's own state confirms it there, as it does for every modifier.
    if (keyDown && current->health.LastMissed())
      current->modifiers.Observe({0, input.data.keyboard.Message, input.data.keyboard.VKey, 0});
    if (lost) {
      const ULONGLONG now = GetTickCount64();
      if (current->lastReplaced == 0 || now - current->lastReplaced >= kReplaceIntervalMs) {
        current->lastReplaced = now;
        if (current->InstallAfresh(Proc) == 0) {
          current->replacements->fetch_add(1);
          PostMessageW(current->target, kThreadNewsMessage, 1, 0);
        }
      }
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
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
    if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN))
      self->health.HookSawKeyDown();
    const bool repeat = self->held.NoteIsRepeat(key);
    const HotKeyPair keys = self->hotKeys->Read();
    const HotKeyHits hits = self->hotKeys->HookHits(
        DecideOnHookThread(key, keys.hide, keys.options, self->modifiers, AsyncKeyDown));
    WPARAM post = 0;
    if (hits.hide && self->backlog->Admit(HotKeyBacklog::kHide, repeat)) post |= kHide;
    if (hits.options && self->backlog->Admit(HotKeyBacklog::kOptions, repeat)) post |= kOptions;
    if (post != 0 && repeat) post |= kRepeat;
    if (post != 0) {
      VELMORA_RENAME_STEP(timing, "hook-hotkey");
      VELMORA_MARK("hook-hotkey-at");
      if (!PostMessageW(self->target, kHotKeyMessage, post, 0)) {
        if (post & kHide) self->backlog->Done(HotKeyBacklog::kHide);
        if (post & kOptions) self->backlog->Done(HotKeyBacklog::kOptions);
      }
    }
    callbacksRunning.fetch_sub(1);
  }
  VELMORA_TIMED_STEP(next, "hook-next");
  return CallNextHookEx(nullptr, code, message, event);
}

LRESULT CALLBACK KeyboardHook::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* hook = reinterpret_cast<KeyboardHook*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == kHotKeyMessage) {
    if (hook) hook->Dispatch(wParam);
    return 0;
  }
  if (message == kThreadNewsMessage) {
    if (wParam == 1)
      win::LogFailure("the keyboard hook, removed by the system, was installed again", 0);
    else if (hook)
      hook->ThreadEnded();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The hook's thread ended without being asked: it is started again, and the user told once.
void KeyboardHook::ThreadEnded() {
  if (!accepting_ || !thread_) return;
  win::LogFailure("the keyboard hook's thread ended", 0);
  // It posted this as it ended: its last steps take no time.
  WaitForSingleObject(thread_.get(), kRemoveTimeoutMs);
  const DWORD error = Install();
  if (!threadEndTold_ && actions_.failedLater) {
    threadEndTold_ = true;
    actions_.failedLater(error == 0
                             ? "The keyboard hook stopped unexpectedly. Velmora installed it again"
                             : "The keyboard hook stopped unexpectedly, and Velmora could not "
                               "install it again. The hot keys do not work");
  }
}

void KeyboardHook::LeaveToSystem(bool hide, bool options) {
  shared_->hotKeys.LeaveToSystem(hide, options);
}

void KeyboardHook::Deliver(HotKeyHits hits) {
  // Each delivery is a press of its own (the service is registered without repeats), counted
  // as outstanding like a key-down the hook posted, so that Dispatch can end it alike.
  WPARAM keys = 0;
  if (hits.hide && shared_->backlog.Admit(HotKeyBacklog::kHide, false)) keys |= kHide;
  if (hits.options && shared_->backlog.Admit(HotKeyBacklog::kOptions, false)) keys |= kOptions;
  if (keys != 0) Dispatch(keys);
}

void KeyboardHook::DeliverWaiting() {
  if (!window_) return;
  MSG msg;
  // Posted messages only: a request sent meanwhile waits for this one's answer.
  while (PeekMessageW(&msg, window_.get(), kHotKeyMessage, kHotKeyMessage,
                      PM_REMOVE | PM_QS_POSTMESSAGE))
    Dispatch(msg.wParam);
}

// On the user-interface thread. A hot key that arrives while the work of an earlier one runs
// (through a message loop inside that work, a modal box's say) waits for it: the work of two
// presses never interleaves, and their order stays.
void KeyboardHook::Dispatch(WPARAM keys) {
  pending_.push_back(keys);
  if (running_) return;
  running_ = true;
  while (!pending_.empty()) {
    const WPARAM next = pending_.front();
    pending_.erase(pending_.begin());
    // Both actions of one event, hide first. Each counts as outstanding until it has run or
    // is dropped, so that the hook's thread drops the key's repeats meanwhile.
    if (next & kHide) {
      // The windows' programs take a toggle's hides and shows in their own time: a repeat
      // that comes before they have taken the last one is dropped, so that a held key never
      // toggles faster than the windows follow, and they settle soon after it is let go.
      const bool ahead = (next & kRepeat) && actions_.caughtUp && !actions_.caughtUp();
      if (accepting_ && actions_.hide && !ahead) Run(actions_.hide);
      shared_->backlog.Done(HotKeyBacklog::kHide);
    }
    if (next & kOptions) {
      if (accepting_ && actions_.options) Run(actions_.options);
      shared_->backlog.Done(HotKeyBacklog::kOptions);
    }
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
