// Figures of the real program under Wine: hide and restore latency against a minimal
// reference hider, the keyboard hook's own duration, the window-list rebuild against fetching
// every title and small icon once, memory, idle CPU time, object counts, and start-up and
// hiding with a 50 MB hide list. Prints one JSON record per figure (see bench/report.py).
//   velmora_wine_bench [repetitions] [idle seconds] [toggles]
// Runs beside the benchmark build of velmora.exe, whose measured steps go to the file named
// by VELMORA_TIMING_FILE.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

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

std::vector<HWND> WindowsOf(DWORD pid, const char* titlePrefix) {
  const std::string prefix = titlePrefix;
  return e2e::TopLevelWindowsOf(pid, [&](HWND w) {
    char title[64] = {};
    GetWindowTextA(w, title, sizeof title);
    return std::string(title).rfind(prefix, 0) == 0;
  });
}

bool AllVisible(const std::vector<HWND>& windows, bool visible) {
  for (HWND w : windows)
    if ((IsWindowVisible(w) != FALSE) != visible) return false;
  return true;
}

// Presses Shift + F12 and returns the milliseconds from the F12 key-down until every
// window is in the wanted state. Shift is down, and the program idle, before the clock starts.
// keyAtUs, when given, receives the moment of the F12 key-down on the performance counter,
// in microseconds, which the programs' own marks share.
void SendKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}

double TimedToggle(const std::vector<HWND>& windows, bool hide, const Velmora* app,
                   int timeoutMs = 10000, double* keyAtUs = nullptr) {
  const auto key = SendKey;
  if (app) app->Sync();
  key(VK_SHIFT, false);
  WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }, 2000);
  if (app) app->Sync();
  Settle(60);
  const double start = NowMs();
  if (keyAtUs) *keyAtUs = start * 1000;
  key(VK_F12, false);
  // The windows change in the order they were asked to, so the last one is watched until it
  // has changed, and only then all of them: a poll of every window would load the system
  // while it works.
  const bool done = WaitFor([&] {
    return (IsWindowVisible(windows.back()) != FALSE) == !hide && AllVisible(windows, !hide);
  }, timeoutMs);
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


// The least a program does to fill a window list, as the reference for the list's rebuild:
// the top-level windows in z-order (one snapshot), each one's visibility and title, and the
// small icon of each visible titled one, asked once with the list's own time-out. Returns the
// milliseconds it took.
BOOL CALLBACK CollectAll(HWND w, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
  return TRUE;
}

double FetchTitlesAndIconsOnceMs(int* listed = nullptr) {
  const double start = NowMs();
  std::vector<HWND> windows;
  EnumWindows(CollectAll, reinterpret_cast<LPARAM>(&windows));
  int count = 0;
  for (HWND w : windows) {
    if (!IsWindowVisible(w)) continue;
    wchar_t title[256];
    if (GetWindowTextW(w, title, 256) <= 0) continue;
    DWORD_PTR icon = 0;
    SendMessageTimeoutW(w, WM_GETICON, ICON_SMALL, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 50, &icon);
    ++count;
  }
  if (listed) *listed = count;
  return NowMs() - start;
}

// Starts the program and waits until its start-up has ended: the hot-key fields are filled,
// which follows the hook's installation (a 50 MB hide list takes a while).
bool StartAndWait(Velmora& app, int timeoutMs) {
  return app.Start(SW_SHOWNORMAL, /*waitForTitle=*/false) && WaitFor([&] {
           HWND field = app.Control(velmora::kHideKeyField);
           return field && !app.Text(field).empty();
         }, timeoutMs);
}

struct StartUpTyping {
  double startUpMs = -1;      // from the start until the hook is in place and the program idle
  double longestDelayMs = -1;  // the longest time a typed key took to reach its window
  double medianDelayMs = -1;
};

// Starts the program and types F13 every 10 ms into a window of this process from the start
// until 300 ms after the program's start-up has ended (its hot-key fields filled, which
// follows the hook's installation, and its thread idle again). Each key's delay runs from
// its SendInput to its arrival in the window. The program is left running.
StartUpTyping TypeDuringStartUp(Velmora& app) {
  StartUpTyping result;
  KeyArrivals timer;
  std::atomic<bool> stop{false};
  std::vector<double> sent;
  sent.reserve(KeyArrivals::kMaxKeys);
  std::thread typist([&] {
    while (!stop.load() && sent.size() < KeyArrivals::kMaxKeys) {
      INPUT in[2]{};
      in[0].type = in[1].type = INPUT_KEYBOARD;
      in[0].ki.wVk = in[1].ki.wVk = VK_F13;
      in[1].ki.dwFlags = KEYEVENTF_KEYUP;
      sent.push_back(NowMs());
      SendInput(2, in, sizeof in[0]);
      Sleep(10);
    }
  });
  const double start = NowMs();
  const bool started = StartAndWait(app, 600000);
  if (started) {
    app.Sync();
    result.startUpMs = NowMs() - start;
  }
  Settle(300);
  stop.store(true);
  typist.join();
  WaitFor([&] { return timer.Received() >= static_cast<int>(sent.size()); }, 10000);
  std::vector<double> delays;
  for (int i = 0; i < timer.Received() && i < static_cast<int>(sent.size()); ++i)
    delays.push_back(timer.ReceivedAt(i) - sent[static_cast<std::size_t>(i)]);
  if (!started || delays.empty()) return result;
  std::sort(delays.begin(), delays.end());
  result.longestDelayMs = delays.back();
  result.medianDelayMs = delays[delays.size() / 2];
  return result;
}

// About 50 MB of hide-list lines that match none of the benchmark's windows (made-up program
// names with a running number, as a long list of names gathered elsewhere looks), then
// "bench match" as the last line.
// The hides and restores of the matching windows by the hot key, the minimal hider and
// Velmora (with "bench match" as its list) taking turns in blocks, so that a change in the
// machine's load (two cores, shared) reaches both alike; only one of them hooks the keyboard at
// a time. Each program runs from a start of its own in each block.
struct Alternated {
  std::vector<double> refHide, refRestore, hide, restore, refHideKeys, hideKeys;
  // The steps the benchmark builds timed: the reference's, and Velmora's.
  std::map<std::string, std::vector<double>> referenceTimings, timings;
};

void Append(std::map<std::string, std::vector<double>>& to,
            const std::map<std::string, std::vector<double>>& from) {
  for (const auto& [name, values] : from)
    to[name].insert(to[name].end(), values.begin(), values.end());
}

