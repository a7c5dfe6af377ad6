// Figures of the real program under Wine: hide and restore latency against a minimal
// reference hider, the keyboard hook's own duration, the window-list rebuild, memory, idle
// CPU time and object counts. Prints one JSON record per figure (see bench/report.py).
//   velmora_wine_bench [repetitions] [idle seconds] [toggles]
// Runs beside the benchmark build of velmora.exe, whose measured steps go to the file named
// by VELMORA_TIMING_FILE.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

double NowMs() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

std::string Folder() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

void Record(const char* id, const char* figure, const char* unit, const std::vector<double>& v,
            const char* reference = nullptr, const char* shortName = nullptr) {
  if (v.empty()) return;  // nothing measured: no figure
  std::printf("{\"section\": \"wine\", \"id\": \"%s\", \"figure\": \"%s\", \"unit\": \"%s\", ",
              id, figure, unit);
  std::printf("\"short\": %s%s%s, \"reference\": %s%s%s, \"samples\": [", shortName ? "\"" : "",
              shortName ? shortName : "null", shortName ? "\"" : "", reference ? "\"" : "",
              reference ? reference : "null", reference ? "\"" : "");
  for (std::size_t i = 0; i < v.size(); ++i) std::printf("%s%.3f", i ? ", " : "", v[i]);
  std::printf("]}\n");
  std::fflush(stdout);
}

void Context(const std::string& text) {
  std::printf("{\"context\": \"%s\"}\n", text.c_str());
  std::fflush(stdout);
}

// A process of ours, ended by its handle.
struct Child {
  PROCESS_INFORMATION pi{};
  bool Start(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string command = commandLine;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
      return false;
    CloseHandle(pi.hThread);
    return true;
  }
  void Stop() {
    if (pi.hProcess) {
      TerminateProcess(pi.hProcess, 0);
      WaitForSingleObject(pi.hProcess, 10000);
      CloseHandle(pi.hProcess);
      pi.hProcess = nullptr;
    }
  }
  ~Child() { Stop(); }
};

struct WindowSearch {
  DWORD pid;
  std::string prefix;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND w, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char title[64] = {};
  GetWindowTextA(w, title, sizeof title);
  if (pid == search->pid && std::string(title).rfind(search->prefix, 0) == 0)
    search->found.push_back(w);
  return TRUE;
}

std::vector<HWND> WindowsOf(DWORD pid, const char* titlePrefix) {
  WindowSearch search{pid, titlePrefix, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool AllVisible(const std::vector<HWND>& windows, bool visible) {
  for (HWND w : windows)
    if ((IsWindowVisible(w) != FALSE) != visible) return false;
  return true;
}

// Presses Shift + F12 and returns the milliseconds from the F12 key-down until every
// window is in the wanted state. Shift is down, and the program idle, before the clock starts.
double TimedToggle(const std::vector<HWND>& windows, bool hide, const Velmora* app) {
  auto key = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
  };
  if (app) app->Sync();
  key(VK_SHIFT, false);
  WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }, 2000);
  if (app) app->Sync();
  Settle(60);
  const double start = NowMs();
  key(VK_F12, false);
  const bool done = WaitFor([&] { return AllVisible(windows, !hide); }, 10000);
  const double elapsed = NowMs() - start;
  key(VK_F12, true);
  key(VK_SHIFT, true);
  WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }, 2000);
  return done ? elapsed : -1;
}

// Lines "<name> <microseconds>" written by the benchmark build since the last call.
std::map<std::string, std::vector<double>> TakeTimings(const std::string& path) {
  std::map<std::string, std::vector<double>> steps;
  std::ifstream in(path);
  std::string name;
  double us = 0;
  while (in >> name >> us) steps[name].push_back(us);
  in.close();
  DeleteFileA(path.c_str());
  return steps;
}

struct Usage {
  double privateKb, workingSetKb, cpuMs;
  ObjectCounts objects;
};

