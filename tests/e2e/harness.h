// Drives the real velmora.exe from another process: starts and ends it, owns target windows
// with chosen titles, reads its controls, the registry and the hide-list file, and sends
// real input. Every wait polls with a time-out.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/control_ids.h"

namespace e2e {

// Polls cond every 20 ms until it holds or timeoutMs passes; returns its last value.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 10000);
// The top-level windows of process pid for which keep(window) holds, in z-order.
std::vector<HWND> TopLevelWindowsOf(DWORD pid, const std::function<bool(HWND)>& keep);
// Lets the system process pending work for a moment (posted shows, z-order settling).
void Settle(int ms = 200);
// Milliseconds on the performance counter's clock.
double NowMs();

constexpr char kSettingsKey[] = "software\\Tarnwell\\Velmora";
// The tray icon's callback message, as the program gives it to the shell (WM_USER + 123).
constexpr UINT kTrayCallbackMessage = 1147;
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// ---- registry ------------------------------------------------------------------------------
void DeleteSettings();  // the settings key and the Run value
void SetDword(const char* name, DWORD value);
void SetString(const char* key, const char* name, const std::string& value, DWORD type = REG_SZ);
bool ReadValue(const char* key, const char* name, DWORD& type, std::string& bytes);
// A settings key as a later start finds it (so not a first start), with Path = folder.
void PrepareLaterStart(const std::string& installFolder);

// ---- files ---------------------------------------------------------------------------------
std::string MakeTempFolder();
std::string ReadFileBytes(const std::string& path, bool* ok = nullptr);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// ---- the program ---------------------------------------------------------------------------
std::string VelmoraPath();

class Velmora {
 public:
  Velmora() = default;
  // Another copy of the program (an installed or unzipped one), started in workingFolder
  // when one is given.
  explicit Velmora(std::string program, std::string workingFolder = {})
      : program_(std::move(program)), workingFolder_(std::move(workingFolder)) {}
  Velmora(const Velmora&) = delete;
  Velmora& operator=(const Velmora&) = delete;
  ~Velmora();
  // Starts the program (with arguments, when given) and waits until its options window bears
  // the final title.
  bool Start(int showCommand = SW_SHOWNORMAL, bool waitForTitle = true,
             const std::string& arguments = {});
  // Starts the program with exactly this command line, as the system starts a Run value: the
  // program file is named apart from the line, so that nothing quotes the line anew.
  bool StartWithCommandLine(const std::string& commandLine, bool waitForTitle = true);
  // Ends it as the tray menu's Exit does (WM_CLOSE to the controller); waits for the exit.
  bool Exit(DWORD* exitCode = nullptr);
  void Kill();
  bool WaitForExit(DWORD* exitCode, int timeoutMs = 15000);
  DWORD Pid() const { return pid_; }
  HANDLE Process() const { return process_; }

  HWND Options() const;     // class TForm1
  HWND Controller() const;  // class TForm2
  HWND AppWindow() const;   // class TApplication
  HWND About() const;       // class TForm3
  HWND Control(int id) const;
  HWND AboutControl(int id) const;

  // Controls, read and driven across the process boundary: in the ANSI code page, or wide.
  std::string Text(HWND control) const;
  void SetText(HWND control, const std::string& text) const;
  std::wstring TextW(HWND control) const;
  void SetTextW(HWND control, const std::wstring& text) const;
  void Click(int id) const;  // posted BM_CLICK, so a modal box it opens cannot block us
  void ClickAndWait(int id) const;
  std::string HideListText() const { return Text(Control(velmora::kHideListEdit)); }

  // Clicks the control and waits for the error box it brings up; returns the box's text
  // (empty when none came) and closes it.
  std::string ClickForError(int id) const;

  // A message box (#32770) of the program, and its text; null when none.
  HWND ErrorBox() const;
  std::string ErrorBoxText(HWND box) const;
  void Dismiss(HWND box) const;

  // Waits until the program has handled everything posted to it so far.
  void Sync() const;