bool AlternateWithMinimalHider(const std::string& folder, const std::string& install,
                               const std::string& timing, const std::vector<HWND>& matching,
                               int runs, int startTimeoutMs, int toggleTimeoutMs, bool keyTimes,
                               Alternated& out) {
  auto keyAt = [&](std::vector<double>& keys) { return keyTimes ? &keys.emplace_back() : nullptr; };
  const int blocks = std::min(runs, 3);
  for (int block = 0; block < blocks; ++block) {
    const int inBlock = runs / blocks + (block < runs % blocks ? 1 : 0);
    {
      Child reference;
      if (!reference.Start("\"" + folder + "velmora_bench_minimal.exe\"")) return false;
      WaitFor([&] { return !WindowsOf(reference.pi.dwProcessId, "Velmora bench").empty(); });
      // The keys go to a window of this process (see FocusWindow), made after each start,
      // which may have taken the focus.
      FocusWindow focus;
      Settle(300);
      TakeTimings(timing);
      for (int i = 0; i < inBlock; ++i) {
        out.refHide.push_back(
            TimedToggle(matching, true, nullptr, toggleTimeoutMs, keyAt(out.refHideKeys)));
        out.refRestore.push_back(TimedToggle(matching, false, nullptr, toggleTimeoutMs));
      }
      Settle(100);
      Append(out.referenceTimings, TakeTimings(timing));
    }
    WriteFileBytes(install + "\\hidelist.txt", "bench match");
    Velmora app;
    if (!StartAndWait(app, startTimeoutMs)) return false;
    FocusWindow focus;
    Settle(500);
    app.Sync();
    TakeTimings(timing);
    for (int i = 0; i < inBlock; ++i) {
      out.hide.push_back(TimedToggle(matching, true, &app, toggleTimeoutMs, keyAt(out.hideKeys)));
      out.restore.push_back(TimedToggle(matching, false, &app, toggleTimeoutMs));
    }
    app.Sync();
    Settle(300);
    Append(out.timings, TakeTimings(timing));
    app.Exit();
  }
  return true;
}

// Velmora started with "bench match" as its list and its options window shown, settled, and
// the steps timed so far taken away.
bool StartWithOptionsShown(Velmora& app, const std::string& install, const std::string& timing,
                           int startTimeoutMs) {
  WriteFileBytes(install + "\\hidelist.txt", "bench match");
  if (!StartAndWait(app, startTimeoutMs)) return false;
  Settle(500);
  PostMessageA(app.Options(), WM_COMMAND, velmora::kOptionsMenuItem, 0);
  WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; });
  app.Sync();
  Settle(500);
  app.Sync();
  TakeTimings(timing);
  return true;
}

// One window more on the desktop in each run, as after the user opened one (the run before's
// closed), and the window list rebuilt as an activation of the program rebuilds it: the steps
// each run timed. The reference, fetching every title and small icon once, runs right after
// each rebuild, over the same windows.
std::vector<std::map<std::string, std::vector<double>>> RebuildsWithANewWindow(
    const Velmora& app, const std::string& timing, int runs, int timeoutMs,
    std::vector<double>& fetchOnceMs, int* fetched) {
  std::vector<std::map<std::string, std::vector<double>>> steps;
  std::unique_ptr<Targets> fresh;
  for (int i = 0; i < runs; ++i) {
    fresh.reset();
    fresh = std::make_unique<Targets>(std::vector<std::string>{"Bench new " + std::to_string(i)});
    Settle(100);
    app.Sync();
    TakeTimings(timing);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(app.Options(), WM_ACTIVATEAPP, TRUE, 0, SMTO_NORMAL,
                        static_cast<UINT>(timeoutMs), &result);
    app.Sync();
    Settle(200);
    app.Sync();
    steps.push_back(TakeTimings(timing));
    fetchOnceMs.push_back(FetchTitlesAndIconsOnceMs(fetched));
  }
  return steps;
}

std::string MakeHugeHideList(std::size_t bytes) {
  static const char* const kSyllables[] = {"zan", "quz", "qor", "mik", "jiv", "fen", "lux",
                                           "bry", "kez", "wol", "tix", "gha", "yup", "oom"};
  std::string text;
  text.reserve(bytes + 64);
  unsigned n = 0;
  while (text.size() < bytes) {
    const unsigned k = n * 2654435761u;
    text += kSyllables[k % 14];
    text += kSyllables[(k >> 8) % 14];
    if (k & 0x10000) text += ' ';
    text += kSyllables[(k >> 16) % 14];
    text += std::to_string(n++);
    text += "\r\n";
  }
  text += "bench match\r\n";
  return text;
}

// The longest hook callback of one run, as one sample: the callbacks of every key event,
// whether it matched a hot key or not.
std::vector<double> LongestCallbacks(const std::map<std::string, std::vector<double>>& steps) {
  double longest = -1;
  for (const char* name : {"hook-none", "hook-hotkey"}) {
    const auto found = steps.find(name);
    if (found == steps.end()) continue;
    for (double us : found->second) longest = std::max(longest, us);
  }
  return longest < 0 ? std::vector<double>{} : std::vector<double>{longest};
}

// The same for one part of the callback: "hook-decide", the program's own (the decision and,
// for a hot key, the posting), or "hook-next", the system's call of the next hook.
std::vector<double> LongestStep(const std::map<std::string, std::vector<double>>& steps,
                                    const char* part = "hook-decide") {
  const auto found = steps.find(part);
  if (found == steps.end() || found->second.empty()) return {};
  return {*std::max_element(found->second.begin(), found->second.end())};
}

std::size_t CallbackCount(const std::map<std::string, std::vector<double>>& steps) {
  std::size_t n = 0;
  for (const char* name : {"hook-none", "hook-hotkey"})
    if (const auto found = steps.find(name); found != steps.end()) n += found->second.size();
  return n;
}

struct TypedAfter {
  double firstDelayMs = -1;    // the key typed right after the hot key
  double longestDelayMs = -1;  // the longest of all keys typed until the work was done
  double doneMs = -1;          // from the hot key until every window was in the wanted state
};

// Presses Shift + F12 and types F13 into the timer's window right after it, in the same
// stream, then every 10 ms until every window is in the wanted state (with no windows given,
// for watchMs). Each key's delay runs from its SendInput to its arrival in the window.
TypedAfter TypeAfterHotKey(const KeyArrivals& timer, const std::vector<HWND>* windows, bool hide,
                           const Velmora* app, double watchMs) {
  auto input = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
  };
  if (app) app->Sync();
  INPUT shift = input(VK_SHIFT, false);
  SendInput(1, &shift, sizeof shift);
  WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }, 2000);
  if (app) app->Sync();
  Settle(60);
  const int before = timer.Received();
  std::vector<double> sent;
  INPUT stream[] = {input(VK_F12, false), input(VK_F12, true), input(VK_SHIFT, true),
                    input(VK_F13, false), input(VK_F13, true)};
  const double start = NowMs();
  sent.push_back(start);
  SendInput(5, stream, sizeof stream[0]);
  TypedAfter result;
  auto reached = [&] {
    if (!windows) return NowMs() - start >= watchMs;
    return (IsWindowVisible(windows->back()) != FALSE) == !hide && AllVisible(*windows, !hide);
  };
  while (NowMs() - start < 60000 && static_cast<int>(sent.size()) + before < KeyArrivals::kMaxKeys) {
    Sleep(10);
    if (reached()) {
      result.doneMs = NowMs() - start;
      break;
    }
    sent.push_back(NowMs());
    SendInput(2, stream + 3, sizeof stream[0]);
  }
  WaitFor([&] { return timer.Received() >= before + static_cast<int>(sent.size()); }, 10000);
  for (int i = 0; i < static_cast<int>(sent.size()) && before + i < timer.Received(); ++i) {
    const double delay = timer.ReceivedAt(before + i) - sent[static_cast<std::size_t>(i)];
    if (i == 0) result.firstDelayMs = delay;
    result.longestDelayMs = std::max(result.longestDelayMs, delay);
  }
  return result;
}