Usage UsageOf(HANDLE process, DWORD pid) {
  Usage u{};
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                       sizeof memory);
  // Some systems leave PrivateUsage empty; the commit charge is the same figure there.
  u.privateKb = static_cast<double>(memory.PrivateUsage ? memory.PrivateUsage
                                                        : memory.PagefileUsage) / 1024;
  u.workingSetKb = static_cast<double>(memory.WorkingSetSize) / 1024;
  FILETIME created, exited, kernel, user;
  GetProcessTimes(process, &created, &exited, &kernel, &user);
  auto ms = [](FILETIME t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime) / 1e4;
  };
  u.cpuMs = ms(kernel) + ms(user);
  u.objects = CountObjects(process, pid);
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 9;
  const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const int toggleCount = argc > 3 ? std::atoi(argv[3]) : 1000;
  const std::string folder = Folder();
  const std::string timing = MakeTempFolder() + "\\timing.txt";
  SetEnvironmentVariableA("VELMORA_TIMING_FILE", timing.c_str());

  TakeTimings(timing);
  Child targets;
  if (!targets.Start("\"" + folder + "velmora_bench_targets.exe\" 100 100")) return 1;
  std::vector<HWND> matching, all;
  WaitFor([&] {
    matching = WindowsOf(targets.pi.dwProcessId, "Bench match");
    all = WindowsOf(targets.pi.dwProcessId, "Bench ");
    return matching.size() == 100 && all.size() == 200;
  }, 30000);
  if (matching.size() != 100) return 1;
  FocusWindow focus;

  // The reference first, alone on the keyboard.
  std::vector<double> refHide, refRestore;
  {
    Child reference;
    if (!reference.Start("\"" + folder + "velmora_bench_minimal.exe\"")) return 1;
    WaitFor([&] { return !WindowsOf(reference.pi.dwProcessId, "Velmora bench").empty(); });
    Settle(300);
    for (int i = 0; i < repetitions; ++i) {
      refHide.push_back(TimedToggle(matching, true, nullptr));
      refRestore.push_back(TimedToggle(matching, false, nullptr));
    }
  }
  auto referenceTimings = TakeTimings(timing);

  // Velmora, from a later start with "bench match" in its hide list.
  const std::string install = MakeTempFolder();
  PrepareLaterStart(install);
  WriteFileBytes(install + "\\hidelist.txt", "bench match");
  Velmora app;
  if (!app.Start()) return 1;
  Settle(500);
  TakeTimings(timing);
  const Usage atStart = UsageOf(app.Process(), app.Pid());

  std::vector<double> hide, restore;
  for (int i = 0; i < repetitions; ++i) {
    hide.push_back(TimedToggle(matching, true, &app));
    restore.push_back(TimedToggle(matching, false, &app));
  }
  app.Sync();
  Settle(300);
  auto toggles = TakeTimings(timing);

  // The window list is rebuilt after a hide or restore only while the options window is
  // shown: show it and toggle through its Hide button with the 200 windows on the desktop.
  PostMessageA(app.Options(), WM_COMMAND, velmora::kOptionsMenuItem, 0);
  WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; });
  app.Sync();
  TakeTimings(timing);
  for (int i = 0; i < repetitions; ++i) {
    PostMessageA(app.Control(velmora::kHideButton), BM_CLICK, 0, 0);
    app.Sync();
    app.Sync();  // the rebuild posted by the toggle has run
  }
  auto rebuilds = TakeTimings(timing);
  PostMessageA(app.Options(), WM_CLOSE, 0, 0);
  WaitFor([&] { return !IsWindowVisible(app.Options()); });
  if (app.Text(app.Control(velmora::kHideButton)) == "UnHide") {
    app.ClickAndWait(velmora::kHideButton);
  }
  FocusWindow typingFocus;

  // Typing that matches no hot key.
  for (int i = 0; i < 50; ++i) SendKeyCombo({}, 'A', &app);
  app.Sync();
  auto typing = TakeTimings(timing);

  Record("hide.minimal", "Hide 100 of 200 windows, minimal reference hider", "ms", refHide,
         nullptr, "minimal hider");
  Record("hide.velmora", "Hide 100 of 200 windows: hot key to all invisible", "ms", hide,
         "hide.minimal");
  Record("restore.minimal", "Restore 100 windows, minimal reference hider", "ms", refRestore,
         nullptr, "minimal hider");
  Record("restore.velmora", "Restore 100 windows: hot key to all visible", "ms", restore,
         "restore.minimal");
  Record("hook.hide.minimal", "Hook callback during the hide, minimal reference hider", "us",
         referenceTimings["reference-hide"], nullptr, "minimal hider");
  Record("hook.hide", "Hook callback during that hide", "us", toggles["hook-hide"],
         "hook.hide.minimal");
  Record("hook.restore.minimal", "Hook callback during the restore, minimal reference hider",
         "us", referenceTimings["reference-restore"], nullptr, "minimal hider");
  Record("hook.restore", "Hook callback during that restore", "us", toggles["hook-restore"],
         "hook.restore.minimal");
  Record("hook.none", "Hook callback, key that matches nothing", "us", typing["hook-none"]);
  Record("step.state", "  of which: captions and tray request", "us", toggles["state"]);
  Record("step.record", "  of which: the hidden-window record, 100 windows", "us",
         toggles["record"]);
  Record("step.record.file", "    of which: the file (create, write, rename)", "us",
         toggles["record-file"]);
  Record("step.record.remove", "Removing the record after a restore", "us",
         toggles["record-remove"]);
  std::vector<double> rebuildMs;
  for (double us : rebuilds["rebuild"]) rebuildMs.push_back(us / 1000);
  Record("rebuild.200", "Window-list rebuild, 200 windows (options window shown)", "ms",
         rebuildMs);

  // 1,000 toggles (or as many as asked) through the Hide button, each followed by its rebuild of the list, with a
  // few windows on the desktop (the 200 would make it a matter of minutes), then idle.
  targets.Stop();
  Targets few({"Bench match a", "Bench match b", "Bench other c"});
  PostMessageA(app.Options(), WM_COMMAND, velmora::kOptionsMenuItem, 0);
  WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; });
  app.Sync();
  Settle(300);
  // A few toggles first: the first rebuilds make the objects that live on (the list's icons,
  // its paint buffer), which are no leak.
  for (int i = 0; i < 10; ++i) {
    PostMessageA(app.Control(velmora::kHideButton), BM_CLICK, 0, 0);
    app.Sync();
  }
  Settle(300);
  app.Sync();
  const Usage beforeToggles = UsageOf(app.Process(), app.Pid());
  TakeTimings(timing);
  for (int i = 0; i < toggleCount; ++i) {
    PostMessageA(app.Control(velmora::kHideButton), BM_CLICK, 0, 0);
    app.Sync();
    app.Sync();  // and its rebuild
  }
  const std::size_t rebuildsDone = TakeTimings(timing)["rebuild"].size();
  Settle(500);
  app.Sync();
  const Usage afterToggles = UsageOf(app.Process(), app.Pid());
  Context("wine: " + std::to_string(rebuildsDone) + " rebuilds of the list during the " +
          std::to_string(toggleCount) + " toggles");
  Sleep(static_cast<DWORD>(idleSeconds) * 1000);
  const Usage afterIdle = UsageOf(app.Process(), app.Pid());

  Record("memory.private.start", "Private memory after start-up", "KiB", {atStart.privateKb});
  Record("memory.private.warm", "Private memory after the first 10 toggles", "KiB",
         {beforeToggles.privateKb});
  Record("memory.private.toggles", "Private memory after 1,000 more toggles", "KiB",
         {afterToggles.privateKb});
  Record("memory.ws.start", "Working set after start-up", "KiB", {atStart.workingSetKb});
  Record("memory.ws.toggles", "Working set after 1,010 toggles", "KiB",
         {afterToggles.workingSetKb});
  Record("idle.cpu", ("CPU time over " + std::to_string(idleSeconds) + " idle seconds").c_str(),
         "ms", {afterIdle.cpuMs - afterToggles.cpuMs});
  // GDI objects, and kernel handles, as counted from outside the program; USER objects
  // only where the system reports them.
  Record("objects.gdi.start", "GDI objects before 1,000 toggles and rebuilds", "objects",
         {double(beforeToggles.objects.gdi)});
  Record("objects.gdi.toggles", "GDI objects after 1,000 toggles and rebuilds", "objects",
         {double(afterToggles.objects.gdi)});
  Record("objects.kernel.start", "Kernel handles before 1,000 toggles and rebuilds", "handles",
         {double(beforeToggles.objects.kernel)});
  Record("objects.kernel.toggles", "Kernel handles after 1,000 toggles and rebuilds", "handles",
         {double(afterToggles.objects.kernel)});
  if (beforeToggles.objects.user > 0) {
    Record("objects.user.start", "USER objects before 1,000 toggles and rebuilds", "objects",
           {double(beforeToggles.objects.user)});
    Record("objects.user.toggles", "USER objects after 1,000 toggles and rebuilds", "objects",
           {double(afterToggles.objects.user)});
  } else {
    Context("wine: this system reports no USER object counts");
  }
  app.Exit();
  DeleteSettings();
  return 0;
}
