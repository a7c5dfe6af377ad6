#include "platform/win32/desktop_win32.h"

#include <dwmapi.h>
#include <propsys.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/win32/handles.h"
#include "platform/win32/win.h"

namespace velmora {

// The walk goes over a snapshot of the top-level windows, taken at once in z-order. A GetWindow
// walk follows the live order: a window that moves while the walk is under way (one that
// another thread is hiding or showing just then) can be skipped or met twice. One snapshot is
// also one request where each GetWindow step is one (under Wine, a round trip to its server).
static BOOL CALLBACK CollectTopLevel(HWND w, LPARAM windows) {
  reinterpret_cast<std::vector<WindowHandle>*>(windows)->push_back(FromHwnd(w));
  return TRUE;
}

WindowHandle Win32Desktop::FirstTopLevel() {
  snapshot_.clear();
  next_ = 0;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&snapshot_));
  return next_ < snapshot_.size() ? snapshot_[next_++] : 0;
}

// The window after this one in the snapshot, whatever its place is by now.
WindowHandle Win32Desktop::NextTopLevel(WindowHandle window) {
  if (next_ == 0 || next_ > snapshot_.size() || snapshot_[next_ - 1] != window) {
    const auto it = std::find(snapshot_.begin(), snapshot_.end(), window);
    if (it == snapshot_.end()) return 0;
    next_ = static_cast<std::size_t>(it - snapshot_.begin()) + 1;
  }
  return next_ < snapshot_.size() ? snapshot_[next_++] : 0;
}

// For a top-level window the same as IsWindowVisible, whose walk up the parents ends at once at
// the desktop; read from the style alone, it is one request where IsWindowVisible makes two
// (under Wine, each a round trip to its server).
bool Win32Desktop::IsWindowVisible(WindowHandle window) {
  return (GetWindowLongW(ToHwnd(window), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Win32Desktop::IsWindow(WindowHandle window) { return ::IsWindow(ToHwnd(window)) != FALSE; }

// The wide call reads every title as it is; a window of a program that answers only in its
// ANSI code page is converted by the system.
std::u16string Win32Desktop::WindowTitle(WindowHandle window) {
  wchar_t buffer[kMaxTitle + 1];
  const int n = GetWindowTextW(ToHwnd(window), buffer, kMaxTitle + 1);
  if (n <= 0) return {};
  return std::u16string(CutTitle(win::AsU16({buffer, static_cast<std::size_t>(n)})));
}

// Another program's window is hidden and shown asynchronously: a synchronous ShowWindow
// waits until that window's thread answers, so one hung program would freeze this one and,
// inside the keyboard hook, the whole keyboard. The request is queued for the window's
// thread, ahead of any input that reaches it later. Own windows are changed at once. A window
// known to be another process's is not asked for its thread: it cannot be this one.
// False when the system refused the request: User Interface Privilege Isolation refuses it for
// a window of a process of a higher integrity level. ShowWindow's own result is the window's
// visibility before, so a window of this thread, which is always changed, counts as done.
static bool ShowWithoutWaiting(HWND hwnd, std::uint32_t processId, int command) {
  const bool otherProcess = processId != 0 && processId != GetCurrentProcessId();
  if (!otherProcess && win::HwndIsOwnThread(hwnd)) {
    ShowWindow(hwnd, command);
    return true;
  }
  return ShowWindowAsync(hwnd, command) != FALSE;
}

bool Win32Desktop::HideWindow(WindowHandle window, std::uint32_t processId) {
  return ShowWithoutWaiting(ToHwnd(window), processId, SW_HIDE);
}

void Win32Desktop::ShowWindowNoActivate(WindowHandle window, std::uint32_t processId) {
  ShowWithoutWaiting(ToHwnd(window), processId, SW_SHOWNA);
}

std::uint32_t Win32Desktop::WindowProcessId(WindowHandle window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(ToHwnd(window), &processId);
  return processId;
}

std::optional<std::u16string> Win32Desktop::ProgramPath(std::uint32_t processId) {
  std::optional<std::wstring> path = ProcessImagePath(processId);
  if (!path) return std::nullopt;
  return std::u16string(win::AsU16(*path));
}

// The longest path the system knows, in UTF-16 units, with its terminating null.
static constexpr std::size_t kLongestPath = 32768;

std::optional<std::wstring> ProcessImagePath(std::uint32_t processId) {
  win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return std::nullopt;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
      path.resize(size);
      return path;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= kLongestPath)
      return std::nullopt;
    path.resize(std::min(path.size() * 4, kLongestPath));
  }
}

std::wstring ModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= kLongestPath) return {};
    path.resize(std::min(path.size() * 4, kLongestPath));
  }
}