 private:
  bool WaitForTitle() const;
  std::string program_;
  std::string workingFolder_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Runs velmora.exe with arguments and its standard output on a pipe, as a script would; waits
// for it to end. False when it did not end within timeoutMs (it is then killed).
struct RunResult {
  DWORD exitCode = 0;
  std::string output;
};
bool RunVelmora(const std::string& arguments, RunResult& result, int timeoutMs = 40000);
// The same for another program; with ownConsole, in a console of its own, as from a shell
// window (its output then goes to that console, not into result).
bool RunProgram(const std::string& program, const std::string& arguments, RunResult& result,
                int timeoutMs = 40000, bool ownConsole = false);
// velmora.com, the console companion, beside velmora.exe.
std::string CompanionPath();

// ---- target windows ------------------------------------------------------------------------

// Top-level windows with chosen titles, owned by a thread of the test process with its
// own message loop. Hung() stops that thread from pumping messages until Release().
// Target windows in a process of their own, whose program file bears a chosen name: a copy
// of the test's window program under that name, started with the titles (UTF-8).
class TargetProcess {
 public:
  TargetProcess(const std::string& programName, const std::vector<std::string>& titles);
  ~TargetProcess();
  std::vector<HWND> Windows() const;
  DWORD Pid() const { return pi_.dwProcessId; }

 private:
  PROCESS_INFORMATION pi_{};
  std::string program_;
};

class Targets {
 public:
  explicit Targets(const std::vector<std::string>& titles, bool visible = true);
  ~Targets();
  HWND operator[](std::size_t i) const { return windows_[i]; }
  std::size_t size() const { return windows_.size(); }
  void Hang();
  void Release();

 private:
  void Run(std::vector<std::string> titles, bool visible);
  std::vector<HWND> windows_;
  std::thread thread_;
  DWORD threadId_ = 0;
  HANDLE ready_ = nullptr;
  HANDLE hangEvent_ = nullptr;
  HANDLE releaseEvent_ = nullptr;
};

// A focused window of the test process, so that injected keys reach the hook with the
// modifier state settled (see the notes on GetKeyState in the harness).
class FocusWindow {
 public:
  // onKeyDown, where given, receives the virtual key of each key-down that reaches the window.
  explicit FocusWindow(std::function<void(WPARAM)> onKeyDown = {});
  ~FocusWindow();
  FocusWindow(const FocusWindow&) = delete;
  FocusWindow& operator=(const FocusWindow&) = delete;
  HWND Hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK KeysProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  std::function<void(WPARAM)> onKeyDown_;
  HWND hwnd_ = nullptr;
  std::thread thread_;
  DWORD threadId_ = 0;
};

// A focus window that notes when each F13 key-down reaches it: how long typed keys wait
// while the program works.
class KeyArrivals {
 public:
  static constexpr int kMaxKeys = 4096;
  KeyArrivals();
  HWND Hwnd() const { return window_.Hwnd(); }
  // How many F13 key-downs have arrived, and when the i-th did (NowMs' clock).
  int Received() const { return received_.load(); }
  double ReceivedAt(int i) const { return times_[static_cast<std::size_t>(i)]; }

 private:
  std::vector<double> times_ = std::vector<double>(kMaxKeys);
  std::atomic<int> received_{0};
  FocusWindow window_;  // last: its thread ends before the arrivals go
};

// Opens the options window with its hot key (Shift + F11, typed into a window of this
// process) and clicks the control with real mouse input, so that it has the keyboard focus.
bool OpenOptionsAndClick(const Velmora& app, int controlId);

// ---- input ---------------------------------------------------------------------------------
// Presses and releases key with the modifiers held. With app, waits until the program is
// idle before the modifiers go down and again before the key does.
void SendKeyCombo(const std::vector<WORD>& modifiers, WORD key, const Velmora* app = nullptr);
void MouseMoveTo(int x, int y);
void MouseClick(int x, int y, bool right = false, bool twice = false);

// ---- list boxes, the screen and object counts ----------------------------------------------
// A list box's rows, read with the wide messages (the narrow LB_GETTEXT comes back as UTF-16
// across processes under Wine).
std::vector<std::string> ListBoxRows(HWND list);
std::vector<std::wstring> ListBoxRowsW(HWND list);
// Row index's rectangle in screen coordinates, for rows of one fixed height.
RECT ListBoxRowOnScreen(HWND list, int index);

// The screen's pixels inside area (screen coordinates), row by row, as COLORREF values.
std::vector<COLORREF> CaptureScreen(const RECT& area);

// The objects a process holds: GDI and USER objects as GetGuiResources counts them and
// kernel handles. Where the system reports no GUI counts (Wine), the GDI count is read from
// the process's GDI handle table and the USER count stays -1; there an icon keeps GDI
// bitmaps, so a lost icon still shows in the GDI count.
struct ObjectCounts {
  long gdi = -1;
  long user = -1;
  long kernel = -1;
};
ObjectCounts CountObjects(HANDLE process, DWORD pid);

}  // namespace e2e
