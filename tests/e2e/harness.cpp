#include "tests/e2e/harness.h"

#include <cstdio>
#include <string>

#include "platform/contract.h"

namespace e2e {

// Positions are read in real pixels, as the program (which is DPI aware) lays them out.
static const bool kDpiAware = SetProcessDPIAware() != FALSE;

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    if (cond()) return true;
    if (GetTickCount64() >= end) return cond();
    // Pump this thread's messages too: the test's own windows live on other threads, but a
    // focus window or a hook may need this one to answer.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(20);
  }
}

void Settle(int ms) {
  WaitFor([] { return false; }, ms);
}

double NowMs() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// ---- registry ------------------------------------------------------------------------------

void DeleteSettings() {
  RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
  HKEY run = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
    RegDeleteValueA(run, "Velmora");
    RegCloseKey(run);
  }
}

static HKEY CreateKey(const char* path) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

void SetDword(const char* name, DWORD value) {
  HKEY key = CreateKey(kSettingsKey);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void SetString(const char* keyPath, const char* name, const std::string& value, DWORD type) {
  HKEY key = CreateKey(keyPath);
  RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

bool ReadValue(const char* keyPath, const char* name, DWORD& type, std::string& bytes) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    bytes.assign(size, '\0');
    rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    bytes.resize(size);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

void PrepareLaterStart(const std::string& installFolder) {
  DeleteSettings();
  SetString(kSettingsKey, "Path", installFolder);
  SetDword("HideIcon", 0);
}

// ---- files ---------------------------------------------------------------------------------

std::string MakeTempFolder() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // Process ids are reused quickly, so the name also carries a counter of the machine's.
  for (;;) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    std::string folder = std::string(base) + "velmora-e2e-" + std::to_string(GetCurrentProcessId()) +
                         "-" + std::to_string(now.QuadPart);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return folder;
  }
}

std::string ReadFileBytes(const std::string& path, bool* ok) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (ok) *ok = file != INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// ---- the program ---------------------------------------------------------------------------

std::string VelmoraPath() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self);
  return path.substr(0, path.find_last_of("\\/") + 1) + "velmora.exe";
}

Velmora::~Velmora() {
  if (process_) {
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      DWORD code = 0;
      if (!Exit(&code)) Kill();
    }
    CloseHandle(process_);
  }
}

bool Velmora::Start(int showCommand, bool waitForTitle, const std::string& arguments) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(showCommand);
  PROCESS_INFORMATION pi{};
  std::string command = "\"" + (program_.empty() ? VelmoraPath() : program_) + "\"";
  if (!arguments.empty()) command += " " + arguments;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workingFolder_.empty() ? nullptr : workingFolder_.c_str(), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
  return !waitForTitle || WaitForTitle();
}

bool Velmora::StartWithCommandLine(const std::string& commandLine, bool waitForTitle) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::string program = program_.empty() ? VelmoraPath() : program_;
  std::string line = commandLine;
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workingFolder_.empty() ? nullptr : workingFolder_.c_str(), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
  return !waitForTitle || WaitForTitle();
}

bool Velmora::WaitForTitle() const {
  return WaitFor([this] {
    HWND w = Options();
    char title[64] = {};
    if (w) GetWindowTextA(w, title, sizeof title);
    return std::string(title) == velmora::kProgramTitleText && Control(velmora::kHideKeyField) &&
           !Text(Control(velmora::kHideKeyField)).empty();
  });
}

bool Velmora::WaitForExit(DWORD* exitCode, int timeoutMs) {
  if (!process_) return false;
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return false;
  if (exitCode) GetExitCodeProcess(process_, exitCode);
  return true;
}

bool Velmora::Exit(DWORD* exitCode) {
  HWND controller = Controller();
  if (!controller) return false;
  PostMessageA(controller, WM_CLOSE, 0, 0);
  return WaitForExit(exitCode);
}

void Velmora::Kill() {
  if (!process_) return;
  TerminateProcess(process_, 1);
  WaitForSingleObject(process_, 10000);
}

namespace {
struct WindowFilter {
  DWORD pid;
  const std::function<bool(HWND)>* keep;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectKept(HWND w, LPARAM data) {
  auto* filter = reinterpret_cast<WindowFilter*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == filter->pid && (*filter->keep)(w)) filter->found.push_back(w);
  return TRUE;
}

std::string ClassOf(HWND w) {
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  return cls;
}
}  // namespace