WindowHandle Win32Desktop::WindowOwner(WindowHandle window) {
  return FromHwnd(GetWindow(ToHwnd(window), GW_OWNER));
}

namespace {

// Looked up once: dwmapi is loaded only when the first window is asked about (never for a hide
// that matches nothing), and the app model functions exist only from Windows 8 on.
struct LateFunctions {
  HRESULT(WINAPI* dwmGetWindowAttribute)(HWND, DWORD, void*, DWORD) = nullptr;
  LONG(WINAPI* getApplicationUserModelId)(HANDLE, UINT32*, PWSTR) = nullptr;
};

template <class Function>
void Find(Function& function, HMODULE module, const char* name) {
  // Through the generic function type, which converts to any other without a warning.
  if (module)
    function =
        reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const LateFunctions& Late() {
  static const LateFunctions functions = [] {
    LateFunctions f;
    Find(f.dwmGetWindowAttribute,
         LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32),
         "DwmGetWindowAttribute");
    Find(f.getApplicationUserModelId, GetModuleHandleW(L"kernel32.dll"),
         "GetApplicationUserModelId");
    return f;
  }();
  return functions;
}

}  // namespace

VirtualDesktopManager* Win32Desktop::DesktopManager() {
  // CLSID_VirtualDesktopManager and IID_IVirtualDesktopManager
  static const CLSID kManagerClass = {
      0xAA509086, 0x5CA9, 0x4C25, {0x8F, 0x95, 0x58, 0x9D, 0x3C, 0x07, 0xB4, 0x8A}};
  static const IID kManagerInterface = {
      0xA5CD92FF, 0x29BE, 0x454C, {0x8D, 0x04, 0xD8, 0x28, 0x79, 0xFB, 0x3F, 0x1B}};
  if (!desktopManagerAsked_) {
    desktopManagerAsked_ = true;
    if (FAILED(CoCreateInstance(kManagerClass, nullptr, CLSCTX_ALL, kManagerInterface,
                                desktopManager_.PutVoid())))
      desktopManager_.Reset();
  }
  return desktopManager_.Get();
}

// Without DWM (Wine, Windows before 8 where DWMWA_CLOAKED is unknown) nothing is cloaked. The
// desktop manager is asked only about a cloaked window.
Cloaking Win32Desktop::WindowCloaking(WindowHandle window, DesktopId* desktop) {
  if (desktop) *desktop = DesktopId{};
  const auto attribute = Late().dwmGetWindowAttribute;
  DWORD cloaked = 0;
  if (attribute == nullptr ||
      FAILED(attribute(ToHwnd(window), DWMWA_CLOAKED, &cloaked, sizeof cloaked)) || cloaked == 0)
    return Cloaking::kNone;
  std::optional<bool> onCurrentDesktop;
  VirtualDesktopManager* manager = DesktopManager();
  BOOL current = TRUE;
  if (manager && SUCCEEDED(manager->IsWindowOnCurrentVirtualDesktop(ToHwnd(window), &current)))
    onCurrentDesktop = current != FALSE;
  const Cloaking cloaking = ClassifyCloaking(cloaked, onCurrentDesktop);
  GUID id{};
  if (cloaking == Cloaking::kOtherDesktop && desktop &&
      SUCCEEDED(manager->GetWindowDesktopId(ToHwnd(window), &id)))
    std::memcpy(desktop->data(), &id, sizeof id);
  return cloaking;
}

// The desktop manager moves only windows of the calling process; another process's window is
// refused (E_ACCESSDENIED), which the caller learns from the result.
bool Win32Desktop::MoveToDesktop(WindowHandle window, const DesktopId& desktop) {
  VirtualDesktopManager* manager = DesktopManager();
  if (manager == nullptr) return false;
  GUID id{};
  std::memcpy(&id, desktop.data(), sizeof id);
  return SUCCEEDED(manager->MoveWindowToDesktop(ToHwnd(window), id));
}

std::optional<std::uint32_t> Win32Desktop::FrameAppProcessId(WindowHandle window) {
  if (!IsStoreAppFrame(ToHwnd(window))) return std::nullopt;
  return StoreAppProcessId(ToHwnd(window));
}

