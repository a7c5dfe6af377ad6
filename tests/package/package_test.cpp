// What users download, under Wine: the installer (silent, over a running Velmora, and over
// one that will not end), the uninstaller as its uninstall entry runs it (silent, and with
// "Also remove my hide list and settings" ticked) and the portable zip. scripts/test makes the
// files with scripts/package and runs each test in a fresh Wine prefix of its own
// (scripts/wine-fresh-prefix), with
//   VELMORA_DIST      the folder scripts/package wrote, as a Windows path
//   VELMORA_PORTABLE  the portable zip of this architecture, unzipped
// The PATH option of the installer and uninstaller (PATHs of any length), and the portable zip
// as Scoop installs and removes it (its pre_install, persist and pre_uninstall steps, done here
// as Scoop does them) are tested here too.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "version.h"

using namespace e2e;

namespace {

#ifdef _WIN64
constexpr char kArch[] = "x64";
#else
constexpr char kArch[] = "x86";
#endif
constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";
constexpr char kEnvironmentKey[] = "Environment";
// What the installer puts in its folder, besides uninstall.exe.
constexpr const char* kInstalledFiles[] = {"velmora.exe", "velmora.com", "Velmora Help.chm",
                                           "LICENSE.txt"};
constexpr char kStubbornArgument[] = "--stubborn-velmora";
// Generous: the installer itself waits up to 20 s for a Velmora that does not end.
constexpr int kInstallerTimeoutMs = 120000;

// ---- environment, files, registry ----------------------------------------------------------

std::string Environment(const char* name) {
  char value[MAX_PATH * 2] = {};
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value) : std::string();
}

std::string SetupPath() {
  return Environment("VELMORA_DIST") + "\\velmora-" VELMORA_VERSION "-" + kArch + "-setup.exe";
}

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::string InstallFolder() { return ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Velmora"; }
std::string InstalledProgram() { return InstallFolder() + "\\velmora.exe"; }
std::string ShortcutPath() { return ShellFolder(CSIDL_PROGRAMS) + "\\Velmora.lnk"; }

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool KeyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool HasValue(const char* key, const char* name) {
  DWORD type = 0;
  std::string bytes;
  return ReadValue(key, name, type, bytes);
}

// A REG_SZ value without its terminator; "<missing>" or "<type N>" where it is not one.
std::string StringValue(const char* key, const char* name) {
  DWORD type = 0;
  std::string bytes;
  if (!ReadValue(key, name, type, bytes)) return "<missing>";
  if (type != REG_SZ) return "<type " + std::to_string(type) + ">";
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

// A REG_DWORD value; -1 where it is missing or of another type.
long long DwordValue(const char* key, const char* name) {
  DWORD type = 0;
  std::string bytes;
  if (!ReadValue(key, name, type, bytes) || type != REG_DWORD || bytes.size() != 4) return -1;
  DWORD value = 0;
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(&value));
  return value;
}

// The FileDescription of a program's version resource, in its first language; "<none>" when it
// has none.
std::string FileDescription(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return "<none>";
  std::string data(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return "<none>";
  struct Translation {
    WORD language, codePage;
  };
  Translation* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof(Translation))
    return "<none>";
  char query[64];
  wsprintfA(query, "\\StringFileInfo\\%04x%04x\\FileDescription", translation->language,
            translation->codePage);
  char* text = nullptr;
  if (!VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&text), &length) || !text)
    return "<none>";
  return text;
}

// Where a shortcut points.
std::string ShortcutTarget(const std::string& link) {
  std::string target;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkA* shell = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&shell)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      std::wstring wide(link.begin(), link.end());
      char path[MAX_PATH] = {};
      if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ)) &&
          SUCCEEDED(shell->GetPath(path, MAX_PATH, nullptr, 0)))
        target = path;
      file->Release();
    }
    shell->Release();
  }
  CoUninitialize();
  return target;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// ---- processes ---------------------------------------------------------------------------------

struct Process {
  HANDLE handle = nullptr;
  DWORD pid = 0;
};

Process Launch(const std::string& commandLine) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string command = commandLine;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return {};
  CloseHandle(pi.hThread);
  return {pi.hProcess, pi.dwProcessId};
}

