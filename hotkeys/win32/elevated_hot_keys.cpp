#include "hotkeys/win32/elevated_hot_keys.h"

#include <vector>

#include "platform/win32/desktop_win32.h"
#include "platform/win32/log.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {

constexpr wchar_t kWindowClass[] = L"VelmoraElevatedHotKeys";

// The one object of this thread that follows the foreground: the WinEvent callback carries
// no context of its own.
thread_local Win32ElevatedHotKeys* following = nullptr;

// The last part of the token's mandatory label: its integrity level.
std::optional<std::uint32_t> TokenIntegrity(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  // Pointer-aligned, as the label it holds begins with a pointer.
  std::vector<void*> buffer((size + sizeof(void*) - 1) / sizeof(void*));
  if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size))
    return std::nullopt;
  const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  if (!sid || !IsValidSid(sid)) return std::nullopt;
  const UCHAR parts = *GetSidSubAuthorityCount(sid);
  if (parts == 0) return std::nullopt;
  return static_cast<std::uint32_t>(*GetSidSubAuthority(sid, parts - 1));
}

// Without repeats: WM_HOTKEY carries no repeat flag, so a held key's repeats could not be told
// from new presses and would queue one toggle each. Over an administrator's window a held
// hot key therefore acts once.
UINT Modifiers(const HotKeyDef& combination) {
  return MOD_NOREPEAT | (combination.Shift ? MOD_SHIFT : 0u) |
         (combination.Ctrl ? MOD_CONTROL : 0u) | (combination.Alt ? MOD_ALT : 0u);
}

}  // namespace

// The limited query right is granted on elevated processes too; the token of one may still
// be closed to this program, and its level then counts as unreadable.
std::optional<std::uint32_t> Win32ElevatedHotKeys::ProcessIntegrity(DWORD processId) {
  win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return std::nullopt;
  HANDLE token = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY, &token)) return std::nullopt;
  win::UniqueHandle owned(token);
  return TokenIntegrity(token);
}

std::optional<std::uint32_t> Win32ElevatedHotKeys::WindowProcessIntegrity(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == 0) return std::nullopt;
  if (processId == GetCurrentProcessId()) return OwnIntegrity();
  return ProcessIntegrity(processId);
}

std::optional<std::uint32_t> Win32ElevatedHotKeys::OwnIntegrity() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  win::UniqueHandle owned(token);
  return TokenIntegrity(token);
}

Win32ElevatedHotKeys::Win32ElevatedHotKeys(Actions actions, IntegrityProbe probe,
                                           std::optional<std::uint32_t> ownIntegrity)
    : actions_(std::move(actions)),
      probe_(std::move(probe)),
      rules_(*this, ownIntegrity,
             {[this](bool hide, bool options) {
                if (actions_.leaveToSystem) actions_.leaveToSystem(hide, options);
              },
              [this](const std::vector<RefusedHotKey>& refused) { Refused(refused); }}) {}

Win32ElevatedHotKeys::~Win32ElevatedHotKeys() { Stop(); }

bool Win32ElevatedHotKeys::Start() {
  if (!rules_.Needed()) return true;
  if (!window_) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // already there when an earlier object of this process made it
    window_.reset(CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr));
    if (!window_) {
      win::LogFailure("creating the window of the hot keys over administrator windows");
      return false;
    }
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // Out of context: the events come to this thread as it takes its messages, and the
  // foreground is read afresh at each, so a late one never leaves a stale answer.
  if (!foregroundHook_) {
    foregroundHook_.reset(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                          ForegroundEvent, 0, 0, WINEVENT_OUTOFCONTEXT));
    if (!foregroundHook_) {
      win::LogFailure("following the foreground window");
      return false;
    }
  }
  following = this;
  rules_.Start();
  return true;
}

void Win32ElevatedHotKeys::Stop() {
  rules_.Stop();
  foregroundHook_.reset();
  if (following == this) following = nullptr;
}

void CALLBACK Win32ElevatedHotKeys::ForegroundEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD,
                                                    DWORD) {
  if (Win32ElevatedHotKeys* self = following)
    self->rules_.ForegroundChanged(FromHwnd(GetForegroundWindow()));
}

LRESULT CALLBACK Win32ElevatedHotKeys::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
  if (message == WM_HOTKEY) {
    auto* self = reinterpret_cast<Win32ElevatedHotKeys*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && self->actions_.pressed) {
      const HotKeyHits hits = self->rules_.Pressed(static_cast<int>(wParam));
      if (hits.hide || hits.options) self->actions_.pressed(hits);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

WindowHandle Win32ElevatedHotKeys::ForegroundWindow() { return FromHwnd(GetForegroundWindow()); }

std::optional<std::uint32_t> Win32ElevatedHotKeys::WindowIntegrity(WindowHandle window) {
  return probe_(ToHwnd(window));
}

std::uint32_t Win32ElevatedHotKeys::RegisterHotKey(int id, const HotKeyDef& combination) {
  if (!window_) return ERROR_INVALID_WINDOW_HANDLE;
  if (::RegisterHotKey(window_.get(), id, Modifiers(combination), combination.Key & 0xFF)) return 0;
  const DWORD error = GetLastError();
  return error != 0 ? error : ERROR_HOTKEY_ALREADY_REGISTERED;
}

void Win32ElevatedHotKeys::UnregisterHotKey(int id) {
  if (window_ && !::UnregisterHotKey(window_.get(), id))
    win::LogFailure("giving a hot key back to the system");
}

// Told once per combination and run, in the status bar and the log; the hot key still works
// over every window the hook hears.
void Win32ElevatedHotKeys::Refused(const std::vector<RefusedHotKey>& refused) {
  std::string names;
  bool held = true;
  for (const RefusedHotKey& one : refused) {
    const std::string name = HotKeyName(one.combination);
    win::LogFailure(("registering " + name + " for administrator windows").c_str(), one.error);
    names += (names.empty() ? "" : ", ") + name;
    held = held && one.error == ERROR_HOTKEY_ALREADY_REGISTERED;
  }
  const std::string reason =
      held ? (refused.size() == 1 ? "another program holds it" : "another program holds them")
           : win::SystemErrorText(refused.front().error);
  if (actions_.tell)
    actions_.tell(names + " cannot work while an administrator's window is in front: " + reason +
                  ".");
}

}  // namespace velmora