namespace {

constexpr wchar_t kCoreWindowClass[] = L"Windows.UI.Core.CoreWindow";

// The application user model id a window carries (PKEY_AppUserModel_ID); empty for none.
std::wstring WindowAppUserModelId(HWND window) {
  static const PROPERTYKEY kAppUserModelId = {
      {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
  win::ComPtr<IPropertyStore> store;
  if (FAILED(SHGetPropertyStoreForWindow(window, IID_IPropertyStore, store.PutVoid()))) return {};
  PROPVARIANT value;
  PropVariantInit(&value);
  std::wstring id;
  if (SUCCEEDED(store->GetValue(kAppUserModelId, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
    id = value.pwszVal;
  PropVariantClear(&value);
  return id;
}

// The application user model id of a packaged process; empty for any other.
std::wstring ProcessAppUserModelId(DWORD processId) {
  const auto get = Late().getApplicationUserModelId;
  if (get == nullptr) return {};
  win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  std::wstring id(130, L'\0');  // APPLICATION_USER_MODEL_ID_MAX_LENGTH
  UINT32 length = static_cast<UINT32>(id.size());
  if (get(process.get(), &length, id.data()) != ERROR_SUCCESS) {
    if (length <= id.size()) return {};
    id.resize(length);
    if (get(process.get(), &length, id.data()) != ERROR_SUCCESS) return {};
  }
  id.resize(std::wcslen(id.c_str()));
  return id;
}

}  // namespace

// A running app's core window is the frame's child. A minimized or suspended app's core window
// leaves its frame; it is then found among the top-level core windows by the application user
// model id that the frame carries for the taskbar.
bool IsStoreAppFrame(HWND window) {
  wchar_t className[32] = {};
  return GetClassNameW(window, className, 32) != 0 &&
         std::wcscmp(className, L"ApplicationFrameWindow") == 0;
}

DWORD StoreAppProcessId(HWND frame) {
  if (!IsStoreAppFrame(frame)) return 0;
  DWORD host = 0;
  GetWindowThreadProcessId(frame, &host);
  for (HWND core = nullptr; (core = FindWindowExW(frame, core, kCoreWindowClass, nullptr));) {
    DWORD app = 0;
    GetWindowThreadProcessId(core, &app);
    if (app != 0 && app != host) return app;
  }
  const std::wstring wanted = WindowAppUserModelId(frame);
  if (wanted.empty()) return 0;
  std::vector<DWORD> asked;
  for (HWND core = nullptr; (core = FindWindowExW(nullptr, core, kCoreWindowClass, nullptr));) {
    DWORD app = 0;
    GetWindowThreadProcessId(core, &app);
    if (app == 0 || app == host || std::find(asked.begin(), asked.end(), app) != asked.end())
      continue;
    asked.push_back(app);
    const std::wstring id = ProcessAppUserModelId(app);
    if (!id.empty() && CompareStringOrdinal(id.c_str(), -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL)
      return app;
  }
  return 0;
}

void Win32SystemText::UpperCase(std::u16string& text) {
  if (!text.empty())
    CharUpperBuffW(reinterpret_cast<wchar_t*>(text.data()), static_cast<DWORD>(text.size()));
}

// A character fits the code page when it converts without a stand-in and reads back as
// itself. Where the code page is UTF-8 every character fits, and the system refuses the
// stand-in check.
std::optional<std::string> Win32SystemText::ToAnsi(std::u16string_view text) {
  if (text.empty()) return std::string();
  const std::wstring_view wide = win::AsWide(text);
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(CP_ACP, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, used);
  if (n <= 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(), n,
                      nullptr, used);
  if (usedDefault || FromAnsi(bytes) != text) return std::nullopt;
  return bytes;
}

std::u16string Win32SystemText::FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  // A code page of one byte a character gives one unit a byte, so the text is not counted
  // in a pass of its own first.
  CPINFO codePage{};
  const int n = GetCPInfo(CP_ACP, &codePage) && codePage.MaxCharSize == 1
                    ? static_cast<int>(bytes.size())
                    : MultiByteToWideChar(CP_ACP, 0, bytes.data(),
                                          static_cast<int>(bytes.size()), nullptr, 0);
  // Straight into the text given back: a long list is not copied once more.
  std::u16string text(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
  const int written = MultiByteToWideChar(CP_ACP, 0, bytes.data(),
                                          static_cast<int>(bytes.size()),
                                          reinterpret_cast<wchar_t*>(text.data()), n);
  text.resize(static_cast<std::size_t>(written > 0 ? written : 0));
  return text;
}

std::u16string Win32SystemText::AnsiByteCharacters() {
  CPINFO codePage{};
  if (!GetCPInfo(CP_ACP, &codePage) || codePage.MaxCharSize != 1) return {};
  // Every byte but NUL in one call: a code page that made anything but one unit of each
  // byte is left to FromAnsi.
  char bytes[255];
  for (int b = 1; b < 256; ++b) bytes[b - 1] = static_cast<char>(b);
  std::u16string units(256, u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, bytes, 255, reinterpret_cast<wchar_t*>(units.data() + 1),
                          255) != 255)
    return {};
  return units;
}

}  // namespace velmora