std::vector<HWND> TopLevelWindowsOf(DWORD pid, const std::function<bool(HWND)>& keep) {
  WindowFilter filter{pid, &keep, {}};
  EnumWindows(CollectKept, reinterpret_cast<LPARAM>(&filter));
  return filter.found;
}

namespace {
HWND FindTopLevel(DWORD pid, const char* className) {
  const std::vector<HWND> found =
      TopLevelWindowsOf(pid, [&](HWND w) { return ClassOf(w) == className; });
  return found.empty() ? nullptr : found.front();
}

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
}  // namespace

HWND Velmora::Options() const { return FindTopLevel(pid_, "TForm1"); }
HWND Velmora::Controller() const { return FindTopLevel(pid_, "TForm2"); }
HWND Velmora::AppWindow() const { return FindTopLevel(pid_, "TApplication"); }
HWND Velmora::About() const { return FindTopLevel(pid_, "TForm3"); }

HWND Velmora::Control(int id) const {
  HWND options = Options();
  if (!options) return nullptr;
  if (HWND direct = GetDlgItem(options, id)) return direct;
  for (int box : {velmora::kHotKeysGroup, velmora::kWindowListGroup, velmora::kHideListGroup,
                  velmora::kAdvancedGroup})
    if (HWND nested = GetDlgItem(GetDlgItem(options, box), id)) return nested;
  return nullptr;
}

HWND Velmora::AboutControl(int id) const { return GetDlgItem(About(), id); }

// Text is read and written with the wide messages: the narrow ones come back as UTF-16
// across processes under some systems.
std::wstring Velmora::TextW(HWND control) const {
  if (!control) return {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &length))
    return {};
  std::wstring buffer(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(buffer.data()),
                      SMTO_NORMAL, 5000, &got);
  buffer.resize(got);
  return buffer;
}

void Velmora::SetTextW(HWND control, const std::wstring& text) const {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL,
                      5000, &result);
}

std::string Velmora::Text(HWND control) const { return Narrow(TextW(control)); }

void Velmora::SetText(HWND control, const std::string& text) const { SetTextW(control, Wide(text)); }

void Velmora::Click(int id) const { PostMessageA(Control(id), BM_CLICK, 0, 0); }

void Velmora::ClickAndWait(int id) const {
  Click(id);
  Sync();
}

void Velmora::Sync() const {
  // A sent message is handled after everything posted before it to the same thread.
  DWORD_PTR result = 0;
  Settle(50);
  SendMessageTimeoutA(Options(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
}

std::string Velmora::ClickForError(int id) const {
  Click(id);
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = ErrorBox()) != nullptr; })) return {};
  const std::string text = ErrorBoxText(box);
  Dismiss(box);
  WaitFor([&] { return ErrorBox() == nullptr; });
  return text;
}

HWND Velmora::ErrorBox() const {
  // Found only once its text is there: the box is created before its controls are filled.
  HWND box = FindTopLevel(pid_, "#32770");
  return box && !ErrorBoxText(box).empty() ? box : nullptr;
}

std::string Velmora::ErrorBoxText(HWND box) const { return Text(GetDlgItem(box, 0xFFFF)); }

void Velmora::Dismiss(HWND box) const { PostMessageA(box, WM_COMMAND, IDOK, 0); }

std::string CompanionPath() {
  const std::string program = VelmoraPath();
  return program.substr(0, program.size() - 4) + ".com";
}

bool RunVelmora(const std::string& arguments, RunResult& result, int timeoutMs) {
  return RunProgram(VelmoraPath(), arguments, result, timeoutMs);
}