// The exit code, or -1 when the process did not start or did not end in time.
long long WaitForProcess(Process p, int timeoutMs = kInstallerTimeoutMs) {
  if (!p.handle) return -1;
  long long result = -1;
  if (WaitForSingleObject(p.handle, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(p.handle, &code);
    result = code;
  }
  CloseHandle(p.handle);
  return result;
}

long long RunSetup(const std::string& arguments = "/S") {
  return WaitForProcess(Launch("\"" + SetupPath() + "\" " + arguments));
}

// Runs a command line as Installed apps and winget run the uninstall entry's: the exit code of
// that very process, once it has ended, or -1. whileRunning runs in between.
long long RunRegistered(const std::string& commandLine,
                        const std::function<void()>& whileRunning = {}) {
  Process p = Launch(commandLine);
  if (!p.handle) return -1;
  if (whileRunning) whileRunning();
  return WaitForProcess(p);
}

bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The names in a folder, "." and ".." aside.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ImagePath(DWORD pid) {
  std::string path;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return path;
  char buffer[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  if (QueryFullProcessImageNameA(process, 0, buffer, &size)) path.assign(buffer, size);
  CloseHandle(process);
  return path;
}

// A running Velmora's controller window whose program file is program; null when none.
struct ControllerSearch {
  std::string program;
  HWND found;
};

BOOL CALLBACK MatchController(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<ControllerSearch*>(data);
  char cls[32] = {}, title[32] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  GetWindowTextA(hwnd, title, sizeof title);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (std::string(cls) == "TForm2" && std::string(title) == "Form2" &&
      Lower(ImagePath(pid)) == search->program) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND ControllerOf(const std::string& program) {
  ControllerSearch search{Lower(program), nullptr};
  EnumWindows(MatchController, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Ends the Velmora that runs program as its tray menu's Exit does; true when it ended.
bool EndGently(const std::string& program) {
  HWND controller = ControllerOf(program);
  if (!controller) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(controller, &pid);
  Process p{OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid), pid};
  PostMessageA(controller, WM_CLOSE, 0, 0);
  return WaitForProcess(p, 15000) == 0;
}

// ---- a Velmora that will not end
// -----------------------------------------------------------------

// This test program, started as "--stubborn-velmora <event>", shows a controller window as
// Velmora's that ignores WM_CLOSE, and ends only when the named event is set.
LRESULT CALLBACK StubbornWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

int RunStubbornVelmora(const char* eventName) {
  HANDLE end = CreateEventA(nullptr, TRUE, FALSE, eventName);  // the test's, or a new one
  if (!end) return 3;
  WNDCLASSA wc{};
  wc.lpfnWndProc = StubbornWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TForm2";
  RegisterClassA(&wc);
  CreateWindowExA(0, "TForm2", "Form2", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                  wc.hInstance, nullptr);
  for (;;) {
    if (MsgWaitForMultipleObjects(1, &end, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) return 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
}

// ---- installer
// -----------------------------------------------------------------------------------

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Environment("VELMORA_DIST").empty()) << "VELMORA_DIST names the packages' folder";
    ASSERT_TRUE(Exists(SetupPath())) << SetupPath();
  }
  void InstallSilently() {
    ASSERT_EQ(RunSetup(), 0);
    ASSERT_TRUE(Exists(InstalledProgram()));
  }
  std::string folder = InstallFolder();
  std::string program = InstalledProgram();
};

TEST_F(Installer, SilentInstallPutsEverythingInPlaceAndTheProgramRunsFromThere) {
  SetString(kEnvironmentKey, "Path", "C:\\Tools", REG_EXPAND_SZ);
  InstallSilently();
  for (const char* file : kInstalledFiles) EXPECT_TRUE(Exists(folder + "\\" + file)) << file;
  // The programs of this build (scripts/test packages them unsigned).
  EXPECT_EQ(ReadFileBytes(program), ReadFileBytes(VelmoraPath()));
  EXPECT_EQ(ReadFileBytes(folder + "\\velmora.com"), ReadFileBytes(CompanionPath()));
  // What Task Manager and Installed apps show.
  EXPECT_EQ(FileDescription(program), "Velmora");
  EXPECT_EQ(FileDescription(folder + "\\velmora.com"), "Velmora");
  EXPECT_EQ(FileDescription(folder + "\\uninstall.exe"), "Velmora " VELMORA_VERSION " Uninstaller");
  EXPECT_EQ(FileDescription(SetupPath()), "Velmora " VELMORA_VERSION " Setup");
  DWORD type = 0;
  std::string path;
  ASSERT_TRUE(ReadValue(kEnvironmentKey, "Path", type, path));
  EXPECT_EQ(path.c_str(), std::string("C:\\Tools")) << "the PATH option is ticked by default";

  EXPECT_EQ(StringValue(kSettingsKey, "Path"), folder);
  const struct {
    const char* name;
    std::string value;
  } strings[] = {
      {"DisplayName", "Velmora"},
      {"DisplayVersion", VELMORA_VERSION},
      {"Publisher", "Tarnwell"},
      {"DisplayIcon", program + ",0"},
      {"InstallLocation", folder},
      // _?= (last, unquoted) makes the uninstaller run where it is and wait for its work.
      {"UninstallString", "\"" + folder + "\\uninstall.exe\" _?=" + folder},
      {"QuietUninstallString", "\"" + folder + "\\uninstall.exe\" /S _?=" + folder},
  };
  for (const auto& s : strings) EXPECT_EQ(StringValue(kUninstallKey, s.name), s.value) << s.name;
  EXPECT_EQ(DwordValue(kUninstallKey, "NoModify"), 1);
  EXPECT_EQ(DwordValue(kUninstallKey, "NoRepair"), 1);
  const long long installedKb = static_cast<long long>(
      (ReadFileBytes(program).size() + ReadFileBytes(folder + "\\Velmora Help.chm").size()) / 1024);
  EXPECT_GE(DwordValue(kUninstallKey, "EstimatedSize"), installedKb);

  EXPECT_EQ(Lower(ShortcutTarget(ShortcutPath())), Lower(program));

  // The installed program takes its hide list from its folder, as "Path" says.
  WriteFileBytes(folder + "\\hidelist.txt", "Inbox - Mail\r\nCalculator");
  RunResult status;
  ASSERT_TRUE(RunProgram(folder + "\\velmora.com", "/status", status));
  EXPECT_EQ(status.exitCode, 3u);
  Velmora app(program);
  ASSERT_TRUE(app.Start());
  EXPECT_EQ(app.HideListText(), "Inbox - Mail\r\nCalculator");
  ASSERT_TRUE(RunProgram(folder + "\\velmora.com", "/status", status));
  EXPECT_EQ(status.exitCode, 0u) << "the installed velmora.com does not reach the running Velmora";
  DWORD code = 99;
  EXPECT_TRUE(app.Exit(&code));
  EXPECT_EQ(code, 0u);
}

TEST_F(Installer, InstallOverARunningVelmoraEndsItGentlyAndKeepsHideListAndSettings) {
  InstallSilently();
  // An older build in its place: the same program with a marker appended, which the loader
  // ignores.
  const std::string newBuild = ReadFileBytes(program);
  WriteFileBytes(program, newBuild + "older build");
  WriteFileBytes(folder + "\\hidelist.txt", "mail");
  SetDword("HideIcon", 1);  // settings of a later start, one of them changed
  SetDword("OptionsKey", VK_F9);
  SetDword("OptionsKeyAlt", 0);
  SetDword("OptionsKeyShift", 0);
  SetDword("OptionsKeyCtrl", 1);

  Targets targets({"Inbox - Mail", "Notepad"});
  Velmora old(program);
  ASSERT_TRUE(old.Start());
  old.ClickAndWait(velmora::kHideButton);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  ASSERT_TRUE(IsWindowVisible(targets[1]));

  ASSERT_EQ(RunSetup(), 0);
  DWORD code = 99;
  EXPECT_TRUE(old.WaitForExit(&code, 5000)) << "the installer returned before Velmora ended";
  EXPECT_EQ(code, 0u) << "ended by force";
  EXPECT_TRUE(IsWindowVisible(targets[0])) << "the hidden window did not come back";
  EXPECT_TRUE(IsWindowVisible(targets[1]));

  EXPECT_EQ(ReadFileBytes(program), newBuild);
  EXPECT_EQ(ReadFileBytes(folder + "\\hidelist.txt"), "mail");
  EXPECT_EQ(StringValue(kSettingsKey, "Path"), folder);
  EXPECT_EQ(DwordValue(kSettingsKey, "HideIcon"), 1);
  EXPECT_EQ(DwordValue(kSettingsKey, "OptionsKey"), VK_F9);
  EXPECT_EQ(DwordValue(kSettingsKey, "OptionsKeyCtrl"), 1);

  // A silent upgrade leaves Velmora running as it found it: the new one.
  EXPECT_TRUE(WaitFor([&] { return ControllerOf(program) != nullptr; }));
  EXPECT_TRUE(EndGently(program));
}

TEST_F(Installer, SilentInstallOverAVelmoraThatDoesNotEndFailsAndChangesNothing) {
  InstallSilently();
  // A program in Velmora's place whose controller window ignores WM_CLOSE.
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  ASSERT_TRUE(CopyFileA(self, program.c_str(), FALSE));
  const std::string stubbornBytes = ReadFileBytes(program);
  DeleteFileA((folder + "\\Velmora Help.chm").c_str());
  HANDLE end = CreateEventA(nullptr, TRUE, FALSE, "VelmoraPackageTestEnd");
  Process stubborn = Launch("\"" + program + "\" " + kStubbornArgument + " VelmoraPackageTestEnd");
  ASSERT_TRUE(stubborn.handle);
  ASSERT_TRUE(WaitFor([&] { return ControllerOf(program) != nullptr; }));

  EXPECT_EQ(RunSetup(), 2);
  EXPECT_EQ(WaitForSingleObject(stubborn.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the installer ended it by force";
  EXPECT_EQ(ReadFileBytes(program), stubbornBytes);
  EXPECT_FALSE(Exists(folder + "\\Velmora Help.chm")) << "files were installed after all";

  SetEvent(end);
  EXPECT_EQ(WaitForProcess(stubborn, 10000), 0);
  CloseHandle(end);
}

// ---- uninstaller
// ---------------------------------------------------------------------------------

class Uninstaller : public Installer {
 protected:
  // What the uninstall entry's process leaves when it has returned: nothing of the program, and
  // of the folder only the files named (the kept hide list).
  void CheckProgramRemoved(std::initializer_list<const char*> kept = {}) {
    std::vector<std::string> expected(kept.begin(), kept.end());
    // Wine refuses to rename a running program's file (ERROR_SHARING_VIOLATION), which Windows
    // allows: the uninstaller that the entry started, and that waits for its copy in %TEMP%,
    // then stays in the folder, and so does the folder.
    if (UnderWine()) expected.push_back("uninstall.exe");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(folder), expected);
    if (expected.empty()) {
      EXPECT_FALSE(Exists(folder)) << "the emptied folder stays";
    }
    EXPECT_FALSE(Exists(ShortcutPath()));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_FALSE(HasValue(kSettingsKey, "Path"));
  }
  std::string QuietUninstallString() { return StringValue(kUninstallKey, "QuietUninstallString"); }
  long long RunQuietUninstall() { return RunRegistered(QuietUninstallString()); }
};

TEST_F(Uninstaller, SilentUninstallEndsVelmoraRemovesTheProgramAndKeepsHideListAndSettings) {
  InstallSilently();
  WriteFileBytes(folder + "\\hidelist.txt", "mail");
  Targets targets({"Inbox - Mail"});
  // A first start: it turns "start with Windows" on, so it writes the Run value again as it
  // ends, before the uninstaller looks at it.
  Velmora app(program);
  ASSERT_TRUE(app.Start());
  app.ClickAndWait(velmora::kHideButton);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  ASSERT_EQ(StringValue(kRunKey, "Velmora"), "\"" + program + "\"");  // written quoted

  // The exit code of the process the entry starts, and everything done when it returns.
  ASSERT_EQ(RunQuietUninstall(), 0);
  DWORD code = 99;
  EXPECT_TRUE(app.WaitForExit(&code, 0)) << "the uninstaller returned before Velmora ended";
  EXPECT_EQ(code, 0u) << "ended by force";
  EXPECT_TRUE(IsWindowVisible(targets[0]));

  CheckProgramRemoved({"hidelist.txt"});
  EXPECT_FALSE(HasValue(kRunKey, "Velmora"));
  EXPECT_EQ(ReadFileBytes(folder + "\\hidelist.txt"), "mail");
  EXPECT_EQ(DwordValue(kSettingsKey, "HideKey"), VK_F12) << "the settings were not kept";
}

// The Run value goes only when it starts the installed program, however it is written.
struct RunValueCase {
  const char* name;
  std::string (*value)(const std::string& program);
  bool removed;
};

void PrintTo(const RunValueCase& c, std::ostream* os) { *os << c.name; }

class UninstallerRunValue : public Uninstaller,
                            public ::testing::WithParamInterface<RunValueCase> {};

TEST_P(UninstallerRunValue, RemovedOnlyWhenItStartsTheInstalledProgram) {
  InstallSilently();
  const std::string value = GetParam().value(program);
  SetString(kRunKey, "Velmora", value);
  ASSERT_EQ(RunQuietUninstall(), 0);
  CheckProgramRemoved();
  if (GetParam().removed)
    EXPECT_FALSE(HasValue(kRunKey, "Velmora"));
  else
    EXPECT_EQ(StringValue(kRunKey, "Velmora"), value);
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UninstallerRunValue,
    ::testing::Values(RunValueCase{"Unquoted", [](const std::string& p) { return p; }, true},
                      RunValueCase{"QuotedOtherCase",
                                   [](const std::string& p) { return "\"" + Upper(p) + "\""; },
                                   true},
                      RunValueCase{"AnotherCopy",
                                   [](const std::string&) {
                                     return std::string("C:\\Tools\\Velmora\\velmora.exe");
                                   },
                                   false},
                      RunValueCase{"SiblingFolder",
                                   [](const std::string& p) {
                                     return p.substr(0, p.rfind('\\')) + "2\\velmora.exe";
                                   },
                                   false}),
    [](const ::testing::TestParamInfo<RunValueCase>& info) {
      return std::string(info.param.name);
    });

// "Add Velmora to my PATH" (/ADDTOPATH on the command line): the install folder joins the end
// of the user's own PATH, which stays REG_EXPAND_SZ with its other entries as they were; the
// uninstaller removes that entry alone, however it is written by then.
TEST_F(Uninstaller, ThePathOptionAddsTheFolderAndTheUninstallerRemovesOnlyThatEntry) {
  const std::string before = "%USERPROFILE%\\bin;;C:\\Tools";
  SetString(kEnvironmentKey, "Path", before, REG_EXPAND_SZ);
  ASSERT_EQ(RunSetup("/S /ADDTOPATH"), 0);
  ASSERT_TRUE(Exists(program));
  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(ReadValue(kEnvironmentKey, "Path", type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(bytes.c_str(), before + ";" + folder);
  // A second installation over it adds no second entry.
  ASSERT_EQ(RunSetup("/S /ADDTOPATH"), 0);
  ASSERT_TRUE(ReadValue(kEnvironmentKey, "Path", type, bytes));
  EXPECT_EQ(bytes.c_str(), before + ";" + folder);

  // By the time of the uninstall the user has added a folder of the same start, and another
  // program has put one after Velmora's; Velmora's is now written in capitals with a closing
  // backslash.
  const std::string edited = before + ";" + Upper(folder) + "\\;" + folder + "2;D:\\Later";
  SetString(kEnvironmentKey, "Path", edited, REG_EXPAND_SZ);
  ASSERT_EQ(RunQuietUninstall(), 0);
  CheckProgramRemoved();
  ASSERT_TRUE(ReadValue(kEnvironmentKey, "Path", type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(bytes.c_str(), before + ";" + folder + "2;D:\\Later");
}

// A PATH of the given length, of many ordinary entries.
std::string LongPath(std::size_t length) {
  std::string path = "%USERPROFILE%\\bin;;";
  for (int i = 0; path.size() < length; ++i) path += "C:\\Tools\\Folder " + std::to_string(i) + ";";
  path.resize(length);
  if (path.back() == ';' || path.back() == '\\') path.back() = 'x';
  return path;
}

// The PATH option on PATHs longer than NSIS's 1,024-character strings: the folder is added
// and removed again, with the type and every other character kept.
class UninstallerLongPath : public Uninstaller,
                            public ::testing::WithParamInterface<std::size_t> {};

TEST_P(UninstallerLongPath, AddedAndRemovedWithEverythingElseKept) {
  const std::string before = LongPath(GetParam());
  ASSERT_EQ(before.size(), GetParam());
  SetString(kEnvironmentKey, "Path", before, REG_EXPAND_SZ);
  ASSERT_EQ(RunSetup("/S /ADDTOPATH"), 0);
  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(ReadValue(kEnvironmentKey, "Path", type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(bytes.c_str(), before + ";" + folder);

  ASSERT_EQ(RunQuietUninstall(), 0);
  CheckProgramRemoved();
  ASSERT_TRUE(ReadValue(kEnvironmentKey, "Path", type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(bytes.c_str(), before);
}

INSTANTIATE_TEST_SUITE_P(Lengths, UninstallerLongPath, ::testing::Values(900, 1100, 5000));

// A PATH that Setup must not edit (here one that is not text) is left as it was, and Setup
// says so with an exit code of its own; the program is installed all the same. A REG_SZ
// PATH stays REG_SZ.
TEST_F(Uninstaller, APathThatCannotBeEditedIsReportedAndATextPathKeepsItsType) {
  const std::string binary("C:\\Tools\0\1\2", 11);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kEnvironmentKey, 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Path", 0, REG_BINARY, reinterpret_cast<const BYTE*>(binary.data()),
                 static_cast<DWORD>(binary.size()));
  RegCloseKey(key);
  EXPECT_EQ(RunSetup("/S /ADDTOPATH"), 3);
  EXPECT_TRUE(Exists(program));
  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(ReadValue(kEnvironmentKey, "Path", type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(bytes, binary);

  SetString(kEnvironmentKey, "Path", "C:\\Tools", REG_SZ);
  ASSERT_EQ(RunSetup("/S /ADDTOPATH"), 0);
  ASSERT_TRUE(ReadValue(kEnvironmentKey, "Path", type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(bytes.c_str(), "C:\\Tools;" + folder);
}

// The uninstaller's exit code reaches whoever ran the entry: 2 when Velmora would not end,
// and then nothing is removed.
TEST_F(Uninstaller, AVelmoraThatDoesNotEndGivesExitCode2AndKeepsEverything) {
  InstallSilently();
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  ASSERT_TRUE(CopyFileA(self, program.c_str(), FALSE));
  HANDLE end = CreateEventA(nullptr, TRUE, FALSE, "VelmoraPackageTestEndUninstall");
  Process stubborn =
      Launch("\"" + program + "\" " + kStubbornArgument + " VelmoraPackageTestEndUninstall");
  ASSERT_TRUE(stubborn.handle);
  ASSERT_TRUE(WaitFor([&] { return ControllerOf(program) != nullptr; }));

  EXPECT_EQ(RunQuietUninstall(), 2);
  for (const char* file : kInstalledFiles) EXPECT_TRUE(Exists(folder + "\\" + file)) << file;
  EXPECT_TRUE(Exists(folder + "\\uninstall.exe"));
  EXPECT_TRUE(KeyExists(kUninstallKey));
  EXPECT_EQ(StringValue(kSettingsKey, "Path"), folder);

  SetEvent(end);
  EXPECT_EQ(WaitForProcess(stubborn, 10000), 0);
  CloseHandle(end);
}

// A second installation in another folder has taken over the uninstall entry and the
// settings' "Path": removing the first leaves them to the second, whose own removal then
// takes them.
TEST_F(Uninstaller, RemovesTheEntryAndPathOnlyWhenTheyNameItsOwnFolder) {
  InstallSilently();
  const std::string second = MakeTempFolder() + "\\Velmora";
  ASSERT_EQ(RunSetup("/S /D=" + second), 0);
  ASSERT_EQ(StringValue(kUninstallKey, "InstallLocation"), second);
  ASSERT_EQ(StringValue(kSettingsKey, "Path"), second);

  EXPECT_EQ(RunRegistered("\"" + folder + "\\uninstall.exe\" /S _?=" + folder), 0);
  EXPECT_FALSE(Exists(program));
  EXPECT_EQ(StringValue(kUninstallKey, "InstallLocation"), second);
  EXPECT_EQ(StringValue(kSettingsKey, "Path"), second);
  EXPECT_TRUE(Exists(second + "\\velmora.exe"));

  EXPECT_EQ(RunQuietUninstall(), 0);
  EXPECT_FALSE(Exists(second + "\\velmora.exe"));
  EXPECT_FALSE(KeyExists(kUninstallKey));
  EXPECT_FALSE(HasValue(kSettingsKey, "Path"));
}

// The uninstaller's controls, found by their texts.
struct TextSearch {
  std::string text;
  HWND found;
};

BOOL CALLBACK MatchText(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<TextSearch*>(data);
  char buffer[128] = {};
  GetWindowTextA(hwnd, buffer, sizeof buffer);
  if (search->text == buffer) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindChildByText(HWND parent, const std::string& text) {
  TextSearch search{text, nullptr};
  EnumChildWindows(parent, MatchText, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(Uninstaller, TickedBoxAlsoRemovesHideListAndSettings) {
  InstallSilently();
  WriteFileBytes(folder + "\\hidelist.txt", "mail");
  SetDword("HideIcon", 1);

  const std::string caption = "Velmora " VELMORA_VERSION " Uninstall";
  bool sawPage = false, ticked = false;
  const long long code = RunRegistered(StringValue(kUninstallKey, "UninstallString"), [&] {
    HWND window = nullptr, box = nullptr;
    sawPage = WaitFor([&] {
      window = FindWindowA("#32770", caption.c_str());
      box = window ? FindChildByText(window, "Also remove my hide list and settings") : nullptr;
      return box != nullptr && IsWindowVisible(box);
    });
    if (!sawPage) return;
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "ticked by default";
    PostMessageA(box, BM_CLICK, 0, 0);
    ticked = WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; });
    PostMessageA(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);  // "Uninstall"
    // The Uninstall key goes last; then the same button closes the finished uninstaller.
    EXPECT_TRUE(WaitFor([] { return !KeyExists(kUninstallKey); }, 30000));
    HWND button = GetDlgItem(window, IDOK);
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(button) != FALSE; }));
    PostMessageA(button, BM_CLICK, 0, 0);
  });
  ASSERT_TRUE(sawPage);
  EXPECT_TRUE(ticked);
  EXPECT_EQ(code, 0);

  CheckProgramRemoved();
  EXPECT_FALSE(KeyExists(kSettingsKey));
  EXPECT_FALSE(KeyExists("Software\\Tarnwell"));
}

// ---- portable zip
// --------------------------------------------------------------------------------

// The portable zip as Scoop installs it, by the steps of its manifest (manifests/scoop):
//   unzip into apps\velmora\<version>; then pre_install: when persist\velmora\hidelist.txt
//   does not exist, create an empty hidelist.txt in the app's folder; then persist, as Scoop
//   does it for a file: a persisted file replaces the app's copy, else the app's file moves to
//   the persist folder; then the app's hidelist.txt becomes a hard link to the persisted one.
// The program keeps the link when it saves, so that the save reaches the persisted file.
class Scoop : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string unzipped = Environment("VELMORA_PORTABLE");
    ASSERT_FALSE(unzipped.empty()) << "VELMORA_PORTABLE names the unzipped portable zip";
    const std::string root = MakeTempFolder();
    app = root + "\\apps";
    persist = root + "\\persist";
    for (std::string* folder : {&app, &persist}) {
      CreateDirectoryA(folder->c_str(), nullptr);
      *folder += "\\velmora";
      CreateDirectoryA(folder->c_str(), nullptr);
    }
    app += "\\" VELMORA_VERSION;
    ASSERT_TRUE(CreateDirectoryA(app.c_str(), nullptr));
    for (const char* file :
         {"velmora.exe", "velmora.com", "Velmora Help.chm", "README.txt", "LICENSE.txt"})
      ASSERT_TRUE(CopyFileA((unzipped + "\\" + file).c_str(), (app + "\\" + file).c_str(), FALSE))
          << file;
    DeleteSettings();
  }

  void Install() {
    const std::string appList = app + "\\hidelist.txt", persisted = persist + "\\hidelist.txt";
    // pre_install
    if (!Exists(persisted)) WriteFileBytes(appList, "");
    // persist
    if (Exists(persisted)) {
      DeleteFileA(appList.c_str());
    } else {
      ASSERT_TRUE(Exists(appList)) << "persist would make a folder";
      ASSERT_TRUE(MoveFileA(appList.c_str(), persisted.c_str()));
    }
    ASSERT_TRUE(CreateHardLinkA(appList.c_str(), persisted.c_str(), nullptr));
    // The file system reports the link, as the program's save needs to see it.
    HANDLE file = CreateFileA(appList.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL got = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    ASSERT_TRUE(got);
    ASSERT_EQ(info.nNumberOfLinks, 2u);
  }

  std::string Persisted() { return ReadFileBytes(persist + "\\hidelist.txt"); }

  std::string app, persist;
};

TEST_F(Scoop, AFirstInstallPersistsAnEmptyHideListAndASaveReachesIt) {
  Install();
  EXPECT_EQ(Persisted(), "");
  Velmora velmora(app + "\\velmora.exe");
  ASSERT_TRUE(velmora.Start());
  EXPECT_EQ(velmora.HideListText(), "");
  velmora.SetText(velmora.Control(velmora::kHideListEdit), "Inbox - Mail");
  velmora.ClickAndWait(velmora::kSaveButton);
  EXPECT_EQ(ReadFileBytes(app + "\\hidelist.txt"), "Inbox - Mail");
  EXPECT_EQ(Persisted(), "Inbox - Mail") << "the save cut the hard link";
  DWORD code = 99;
  EXPECT_TRUE(velmora.Exit(&code));
  EXPECT_EQ(code, 0u);
}

TEST_F(Scoop, AnUpdateKeepsThePersistedHideList) {
  WriteFileBytes(persist + "\\hidelist.txt", "mail\r\nnotes");
  Install();
  EXPECT_EQ(Persisted(), "mail\r\nnotes") << "pre_install replaced the persisted list";
  Velmora velmora(app + "\\velmora.exe");
  ASSERT_TRUE(velmora.Start());
  EXPECT_EQ(velmora.HideListText(), "mail\r\nnotes");
  velmora.SetText(velmora.Control(velmora::kHideListEdit), "mail");
  velmora.ClickAndWait(velmora::kSaveButton);
  EXPECT_EQ(Persisted(), "mail") << "the save cut the hard link";
  velmora.Exit();
}

// Scoop's pre_uninstall, before an update or an uninstall: a Velmora running from the app's
// folder is asked to exit with velmora.com /exit and waited for, so that Scoop, which refuses
// to touch a folder with a running program in it, can go on; the windows it hid come back.
TEST_F(Scoop, AnUpdateOrUninstallAsksTheRunningVelmoraToExitFirst) {
  WriteFileBytes(persist + "\\hidelist.txt", "Inbox - Mail");
  Install();
  Targets targets({"Inbox - Mail"});
  Velmora velmora(app + "\\velmora.exe");
  ASSERT_TRUE(velmora.Start());
  velmora.ClickAndWait(velmora::kHideButton);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));

  RunResult result;
  ASSERT_TRUE(RunProgram(app + "\\velmora.com", "/exit", result));
  EXPECT_EQ(result.exitCode, 0u);
  DWORD code = 99;
  EXPECT_TRUE(velmora.WaitForExit(&code, 30000));
  EXPECT_EQ(code, 0u) << "ended by force";
  EXPECT_TRUE(IsWindowVisible(targets[0])) << "the hidden window did not come back";
  // Nothing holds the app's folder any more.
  for (const std::string& name : FolderEntries(app))
    EXPECT_TRUE(DeleteFileA((app + "\\" + name).c_str())) << name;
  EXPECT_TRUE(RemoveDirectoryA(app.c_str()));
  EXPECT_EQ(Persisted(), "Inbox - Mail");
}

// The unzipped program in a folder of its own, with no "Path" value, started with the current
// drive C: (this prefix's), whose root an older version used for the hide list.
class Portable : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string unzipped = Environment("VELMORA_PORTABLE");
    ASSERT_FALSE(unzipped.empty()) << "VELMORA_PORTABLE names the unzipped portable zip";
    folder = MakeTempFolder();
    for (const char* file : {"velmora.exe", "Velmora Help.chm", "README.txt"})
      ASSERT_TRUE(
          CopyFileA((unzipped + "\\" + file).c_str(), (folder + "\\" + file).c_str(), FALSE))
          << file;
    DeleteSettings();
    DeleteFileA(kRootFile);
  }
  void TearDown() override { DeleteFileA(kRootFile); }

  std::string ReloadedHideList() {
    Velmora again(program(), "C:\\");
    if (!again.Start()) return "<did not start>";
    std::string text = again.HideListText();
    again.Exit();
    return text;
  }
  std::string program() const { return folder + "\\velmora.exe"; }
  std::string list() const { return folder + "\\hidelist.txt"; }

  static constexpr char kRootFile[] = "C:\\hidelist.txt";
  std::string folder;
};

TEST_F(Portable, SavesAndReloadsItsHideListBesideItself) {
  {
    Velmora app(program(), "C:\\");
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.HideListText(), "");
    app.SetText(app.Control(velmora::kHideListEdit), "Inbox - Mail\r\nCalculator");
    app.ClickAndWait(velmora::kSaveButton);
    EXPECT_EQ(ReadFileBytes(list()), "Inbox - Mail\r\nCalculator");
    EXPECT_FALSE(Exists(kRootFile));
    DWORD code = 99;
    EXPECT_TRUE(app.Exit(&code));
    EXPECT_EQ(code, 0u);
  }
  EXPECT_FALSE(HasValue(kSettingsKey, "Path")) << "a portable copy writes no Path";
  EXPECT_EQ(ReloadedHideList(), "Inbox - Mail\r\nCalculator");
}

TEST_F(Portable, AnOldHideListAtTheDriveRootIsReadOnceAndSavedBesideTheProgram) {
  WriteFileBytes(kRootFile, "old list");
  {
    Velmora app(program(), "C:\\");
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.HideListText(), "old list");
    app.SetText(app.Control(velmora::kHideListEdit), "new list");
    app.ClickAndWait(velmora::kSaveButton);
    EXPECT_EQ(ReadFileBytes(list()), "new list");
    EXPECT_EQ(ReadFileBytes(kRootFile), "old list") << "the old file is left as it was";
    app.Exit();
  }
  // From now on the file beside the program is the one, though the old one is still there.
  EXPECT_EQ(ReloadedHideList(), "new list");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kStubbornArgument) return RunStubbornVelmora(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