// The median of one step's times, as one sample.
std::vector<double> MedianStep(const std::map<std::string, std::vector<double>>& steps,
                               const char* part) {
  const auto found = steps.find(part);
  if (found == steps.end() || found->second.empty()) return {};
  std::vector<double> v = found->second;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return {v[v.size() / 2]};
}

// Holds Shift + F12 down for holdMs, its key-down repeated every 33 ms as the keyboard does,
// lets go, and returns the milliseconds from the release until the watched windows (the
// first and last of those the program hides, which change first and last in each toggle)
// stop changing: no change for quietMs. toggles receives how often the last window changed
// while the key was held.
double HeldKeySettleMs(const std::vector<HWND>& windows, const Velmora& app, double holdMs,
                       double quietMs, int* toggles) {
  const auto key = SendKey;
  app.Sync();
  key(VK_SHIFT, false);
  WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }, 2000);
  app.Sync();
  Settle(60);
  bool first = IsWindowVisible(windows.front()) != FALSE;
  bool last = IsWindowVisible(windows.back()) != FALSE;
  double lastChange = 0;
  int changes = 0;
  auto watch = [&] {
    const bool f = IsWindowVisible(windows.front()) != FALSE;
    const bool l = IsWindowVisible(windows.back()) != FALSE;
    if (f != first || l != last) lastChange = NowMs();
    if (l != last) ++changes;
    first = f;
    last = l;
  };
  const double start = NowMs();
  double nextKey = start;
  while (NowMs() - start < holdMs) {
    if (NowMs() >= nextKey) {
      key(VK_F12, false);
      nextKey += 1000.0 / 30;
    }
    watch();
    Sleep(2);
  }
  key(VK_F12, true);
  key(VK_SHIFT, true);
  const double released = NowMs();
  *toggles = changes;
  lastChange = released;
  while (NowMs() - lastChange < quietMs && NowMs() - released < 60000) {
    watch();
    Sleep(5);
  }
  WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }, 2000);
  return lastChange - released;
}

// The 200 windows, 100 of them titled "Bench match N", in a process of their own.
// The reference of a long list's start-up: reading the file and decoding it from the ANSI
// code page, as the program's load does, and nothing else.
double ReadAndDecodeMs(const std::string& path) {
  const double start = NowMs();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    DWORD n = 0;
    if (!ReadFile(file, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr) ||
        n == 0)
      break;
    got += n;
  }
  CloseHandle(file);
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(got), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(got), text.data(), units);
  volatile wchar_t sink = units > 0 ? text[static_cast<std::size_t>(units) / 2] : 0;
  (void)sink;
  return NowMs() - start;
}

double Ms(const std::vector<double>& us) { return us.empty() ? -1 : us.back() / 1000; }