bool RunProgram(const std::string& program, const std::string& arguments, RunResult& result,
                int timeoutMs, bool ownConsole) {
  HANDLE readEnd = nullptr;
  PROCESS_INFORMATION pi{};
  // A start that fails is tried again a few times: under load, Wine now and then refuses a
  // process creation that succeeds a moment later. What it said goes into the output.
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Settle(250);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
      result.output += "CreatePipe failed: " + std::to_string(GetLastError()) + "\n";
      continue;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!ownConsole) {
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdOutput = si.hStdError = writeEnd;
      si.hStdInput = nullptr;
    }
    std::string command = "\"" + program + "\" " + arguments;
    started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, !ownConsole,
                             ownConsole ? CREATE_NEW_CONSOLE : 0, nullptr, nullptr, &si, &pi) !=
              FALSE;
    if (!started) result.output += "CreateProcess failed: " + std::to_string(GetLastError()) + "\n";
    CloseHandle(writeEnd);
    if (!started) {
      CloseHandle(readEnd);
      readEnd = nullptr;
    }
  }
  if (!started) return false;
  CloseHandle(pi.hThread);
  // The output is read while the program runs, so that a full pipe never holds it up, and
  // without blocking, so that a handle to the pipe held elsewhere cannot hold up the test.
  auto drain = [&] {
    DWORD available = 0;
    char buffer[4096];
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      DWORD got = 0;
      if (!ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      result.output.append(buffer, got);
    }
  };
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  bool ended = false;
  while (!(ended = WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) && GetTickCount64() < end)
    drain();
  if (!ended) TerminateProcess(pi.hProcess, 99);
  drain();
  GetExitCodeProcess(pi.hProcess, &result.exitCode);
  CloseHandle(pi.hProcess);
  CloseHandle(readEnd);
  return ended;
}

// ---- target windows ------------------------------------------------------------------------

namespace {
std::string TargetProgram() {
  return VelmoraPath().substr(0, VelmoraPath().find_last_of('\\') + 1) + "velmora_test_targets.exe";
}
}  // namespace

TargetProcess::TargetProcess(const std::string& programName, const std::vector<std::string>& titles) {
  program_ = MakeTempFolder() + "\\" + programName;
  if (!CopyFileA(TargetProgram().c_str(), program_.c_str(), FALSE)) return;
  std::wstring command = L"\"" + std::wstring(program_.begin(), program_.end()) + L"\"";
  for (const std::string& title : titles) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, title.data(), static_cast<int>(title.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, title.data(), static_cast<int>(title.size()), wide.data(), n);
    command += L" \"" + wide + L"\"";
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi_))
    return;
  CloseHandle(pi_.hThread);
  WaitFor([&] { return Windows().size() == titles.size(); });
}

TargetProcess::~TargetProcess() {
  if (pi_.hProcess) {
    TerminateProcess(pi_.hProcess, 0);
    WaitForSingleObject(pi_.hProcess, 10000);
    CloseHandle(pi_.hProcess);
  }
  DeleteFileA(program_.c_str());
}

std::vector<HWND> TargetProcess::Windows() const {
  if (!pi_.hProcess) return {};
  return TopLevelWindowsOf(pi_.dwProcessId, [](HWND w) {
    const std::string cls = ClassOf(w);
    return cls == "VelmoraTestTarget" || cls == "ApplicationFrameWindow" ||
           cls == "Windows.UI.Core.CoreWindow";
  });
}

namespace {
LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterTargetClass() {
  WNDCLASSA wc{};
  if (GetClassInfoA(GetModuleHandleA(nullptr), "VelmoraTestTarget", &wc)) return;
  wc.lpfnWndProc = TargetProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "VelmoraTestTarget";
  RegisterClassA(&wc);
}
}  // namespace

Targets::Targets(const std::vector<std::string>& titles, bool visible) {
  ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  hangEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  releaseEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  thread_ = std::thread([this, titles, visible] { Run(titles, visible); });
  WaitForSingleObject(ready_, 30000);
}

void Targets::Run(std::vector<std::string> titles, bool visible) {
  RegisterTargetClass();
  threadId_ = GetCurrentThreadId();
  int i = 0;
  for (const std::string& title : titles) {
    HWND w = CreateWindowExA(0, "VelmoraTestTarget", title.c_str(), WS_OVERLAPPEDWINDOW,
                             40 + (i % 20) * 10, 40 + (i % 20) * 10, 240, 120, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (visible) ShowWindow(w, SW_SHOWNOACTIVATE);
    windows_.push_back(w);
    ++i;
  }
  SetEvent(ready_);
  MSG msg;
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &hangEvent_, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) {
      // Hung: no message is handled until released.
      WaitForSingleObject(releaseEvent_, INFINITE);
      continue;
    }
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) quit = true;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (quit) break;
  }
  for (HWND w : windows_) DestroyWindow(w);
}

void Targets::Hang() {
  SetEvent(hangEvent_);
  Settle(100);
}

void Targets::Release() { SetEvent(releaseEvent_); }

Targets::~Targets() {
  SetEvent(releaseEvent_);
  PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
  if (thread_.joinable()) thread_.join();
  CloseHandle(ready_);
  CloseHandle(hangEvent_);
  CloseHandle(releaseEvent_);
}

// ---- focus window --------------------------------------------------------------------------

FocusWindow::FocusWindow(std::function<void(WPARAM)> onKeyDown)
    : onKeyDown_(std::move(onKeyDown)) {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = std::thread([this, ready] {
    const char* className = "VelmoraTestTarget";
    if (onKeyDown_) {
      className = "VelmoraTestFocusKeys";
      WNDCLASSA wc{};
      wc.lpfnWndProc = KeysProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = className;
      RegisterClassA(&wc);
    } else {
      RegisterTargetClass();
    }
    threadId_ = GetCurrentThreadId();
    hwnd_ = CreateWindowExA(0, className, "Keyboard focus", WS_OVERLAPPEDWINDOW, 600, 500, 200,
                            100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (onKeyDown_) SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    SetEvent(ready);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    DestroyWindow(hwnd_);
  });
  WaitForSingleObject(ready, 30000);
  CloseHandle(ready);
  WaitFor([this] { return GetForegroundWindow() == hwnd_; }, 3000);
}

FocusWindow::~FocusWindow() {
  PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
  if (thread_.joinable()) thread_.join();
}

LRESULT CALLBACK FocusWindow::KeysProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<FocusWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self && message == WM_KEYDOWN) {
    self->onKeyDown_(wParam);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

KeyArrivals::KeyArrivals()
    : window_([this](WPARAM key) {
        const int i = received_.load();
        if (key != VK_F13 || i >= kMaxKeys) return;
        times_[static_cast<std::size_t>(i)] = NowMs();
        received_.store(i + 1);
      }) {}

bool OpenOptionsAndClick(const Velmora& app, int controlId) {
  {
    FocusWindow focus;
    SendKeyCombo({VK_SHIFT}, VK_F11, &app);
    if (!WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; })) return false;
  }
  if (!WaitFor([&] { return GetForegroundWindow() == app.Options(); }, 3000)) return false;
  RECT r{};
  GetWindowRect(app.Control(controlId), &r);
  MouseClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  app.Sync();
  return true;
}

// ---- input ---------------------------------------------------------------------------------

void SendKeyCombo(const std::vector<WORD>& modifiers, WORD key, const Velmora* app) {
  auto send = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
  };
  // The modifiers go down first and the key follows once the system reports them down and
  // the program has taken their events, as when a person types: a hook that asks for the
  // key state sees them then.
  if (app) app->Sync();
  for (WORD m : modifiers) send(m, false);
  WaitFor([&] {
    for (WORD m : modifiers)
      if ((GetAsyncKeyState(m) & 0x8000) == 0) return false;
    return true;
  }, 2000);
  if (app) app->Sync();
  if (!modifiers.empty()) Settle(60);
  send(key, false);
  send(key, true);
  if (!modifiers.empty()) Settle(60);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) send(*it, true);
  WaitFor([&] {
    for (WORD m : modifiers)
      if (GetAsyncKeyState(m) & 0x8000) return false;
    return true;
  }, 2000);
}

void MouseMoveTo(int x, int y) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
}

void MouseClick(int x, int y, bool right, bool twice) {
  MouseMoveTo(x, y);
  Settle(50);
  for (int i = 0; i < (twice ? 2 : 1); ++i) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    if (twice && i == 0) Settle(30);
  }
}

// ---- list boxes, the screen and object counts ----------------------------------------------

std::vector<std::wstring> ListBoxRowsW(HWND list) {
  std::vector<std::wstring> rows;
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 5000, &count)) return rows;
  for (DWORD_PTR i = 0; i < count && static_cast<LONG_PTR>(count) != LB_ERR; ++i) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_NORMAL, 5000, &length);
    if (static_cast<LONG_PTR>(length) == LB_ERR) break;
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                        5000, &got);
    text.resize(static_cast<LONG_PTR>(got) == LB_ERR ? 0 : got);
    rows.push_back(text);
  }
  return rows;
}

std::vector<std::string> ListBoxRows(HWND list) {
  std::vector<std::string> rows;
  for (const std::wstring& row : ListBoxRowsW(list)) rows.push_back(Narrow(row));
  return rows;
}