struct BenchTargets {
  Child process;
  std::vector<HWND> matching;
  bool Start(const std::string& folder) {
    if (!process.Start("\"" + folder + "velmora_bench_targets.exe\" 100 100")) return false;
    return WaitFor(
        [&] {
          matching = WindowsOf(process.pi.dwProcessId, "Bench match");
          return matching.size() == 100 &&
                 WindowsOf(process.pi.dwProcessId, "Bench ").size() == 200;
        },
        30000);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 9;
  const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
  const int toggleCount = argc > 3 ? std::atoi(argv[3]) : 1000;
  // VELMORA_BENCH_PARTS: a comma-separated choice of latency, keys, many, held, growth and huge
  // (default all), or inforce, the part of huge that times the start-up until a hot key hides.
  char partsText[256] = "latency,keys,many,held,growth,huge";
  GetEnvironmentVariableA("VELMORA_BENCH_PARTS", partsText, sizeof partsText);
  const std::string parts = "," + std::string(partsText) + ",";
  auto want = [&](const char* part) { return parts.find("," + std::string(part) + ",") != std::string::npos; };
  const std::string folder = Folder();
  const std::string timing = MakeTempFolder() + "\\timing.txt";
  SetEnvironmentVariableA("VELMORA_TIMING_FILE", timing.c_str());
  TakeTimings(timing);
  // Velmora runs from a later start with "bench match" in its hide list.
  const std::string install = MakeTempFolder();
  PrepareLaterStart(install);

  if (want("latency")) {
    BenchTargets targets;
    if (!targets.Start(folder)) return 1;
    const std::vector<HWND>& matching = targets.matching;

    Alternated turns;
    if (!AlternateWithMinimalHider(folder, install, timing, matching, repetitions, 30000, 10000,
                                   true, turns))
      return 1;
    auto& [refHide, refRestore, hide, restore, refHideKeys, hideKeys, referenceTimings, toggles] =
        turns;

    // The window list is rebuilt after a hide or restore only while the options window is
    // shown: show it and toggle through its Hide button with the 200 windows on the desktop.
    Velmora app;
    if (!StartWithOptionsShown(app, install, timing, 30000)) return 1;
    for (int i = 0; i < repetitions; ++i) {
      PostMessageA(app.Control(velmora::kHideButton), BM_CLICK, 0, 0);
      app.Sync();
      app.Sync();  // the rebuild posted by the toggle has run
    }
    auto rebuilds = TakeTimings(timing);
    if (app.Text(app.Control(velmora::kHideButton)) == "UnHide") app.ClickAndWait(velmora::kHideButton);
    Settle(300);
    app.Sync();

    // One window more on the desktop, as after the user opened one, and the list rebuilt as
    // an activation of the program rebuilds it; each run closes the window of the run before
    // and opens a new one. The reference, fetching every title and small icon once, runs from
    // here right after each rebuild, over the same windows.
    std::vector<double> rebuildNewMs, rebuildAnswersMs, fetchOnceMs;
    std::map<std::string, std::vector<double>> rebuildParts;  // ms
    int fetchedWindows = 0;
    for (auto& steps : RebuildsWithANewWindow(app, timing, repetitions, 60000, fetchOnceMs,
                                              &fetchedWindows)) {
      for (double us : steps["rebuild"]) rebuildNewMs.push_back(us / 1000);
      for (double us : steps["rebuild-answers"]) rebuildAnswersMs.push_back(us / 1000);
      for (const char* part : {"rebuild-rows", "rebuild-icons", "rebuild-list", "rebuild-paint"})
        for (double us : steps[part]) rebuildParts[part].push_back(us / 1000);
    }
    PostMessageA(app.Options(), WM_CLOSE, 0, 0);
    WaitFor([&] { return !IsWindowVisible(app.Options()); });
    FocusWindow typingFocus;

    // Typing that matches no hot key.
    TakeTimings(timing);
    for (int i = 0; i < 50; ++i) SendKeyCombo({}, 'A', &app);
    app.Sync();
    auto typing = TakeTimings(timing);
    app.Exit();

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
    // The program's callback only decides and posts; the work runs on its user-interface
    // thread once the key has gone on. The hot key's callbacks alternate: hide, restore.
    std::vector<double> hideCallbacks, restoreCallbacks;
    for (std::size_t i = 0; i < toggles["hook-hotkey"].size(); ++i)
      (i % 2 == 0 ? hideCallbacks : restoreCallbacks).push_back(toggles["hook-hotkey"][i]);
    Record("hook.hide", "Hook callback of the hide key (decides and posts)", "us", hideCallbacks,
           "hook.hide.minimal");
    Record("work.hide", "The hide's work, on the user-interface thread", "us",
           toggles["toggle-hide"]);
    Record("step.record", "  of which: the hidden-window record, 100 windows", "us",
           toggles["record"]);
    Record("step.record.file", "    of which: the file", "us", toggles["record-file"]);
    Record("step.hides", "  of which: the 100 hide requests", "us", toggles["hides"]);
    Record("step.state", "  of which: captions and tray request", "us", toggles["state"]);
    // The hide's time line, from the key press: the callback starts, the hides have been
    // issued, and the last window is hidden (the figure above).
    auto since = [](const std::vector<double>& at, const std::vector<double>& keys) {
      std::vector<double> ms;
      for (std::size_t i = 0; i < at.size() && i < keys.size(); ++i)
        ms.push_back((at[i] - keys[i]) / 1000);
      return ms;
    };
    Record("line.callback.minimal", "Key press to the hide's callback, minimal reference hider",
           "ms", since(referenceTimings["reference-hide-at"], refHideKeys), nullptr,
           "minimal hider");
    std::vector<double> hideCallbacksAt;  // the hot key's callbacks alternate: hide, restore
    for (std::size_t i = 0; i < toggles["hook-hotkey-at"].size(); i += 2)
      hideCallbacksAt.push_back(toggles["hook-hotkey-at"][i]);
    Record("line.callback", "Key press to the hide's callback", "ms",
           since(hideCallbacksAt, hideKeys), "line.callback.minimal");
    Record("line.issued.minimal", "Key press to the last hide issued, minimal reference hider",
           "ms", since(referenceTimings["reference-hides-issued-at"], refHideKeys), nullptr,
           "minimal hider");
    Record("line.issued", "Key press to the last hide issued", "ms",
           since(toggles["hides-issued-at"], hideKeys), "line.issued.minimal");
    Record("hook.restore.minimal", "Hook callback during the restore, minimal reference hider",
           "us", referenceTimings["reference-restore"], nullptr, "minimal hider");
    Record("hook.restore", "Hook callback of the restore key (decides and posts)", "us",
           restoreCallbacks, "hook.restore.minimal");
    Record("work.restore", "The restore's work, on the user-interface thread", "us",
           toggles["toggle-restore"]);
    Record("step.record.remove", "  of which: removing the record", "us",
           toggles["record-remove"]);
    Record("hook.none", "Hook callback, key that matches nothing", "us", typing["hook-none"]);
    std::vector<double> rebuildMs;
    for (double us : rebuilds["rebuild"]) rebuildMs.push_back(us / 1000);
    Record("rebuild.200", "Window-list rebuild after a hide or restore, 200 windows", "ms",
           rebuildMs);
    Record("fetch.once", "Fetch every window's title and small icon once (reference)", "ms",
           fetchOnceMs, nullptr, "fetch once");
    Record("rebuild.new", "Window-list rebuild, 200 windows, one of them new", "ms",
           rebuildNewMs, "fetch.once");
    Record("rebuild.rows", "  of which: the rows (visibility, title, owner, program)", "ms",
           rebuildParts["rebuild-rows"]);
    Record("rebuild.icons", "  of which: the icons (the new window's looked up)", "ms",
           rebuildParts["rebuild-icons"]);
    Record("rebuild.list", "  of which: the list box's rows inserted and deleted", "ms",
           rebuildParts["rebuild-list"]);
    Record("rebuild.paint", "  of which: the paint (each drawn row's window asked)", "ms",
           rebuildParts["rebuild-paint"]);
    Record("rebuild.answers", "Rebuild until the drawn rows' windows have answered", "ms",
           rebuildAnswersMs, "fetch.once");
    Context("wine: the reference fetched " + std::to_string(fetchedWindows) +
            " titled visible windows; the hide and restore figures alternate with the "
            "reference's in " + std::to_string(std::min(repetitions, 3)) + " blocks");
  }

  if (want("keys")) {
    // 2,000 matching windows: keys typed right after the hot key and on during the hide and
    // the restore, against the same keys typed after Shift + F12 with no Velmora running,
    // in turns (none, Velmora, none, ...), and every hook callback of those hides and
    // restores.
    Child process;
    if (!process.Start("\"" + folder + "velmora_bench_targets.exe\" 2000 0")) return 1;
    std::vector<HWND> crowd;
    if (!WaitFor([&] {
          crowd = WindowsOf(process.pi.dwProcessId, "Bench match");
          return crowd.size() == 2000;
        }, 120000))
      return 1;
    Settle(1000);
    WriteFileBytes(install + "\\hidelist.txt", "bench match");
    const int runs = std::min(repetitions, 5);
    std::vector<double> noneFirst, noneLongest, hideFirst, hideLongest, restoreFirst,
        restoreLongest, hideDone, restoreDone, longestCallback, longestDecision, longestNext,
        medianCallback, medianDecision, medianHealth;
    std::size_t callbacks = 0;
    for (int i = 0; i < runs; ++i) {
      {
        KeyArrivals timer;
        Settle(300);
        const TypedAfter none = TypeAfterHotKey(timer, nullptr, true, nullptr,
                                                hideDone.empty() ? 1500 : hideDone.back());
        noneFirst.push_back(none.firstDelayMs);
        noneLongest.push_back(none.longestDelayMs);
      }
      Velmora app;
      if (!StartAndWait(app, 60000)) return 1;
      KeyArrivals timer;
      Settle(500);
      app.Sync();
      TakeTimings(timing);
      const TypedAfter hide = TypeAfterHotKey(timer, &crowd, true, &app, 0);
      const TypedAfter restore = TypeAfterHotKey(timer, &crowd, false, &app, 0);
      app.Sync();
      Settle(300);
      const auto steps = TakeTimings(timing);
      const std::vector<double> longest = LongestCallbacks(steps);
      longestCallback.insert(longestCallback.end(), longest.begin(), longest.end());
      const std::vector<double> decision = LongestStep(steps);
      longestDecision.insert(longestDecision.end(), decision.begin(), decision.end());
      const std::vector<double> next = LongestStep(steps, "hook-next");
      longestNext.insert(longestNext.end(), next.begin(), next.end());
      callbacks += CallbackCount(steps);
      for (auto [to, part] :
           {std::pair{&medianCallback, "hook-none"}, std::pair{&medianDecision, "hook-decide"},
            std::pair{&medianHealth, "hook-health"}}) {
        const std::vector<double> m = MedianStep(steps, part);
        to->insert(to->end(), m.begin(), m.end());
      }
      hideFirst.push_back(hide.firstDelayMs);
      hideLongest.push_back(hide.longestDelayMs);
      hideDone.push_back(hide.doneMs);
      restoreFirst.push_back(restore.firstDelayMs);
      restoreLongest.push_back(restore.longestDelayMs);
      restoreDone.push_back(restore.doneMs);
      app.Exit();
    }
    Record("keys.none.first", "Key typed right after Shift + F12, no Velmora running", "ms",
           noneFirst, nullptr, "no Velmora");
    Record("keys.hide.first", "Key typed right after the hide key, hide of 2,000 windows", "ms",
           hideFirst, "keys.none.first");
    Record("keys.restore.first", "Key typed right after the restore key, restore of 2,000", "ms",
           restoreFirst, "keys.none.first");
    Record("keys.none.longest", "Longest delay of keys typed every 10 ms, no Velmora running",
           "ms", noneLongest, nullptr, "no Velmora");
    Record("keys.hide.longest", "Longest delay of keys typed every 10 ms during that hide", "ms",
           hideLongest, "keys.none.longest");
    Record("keys.restore.longest", "Longest delay of keys typed every 10 ms during that restore",
           "ms", restoreLongest, "keys.none.longest");
    Record("hide.2000", "Hide 2,000 windows: hot key to all invisible", "ms", hideDone);
    Record("restore.2000", "Restore 2,000 windows: hot key to all visible", "ms", restoreDone);
    Record("hook.max.2000", "Longest hook callback over every key event of a hide and a restore",
           "us", longestCallback);
    Record("hook.decide.max.2000", "  the longest decision and post (the program's own part)",
           "us", longestDecision);
    Record("hook.next.max.2000", "  the longest call of the next hook (CallNextHookEx)", "us",
           longestNext);
    Record("hook.callback.median", "Hook callback of a key that is no hot key (median event)", "us",
           medianCallback);
    Record("hook.decide.median", "  of which: the program's own part (median event)", "us",
           medianDecision);
    Record("hook.health.median", "Hook-health check of a key event (raw input, median event)", "us",
           medianHealth, "hook.decide.median");
    Context("wine: " + std::to_string(callbacks) + " hook callbacks over the " +
            std::to_string(runs) + " hides and restores of 2,000 windows");
  }

  if (want("many")) {
    // 2,000 windows, 1,000 of them matching: the hide and the restore against the minimal
    // hider, in turns as in the latency part, and the window list's rebuild with the options
    // window shown (after a hide or restore, and with one new window) against fetching every
    // window's title and small icon once, measured right after each rebuild over the same
    // windows.
    Child process;
    if (!process.Start("\"" + folder + "velmora_bench_targets.exe\" 1000 1000")) return 1;
    std::vector<HWND> matching;
    if (!WaitFor(
            [&] {
              matching = WindowsOf(process.pi.dwProcessId, "Bench match");
              return matching.size() == 1000 &&
                     WindowsOf(process.pi.dwProcessId, "Bench ").size() == 2000;
            },
            120000))
      return 1;
    Settle(1000);
    const int runs = std::min(repetitions, 5);
    Alternated turns;
    if (!AlternateWithMinimalHider(folder, install, timing, matching, runs, 120000, 120000, false,
                                   turns))
      return 1;
    auto& [refHide, refRestore, hide, restore, refHideKeys, hideKeys, referenceTimings, steps] =
        turns;

    // The rebuilds, with the options window shown.
    Velmora app;
    if (!StartWithOptionsShown(app, install, timing, 120000)) return 1;
    std::vector<double> toggledMs, toggledFetchMs, newMs, newFetchMs;
    std::map<std::string, std::vector<double>> toggledParts, newParts;  // ms
    auto takeRebuild = [&](std::vector<double>& total,
                           std::map<std::string, std::vector<double>>& parts,
                           std::map<std::string, std::vector<double>> taken) {
      for (double us : taken["rebuild"]) total.push_back(us / 1000);
      for (const char* part : {"rebuild-rows", "rebuild-icons", "rebuild-list", "rebuild-paint"})
        for (double us : taken[part]) parts[part].push_back(us / 1000);
      for (double n : taken["rebuild-edits"]) parts["edits"].push_back(n);
    };
    for (int i = 0; i < 2 * runs; ++i) {
      const bool hiding = i % 2 == 0;
      PostMessageA(app.Control(velmora::kHideButton), BM_CLICK, 0, 0);
      app.Sync();
      // The rows are rebuilt once the windows have taken the toggle; the reference runs after
      // that over the same windows.
      WaitFor([&] { return AllVisible(matching, !hiding); }, 120000);
      std::map<std::string, std::vector<double>> taken;
      WaitFor(
          [&] {
            Append(taken, TakeTimings(timing));
            return !taken["rebuild"].empty();
          },
          30000);
      app.Sync();
      Append(taken, TakeTimings(timing));
      takeRebuild(toggledMs, toggledParts, taken);
      toggledFetchMs.push_back(FetchTitlesAndIconsOnceMs());
    }
    if (app.Text(app.Control(velmora::kHideButton)) == "UnHide")
      app.ClickAndWait(velmora::kHideButton);
    WaitFor([&] { return AllVisible(matching, true); }, 120000);
    Settle(300);
    app.Sync();
    int fetched = 0;
    for (auto& steps : RebuildsWithANewWindow(app, timing, runs, 120000, newFetchMs, &fetched))
      takeRebuild(newMs, newParts, std::move(steps));
    app.Exit();

    Record("many.hide.minimal", "Hide 1,000 of 2,000 windows, minimal reference hider", "ms",
           refHide, nullptr, "minimal hider");
    Record("many.hide", "Hide 1,000 of 2,000 windows: hot key to all invisible", "ms", hide,
           "many.hide.minimal");
    Record("many.restore.minimal", "Restore 1,000 of 2,000 windows, minimal reference hider",
           "ms", refRestore, nullptr, "minimal hider");
    Record("many.restore", "Restore 1,000 of 2,000 windows: hot key to all visible", "ms",
           restore, "many.restore.minimal");
    Record("many.work.hide", "  the hide's work, on the user-interface thread", "us",
           steps["toggle-hide"]);
    Record("many.step.record", "    of which: the hidden-window record", "us", steps["record"]);
    Record("many.step.hides", "    of which: the 1,000 hide requests", "us", steps["hides"]);
    Record("many.work.restore", "  the restore's work, on the user-interface thread", "us",
           steps["toggle-restore"]);
    Record("many.fetch.toggled", "Fetch every title and small icon once, 2,000 windows, after a toggle",
           "ms", toggledFetchMs, nullptr, "fetch once");
    Record("many.rebuild.toggled", "Window-list rebuild after a hide or restore, 2,000 windows",
           "ms", toggledMs, "many.fetch.toggled");
    for (const auto& [part, name] :
         {std::pair{"rebuild-rows", "  of which: the rows"},
          std::pair{"rebuild-icons", "  of which: the icons"},
          std::pair{"rebuild-list", "  of which: the list box's edits"},
          std::pair{"rebuild-paint", "  of which: the paint"}})
      Record(("many.toggled." + std::string(part)).c_str(), name, "ms", toggledParts[part]);
    Record("many.toggled.edits", "    the list box's edits (rows deleted and inserted)", "edits",
           toggledParts["edits"]);
    Record("many.fetch.new", "Fetch every title and small icon once, 2,001 windows", "ms",
           newFetchMs, nullptr, "fetch once");
    Record("many.rebuild.new", "Window-list rebuild, 2,001 windows, one of them new", "ms", newMs,
           "many.fetch.new");
    for (const auto& [part, name] :
         {std::pair{"rebuild-rows", "  of which: the rows"},
          std::pair{"rebuild-icons", "  of which: the icons"},
          std::pair{"rebuild-list", "  of which: the list box's edits"},
          std::pair{"rebuild-paint", "  of which: the paint"}})
      Record(("many.new." + std::string(part)).c_str(), name, "ms", newParts[part]);
    Record("many.new.edits", "    the list box's edits (rows deleted and inserted)", "edits",
           newParts["edits"]);
    Context("wine: 2,000 windows (1,000 matching); the reference fetched " +
            std::to_string(fetched) + " titled visible windows; hide and restore alternate "
            "with the minimal hider's in " + std::to_string(std::min(runs, 3)) + " blocks");
  }

  if (want("held")) {
    // 800 matching windows and the hide key held for 1.5 s at 30 key-downs a second: the time
    // from the release until the windows stop changing, against one hide of them.
    Child process;
    if (!process.Start("\"" + folder + "velmora_bench_targets.exe\" 800 0")) return 1;
    std::vector<HWND> crowd;
    if (!WaitFor(
            [&] {
              crowd = WindowsOf(process.pi.dwProcessId, "Bench match");
              return crowd.size() == 800;
            },
            120000))
      return 1;
    Settle(1000);
    WriteFileBytes(install + "\\hidelist.txt", "bench match");
    Velmora app;
    if (!StartAndWait(app, 60000)) return 1;
    FocusWindow focus;
    Settle(500);
    const int runs = std::min(repetitions, 5);
    std::vector<double> oneHide, settle, toggles, medianCallback, medianDecision, medianHealth;
    TakeTimings(timing);
    for (int i = 0; i < runs; ++i) {
      oneHide.push_back(TimedToggle(crowd, true, &app, 30000));
      TimedToggle(crowd, false, &app, 30000);
      int held = 0;
      // Quiet for longer than a toggle takes: a toggle under way changes the last window only
      // at its end.
      const double quietMs = std::max(3000.0, 1.5 * oneHide.back());
      settle.push_back(HeldKeySettleMs(crowd, app, 1500, quietMs, &held));
      toggles.push_back(held);
      // Back to all shown for the next run.
      if (!AllVisible(crowd, true)) TimedToggle(crowd, false, &app, 30000);
      // Every key event of the run: the callback, its own part, and the raw input's check.
      app.Sync();
      Settle(300);
      const auto steps = TakeTimings(timing);
      for (auto [to, part] : {std::pair{&medianCallback, "hook-none"},
                              std::pair{&medianDecision, "hook-decide"},
                              std::pair{&medianHealth, "hook-health"}}) {
        const std::vector<double> m = MedianStep(steps, part);
        to->insert(to->end(), m.begin(), m.end());
      }
    }
    app.Exit();
    Record("held.hide", "Hide 800 windows: hot key to all invisible", "ms", oneHide, nullptr,
           "one hide");
    Record("held.settle", "Hide key held 1.5 s (30 key-downs/s): release until windows settle",
           "ms", settle, "held.hide");
    Record("held.toggles", "  toggles while the key was held", "toggles", toggles);
    Record("held.callback", "Hook callback of a key event while held (median event)", "us",
           medianCallback);
    Record("held.decide", "  of which: the program's own part (median event)", "us",
           medianDecision);
    Record("held.health", "Hook-health check of a key event (raw input, median event)", "us",
           medianHealth, "held.decide");
  }

  if (want("growth")) {
    // 1,000 toggles (or as many as asked) through the Hide button, each followed by its
    // rebuild of the list, with a few windows on the desktop (the 200 would make it a matter
    // of minutes), then idle.
    Targets few({"Bench match a", "Bench match b", "Bench other c"});
    WriteFileBytes(install + "\\hidelist.txt", "bench match");
    Velmora app;
    if (!StartAndWait(app, 30000)) return 1;
    Settle(500);
    app.Sync();
    const Usage atStart = UsageOf(app.Process(), app.Pid());
    PostMessageA(app.Options(), WM_COMMAND, velmora::kOptionsMenuItem, 0);
    WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; });
    app.Sync();
    Settle(300);
    // A few toggles first: the first rebuilds make the objects that live on (the list's
    // icons, its paint buffer), which are no leak.
    for (int i = 0; i < 10; ++i) {
      PostMessageA(app.Control(velmora::kHideButton), BM_CLICK, 0, 0);
      app.Sync();
    }
    Settle(300);
    app.Sync();
    const Usage beforeToggles = UsageOf(app.Process(), app.Pid());
    const std::vector<double> imagesBefore = TakeTimings(timing)["image-count"];
    for (int i = 0; i < toggleCount; ++i) {
      PostMessageA(app.Control(velmora::kHideButton), BM_CLICK, 0, 0);
      app.Sync();
      app.Sync();  // and its rebuild
    }
    auto toggleSteps = TakeTimings(timing);
    const std::size_t rebuildsDone = toggleSteps["rebuild"].size();
    const std::vector<double>& imagesAfter = toggleSteps["image-count"];
    Settle(500);
    app.Sync();
    const Usage afterToggles = UsageOf(app.Process(), app.Pid());
    Context("wine: " + std::to_string(rebuildsDone) + " rebuilds of the list during the " +
            std::to_string(toggleCount) + " toggles");
    Sleep(static_cast<DWORD>(idleSeconds) * 1000);
    const Usage afterIdle = UsageOf(app.Process(), app.Pid());
    app.Exit();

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
    Record("objects.gdi.start", "GDI objects after the first 10 toggles", "objects",
           {double(beforeToggles.objects.gdi)});
    Record("objects.gdi.toggles", "GDI objects after 1,000 more toggles and rebuilds", "objects",
           {double(afterToggles.objects.gdi)});
    Record("objects.kernel.start", "Kernel handles after the first 10 toggles", "handles",
           {double(beforeToggles.objects.kernel)});
    Record("objects.kernel.toggles", "Kernel handles after 1,000 more toggles and rebuilds",
           "handles", {double(afterToggles.objects.kernel)});
    if (!imagesBefore.empty() && !imagesAfter.empty()) {
      Record("images.start", "Images in the window list after the first 10 toggles", "images",
             {imagesBefore.back()});
      Record("images.toggles", "Images in the window list after 1,000 more toggles", "images",
             {imagesAfter.back()});
    }
    if (beforeToggles.objects.user > 0) {
      Record("objects.user.start", "USER objects after the first 10 toggles", "objects",
             {double(beforeToggles.objects.user)});
      Record("objects.user.toggles", "USER objects after 1,000 more toggles and rebuilds",
             "objects", {double(afterToggles.objects.user)});
    } else {
      Context("wine: this system reports no USER object counts");
    }
  }

  // inforce: only the start-up with the 50 MB list until the hot key hides by it, and the
  // list's load, without the editor's fill.
  if (want("huge") || want("inforce")) {
    const bool all = want("huge");
    // A 50 MB hide list against an ordinary one: how long keys typed during the start-up take
    // to reach their window, and, with the 200 windows, how long a hide takes, list prepared.
    const std::string hugeList = MakeHugeHideList(50'000'000);
    // Without the editor's fill, the start-up alone is timed as often as asked, up to 9 times.
    const int hugeRuns = std::min(repetitions, all ? 3 : 9);
    std::vector<double> typedOrdinary, typedHuge, startOrdinary, startHuge, hugeHide, hugeHook,
        hugeRestore, hugePrivate, startHookHuge, startDecisionHuge, startNextHuge;
    for (int i = 0; all && i < hugeRuns; ++i) {
      for (const bool huge : {false, true}) {
        WriteFileBytes(install + "\\hidelist.txt", huge ? hugeList : std::string("bench match"));
        Velmora starting;
        TakeTimings(timing);
        const StartUpTyping typed = TypeDuringStartUp(starting);
        if (huge) {
          const auto steps = TakeTimings(timing);
          const std::vector<double> callbacks = LongestCallbacks(steps);
          startHookHuge.insert(startHookHuge.end(), callbacks.begin(), callbacks.end());
          const std::vector<double> decision = LongestStep(steps);
          startDecisionHuge.insert(startDecisionHuge.end(), decision.begin(), decision.end());
          const std::vector<double> next = LongestStep(steps, "hook-next");
          startNextHuge.insert(startNextHuge.end(), next.begin(), next.end());
        }
        if (typed.longestDelayMs >= 0) (huge ? typedHuge : typedOrdinary).push_back(typed.longestDelayMs);
        if (typed.startUpMs >= 0) (huge ? startHuge : startOrdinary).push_back(typed.startUpMs);
        if (huge && i == 0) hugePrivate.push_back(UsageOf(starting.Process(), starting.Pid()).privateKb);
        starting.Exit();
      }
    }
    std::vector<double> oneLineHide;
    if (all) {
      BenchTargets targets;
      if (!targets.Start(folder)) return 1;
      // The same hide with a one-line list, beside the 50 MB list's, on the same windows.
      {
        WriteFileBytes(install + "\\hidelist.txt", std::string("bench match"));
        Velmora oneLine;
        if (!StartAndWait(oneLine, 600000)) return 1;
        FocusWindow focus;
        Settle(500);
        for (int i = 0; i < hugeRuns; ++i) {
          oneLineHide.push_back(TimedToggle(targets.matching, true, &oneLine, 600000));
          TimedToggle(targets.matching, false, &oneLine, 600000);
        }
        oneLine.Exit();
      }
      WriteFileBytes(install + "\\hidelist.txt", hugeList);
      Velmora huge;
      if (!StartAndWait(huge, 600000)) return 1;
      FocusWindow hugeFocus;
      Settle(500);
      TakeTimings(timing);
      for (int i = 0; i < hugeRuns; ++i) {
        hugeHide.push_back(TimedToggle(targets.matching, true, &huge, 600000));
        hugeRestore.push_back(TimedToggle(targets.matching, false, &huge, 600000));
      }
      huge.Sync();
      hugeHook = TakeTimings(timing)["toggle-hide"];
      huge.Exit();
    }
    // The start-up with the 50 MB list until a hot key hides by it, against reading and
    // decoding the file alone, in the same run; the steps of the list's load; and the
    // editor's fill, which waits for the options window.
    std::vector<double> readDecode, startToHidden, startToHiddenOneLine, loadRead, loadDecode,
        loadPrepare, editorFill, privateInForce, privateFilled, mainAt, startUpAt, hookInPlaceAt,
        inForceAt, hidesIssuedAt;
    {
      const std::string listPath = install + "\\hidelist.txt";
      const std::string otherPath = install + "\\oneline.txt", swapPath = install + "\\swap.txt";
      WriteFileBytes(listPath, hugeList);
      WriteFileBytes(otherPath, std::string("bench match"));
      BenchTargets targets;
      if (!targets.Start(folder)) return 1;
      // From the program's start until the hot key has hidden by its list: Shift and F12
      // are pressed the moment the program's hook is in place, in one stream, so that the
      // figure is the program's own, however long the list takes to load meanwhile. Nothing
      // here asks the program's windows, whose thread is busy loading. (Under Wine, a Shift
      // injected before the start was not seen down by the hook installed after it.) The
      // time goes into hidden; the start's moment is returned.
      const auto startUntilHidden = [&](Velmora& app,
                                        std::map<std::string, std::vector<double>>& steps,
                                        std::vector<double>& hidden) {
        TakeTimings(timing);
        const double start = NowMs();
        if (!app.Start(SW_SHOWNORMAL, /*waitForTitle=*/false)) return -1.0;
        // Both waits look every millisecond, so that they add little of their own to the
        // figure, and cheaply: the timing file is read only when its size has changed.
        const auto poll = [](const auto& done, double timeoutMs) {
          const double until = NowMs() + timeoutMs;
          while (!done() && NowMs() < until) Sleep(1);
        };
        const auto sizeOf = [&] {
          WIN32_FILE_ATTRIBUTE_DATA data{};
          return GetFileAttributesExA(timing.c_str(), GetFileExInfoStandard, &data)
                     ? data.nFileSizeLow
                     : 0;
        };
        DWORD timingSize = 0;
        poll(
            [&] {
              const DWORD size = sizeOf();
              if (size == timingSize) return false;
              timingSize = size;
              for (auto& [name, values] : TakeTimings(timing))
                steps[name].insert(steps[name].end(), values.begin(), values.end());
              timingSize = sizeOf();
              return !steps["hook-in-place-at"].empty();
            },
            600000);
        INPUT keys[2]{};
        keys[0].type = keys[1].type = INPUT_KEYBOARD;
        keys[0].ki.wVk = VK_SHIFT;
        keys[1].ki.wVk = VK_F12;
        SendInput(2, keys, sizeof keys[0]);
        const std::vector<HWND>& windows = targets.matching;
        poll([&] { return !IsWindowVisible(windows.back()) && AllVisible(windows, false); },
             120000);
        hidden.push_back(NowMs() - start);
        SendKey(VK_F12, true);
        SendKey(VK_SHIFT, true);
        WaitFor([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }, 2000);
        app.Sync();
        return start;
      };
      for (int i = 0; i < hugeRuns; ++i) {
        readDecode.push_back(ReadAndDecodeMs(listPath));
        FocusWindow focus;
        // The same start-up with a one-line list: what the start, the windows, the hook and
        // the hide take whatever the list.
        // The lists trade places by name: writing 50 MB here would leave the system writing
        // it out during the next start.
        {
          const auto swapLists = [&] {
            return MoveFileExA(listPath.c_str(), swapPath.c_str(), 0) &&
                   MoveFileExA(otherPath.c_str(), listPath.c_str(), 0) &&
                   MoveFileExA(swapPath.c_str(), otherPath.c_str(), 0);
          };
          if (!swapLists()) return 1;
          Velmora oneLine;
          std::map<std::string, std::vector<double>> steps;
          if (startUntilHidden(oneLine, steps, startToHiddenOneLine) < 0) return 1;
          TimedToggle(targets.matching, false, &oneLine, 600000);
          oneLine.Exit();
          if (!swapLists()) return 1;
        }
        Velmora app;
        std::map<std::string, std::vector<double>> steps;
        const double start = startUntilHidden(app, steps, startToHidden);
        if (start < 0) return 1;
        privateInForce.push_back(UsageOf(app.Process(), app.Pid()).privateKb);
        TimedToggle(targets.matching, false, &app, 600000);
        for (auto& [name, values] : TakeTimings(timing))
          steps[name].insert(steps[name].end(), values.begin(), values.end());
        // The program's own moments, from its start.
        const auto at = [&](const char* mark, std::vector<double>& into) {
          if (!steps[mark].empty()) into.push_back(steps[mark].front() / 1000 - start);
        };
        at("main-at", mainAt);
        at("startup-at", startUpAt);
        at("hook-in-place-at", hookInPlaceAt);
        at("hidelist-in-force-at", inForceAt);
        at("hides-issued-at", hidesIssuedAt);
        loadRead.push_back(Ms(steps["hidelist-read"]));
        loadDecode.push_back(Ms(steps["hidelist-decode"]));
        loadPrepare.push_back(Ms(steps["hidelist-prepare"]));
        if (all && i == 0) {
          // The options window shown: its editor is filled then.
          SendKeyCombo({VK_SHIFT}, VK_F11, &app);
          double fillStart = -1, fillEnd = -1;
          WaitFor(
              [&] {
                for (auto& [name, values] : TakeTimings(timing)) {
                  if (name == "hidelist-fill-start-at" && !values.empty())
                    fillStart = values.back();
                  if (name == "hidelist-fill-end-at" && !values.empty()) fillEnd = values.back();
                }
                return fillEnd >= 0;
              },
              600000);
          if (fillStart >= 0 && fillEnd >= 0) editorFill.push_back((fillEnd - fillStart) / 1000);
          app.Sync();
          privateFilled.push_back(UsageOf(app.Process(), app.Pid()).privateKb);
        }
        app.Exit();
      }
    }
    Record("readdecode.huge", "Read and decode the 50 MB file alone (reference)", "ms", readDecode,
           nullptr, "read and decode");
    Record("inforce.huge", "Start-up with the 50 MB list until the hot key has hidden by it", "ms",
           startToHidden, "readdecode.huge");
    Record("inforce.oneline.huge",
           "  the same start-up with a one-line list (the start, windows, hook and hide alone)",
           "ms", startToHiddenOneLine);
    Record("inforce.main.huge", "  the program's first line, after the start", "ms", mainAt);
    Record("inforce.startup.huge", "  its start-up's first step, after the start", "ms", startUpAt);
    Record("inforce.hook.huge", "  the hook in place, after the start", "ms", hookInPlaceAt);
    Record("inforce.list.huge", "  the list in force, after the start", "ms", inForceAt);
    Record("inforce.issued.huge", "  the hides issued, after the start", "ms", hidesIssuedAt);
    Record("load.read.huge", "  of which: reading the file (in the program)", "ms", loadRead);
    Record("load.decode.huge", "  of which: decoding and line ends", "ms", loadDecode);
    Record("load.prepare.huge", "  of which: preparing the list for matching", "ms", loadPrepare);
    Record("editor.fill.huge", "Filling the editor, once the options window is shown",
           "ms", editorFill);
    Record("memory.private.inforce.huge",
           "Private memory with the 50 MB list in force (editor not filled)", "KiB",
           privateInForce);
    Record("memory.private.filled.huge", "Private memory once the editor holds the 50 MB list",
           "KiB", privateFilled);
    Record("typing.ordinary", "Longest delay of a key typed during start-up, ordinary list", "ms",
           typedOrdinary, nullptr, "ordinary list");
    Record("typing.huge", "Longest delay of a key typed during start-up, 50 MB list", "ms",
           typedHuge, "typing.ordinary");
    Record("startup.ordinary", "Start-up until its end (hook in place, list loaded), ordinary list",
           "ms", startOrdinary, nullptr, "ordinary list");
    Record("startup.huge", "Start-up until its end (hook in place, list loaded), 50 MB list", "ms",
           startHuge, "startup.ordinary");
    Record("memory.private.huge", "Private memory after start-up with the 50 MB list", "KiB",
           hugePrivate);
    Record("hook.max.startup.huge",
           "Longest hook callback while keys are typed during a start-up with the 50 MB list", "us",
           startHookHuge);
    Record("hook.decide.max.startup.huge",
           "  the longest decision and post (the program's own part)", "us", startDecisionHuge);
    Record("hook.next.max.startup.huge", "  the longest call of the next hook (CallNextHookEx)",
           "us", startNextHuge);
    for (double& us : hugeHook) us /= 1000;
    Record("hide.oneline.huge", "Hide 100 of 200 windows with a one-line list (reference)", "ms",
           oneLineHide, nullptr, "one-line list");
    Record("hide.huge", "Hide 100 of 200 windows with the 50 MB list: hot key to all invisible",
           "ms", hugeHide, "hide.oneline.huge");
    Record("work.hide.huge", "  of which the hide's work (matching, no parsing)", "ms", hugeHook);
    Record("restore.huge", "Restore them with the 50 MB list", "ms", hugeRestore);
    Context("wine: the 50 MB list has " +
            std::to_string(std::count(hugeList.begin(), hugeList.end(), '\n')) +
            " lines; its figures are the median of " + std::to_string(hugeRuns) + " runs");
  }
  DeleteSettings();
  return 0;
}