RECT ListBoxRowOnScreen(HWND list, int index) {
  DWORD_PTR top = 0, height = 0;
  SendMessageTimeoutW(list, LB_GETTOPINDEX, 0, 0, SMTO_NORMAL, 5000, &top);
  SendMessageTimeoutW(list, LB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0, SMTO_NORMAL, 5000,
                      &height);
  RECT client{};
  GetClientRect(list, &client);
  const int y = (index - static_cast<int>(top)) * static_cast<int>(height);
  POINT origin{0, y};
  ClientToScreen(list, &origin);
  return RECT{origin.x, origin.y, origin.x + client.right, origin.y + static_cast<int>(height)};
}

std::vector<COLORREF> CaptureScreen(const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  std::vector<COLORREF> pixels;
  if (width <= 0 || height <= 0) return pixels;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  GdiFlush();
  const auto* bgrx = static_cast<const DWORD*>(bits);
  pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int i = 0; i < width * height; ++i) {
    const DWORD p = bgrx[i];
    pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  }
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

namespace {

using NtQueryInformationProcessFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
using NtQuerySystemInformationFn = LONG(WINAPI*)(int, void*, ULONG, ULONG*);

template <class Fn>
Fn NtFunction(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

// Wine keeps a table of the process's GDI handles where Windows keeps its shared one, and
// points the PEB's GdiSharedHandleTable at it: 65536 entries of 24 bytes, the object type in
// byte 14, 0 for a free entry.
long CountGdiHandleTable(HANDLE process) {
  struct BasicInformation {
    LONG_PTR exitStatus;
    BYTE* peb;
    ULONG_PTR affinity, priority, pid, parentPid;
  } basic{};
  auto query = NtFunction<NtQueryInformationProcessFn>("NtQueryInformationProcess");
  if (!query || query(process, 0, &basic, sizeof basic, nullptr) != 0 || !basic.peb) return -1;
#ifdef _WIN64
  constexpr std::size_t kTableOffset = 0xF8;
#else
  constexpr std::size_t kTableOffset = 0x94;
#endif
  BYTE* table = nullptr;
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, basic.peb + kTableOffset, &table, sizeof table, &got) || !table)
    return -1;
  constexpr std::size_t kEntry = 24, kEntries = 0x10000, kChunk = 4096;
  std::vector<BYTE> chunk(kEntry * kChunk);
  long count = 0;
  for (std::size_t first = 0; first < kEntries; first += kChunk) {
    if (!ReadProcessMemory(process, table + first * kEntry, chunk.data(), chunk.size(), &got))
      break;
    for (std::size_t i = 0; i < kChunk; ++i)
      if (chunk[i * kEntry + 14] != 0) ++count;
  }
  return count;
}

long CountKernelHandles(HANDLE process, DWORD pid) {
  DWORD count = 0;
  if (GetProcessHandleCount(process, &count) && count > 0) return static_cast<long>(count);
  // Wine answers GetProcessHandleCount with 0, but lists every process's handles.
  struct Entry {
    USHORT pid, backTrace;
    UCHAR type, attributes;
    USHORT handle;
    void* object;
    ACCESS_MASK access;
  };
  auto query = NtFunction<NtQuerySystemInformationFn>("NtQuerySystemInformation");
  if (!query) return -1;
  std::vector<BYTE> buffer(1 << 20);
  LONG status;
  constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
  while ((status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), nullptr)) ==
         kLengthMismatch)
    buffer.resize(buffer.size() * 2);
  if (status != 0) return -1;
  const ULONG entries = *reinterpret_cast<const ULONG*>(buffer.data());
  const auto* entry = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
  long n = 0;
  for (ULONG i = 0; i < entries; ++i)
    if (entry[i].pid == static_cast<USHORT>(pid)) ++n;
  return n;
}

}  // namespace

ObjectCounts CountObjects(HANDLE process, DWORD pid) {
  ObjectCounts counts;
  const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
  const DWORD user = GetGuiResources(process, GR_USEROBJECTS);
  if (gdi > 0) {
    counts.gdi = static_cast<long>(gdi);
    counts.user = static_cast<long>(user);
  } else {
    counts.gdi = CountGdiHandleTable(process);
  }
  counts.kernel = CountKernelHandles(process, pid);
  return counts;
}

}  // namespace e2e
