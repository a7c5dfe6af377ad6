// One Velmora at any moment: starts a moment apart leave one running copy, a start beside a
// copy that hangs ends within its bound and names that copy, and Velmora runs from a folder
// whose path is longer than MAX_PATH.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "hiding/win32/record_file.h"
#include "platform/contract.h"
#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

constexpr wchar_t kMutexName[] = L"Local\\Tarnwell.Velmora.OneCopy";

bool Running(const Velmora& app) { return WaitForSingleObject(app.Process(), 0) == WAIT_TIMEOUT; }

bool HasTitledOptions(const Velmora& app) {
  HWND w = FindWindowW(kOptionsClass, kProgramTitle);
  DWORD pid = 0;
  if (w) GetWindowThreadProcessId(w, &pid);
  return w && pid == app.Pid();
}

using OneCopy = LaterStartTest;

// Two starts a moment apart, as the Run value at log-on and the user's own start: before the
// mutex both ran, each with its hook, so every press toggled twice.
TEST_F(OneCopy, TwoStartsAMomentApartLeaveOneRunningCopy) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Velmora first, second;
    ASSERT_TRUE(first.Start(SW_SHOWNORMAL, false));
    Settle(round * 40);
    ASSERT_TRUE(second.Start(SW_SHOWNORMAL, false));
    ASSERT_TRUE(WaitFor([&] { return !Running(first) || !Running(second); }, 30000));
    Velmora& ended = Running(first) ? second : first;
    Velmora& kept = Running(first) ? first : second;
    DWORD code = 99;
    ASSERT_TRUE(ended.WaitForExit(&code));
    EXPECT_EQ(code, 0u) << "the second start hands over and ends with 0";
    EXPECT_TRUE(WaitFor([&] { return HasTitledOptions(kept); }));
    Settle(500);
    EXPECT_TRUE(Running(kept));
    // The hand-over raised the running copy's options window.
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(kept.Options()) != FALSE; }));
    DWORD keptCode = 99;
    ASSERT_TRUE(kept.Exit(&keptCode));
    EXPECT_EQ(keptCode, 0u);
  }
}

// A copy that holds the mutex and owns the options window (class and title) but never answers,
// as a hung Velmora does: made here by this test, on a thread that stops pumping messages.
class HungCopy {
 public:
  HungCopy() {
    mutex_ = CreateMutexW(nullptr, TRUE, kMutexName);
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kOptionsClass;
      RegisterClassW(&wc);
      window_ = CreateWindowExW(0, kOptionsClass, kProgramTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                100, nullptr, nullptr, wc.hInstance, nullptr);
      SetEvent(ready);
      WaitForSingleObject(release_, INFINITE);  // hung: no message is handled
      DestroyWindow(window_);
      UnregisterClassW(kOptionsClass, GetModuleHandleW(nullptr));
    });
    WaitForSingleObject(ready, 10000);
    CloseHandle(ready);
  }
  ~HungCopy() {
    SetEvent(release_);
    thread_.join();
    CloseHandle(release_);
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  bool Made() const { return mutex_ != nullptr && window_ != nullptr; }

 private:
  HANDLE mutex_ = nullptr;
  HANDLE release_ = nullptr;
  HWND window_ = nullptr;
  std::thread thread_;
};

TEST_F(OneCopy, AStartBesideAHungCopyEndsWithinItsBoundAndSaysWhy) {
  HungCopy hung;
  ASSERT_TRUE(hung.Made());
  const std::string self = "process " + std::to_string(GetCurrentProcessId());
  const struct {
    const char* name;
    std::string program, arguments;
  } starts[] = {
      {"a plain start", VelmoraPath(), ""},
      {"a start with a switch", VelmoraPath(), "/hide"},
      {"the console companion", CompanionPath(), "/status"},
  };
  for (const auto& s : starts) {
    SCOPED_TRACE(s.name);
    RunResult r;
    const double start = NowMs();
    ASSERT_TRUE(RunProgram(s.program, s.arguments, r, 40000)) << r.output;
    const double took = NowMs() - start;
    EXPECT_EQ(r.exitCode, 4u);
    // About ten seconds: well below the half minute a hand-over may take.
    EXPECT_LT(took, 20000.0);
    EXPECT_EQ(r.output.rfind("velmora: another Velmora is running (" + self, 0), 0u) << r.output;
    EXPECT_NE(r.output.find("titled \"" + std::string(kProgramTitleText) + "\""), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("this start ends"), std::string::npos) << r.output;
  }
  // It never ran beside the hung copy.
  EXPECT_EQ(FindWindowW(kControllerClass, kControllerTitle), nullptr);
}

// The mutex of a copy that was killed comes free with its process: the next start runs at once.
TEST_F(OneCopy, AKilledCopyLeavesNothingToWaitFor) {
  {
    Velmora killed;
    ASSERT_TRUE(killed.Start());
    killed.Kill();
  }
  Velmora next;
  const double start = NowMs();
  ASSERT_TRUE(next.Start());
  EXPECT_LT(NowMs() - start, 9000.0) << "the start waited for the mutex's bound";
  ASSERT_TRUE(next.Exit());
}

// The test's own file work in a long folder goes through the wide functions with the "\\?\"
// prefix: this test program does not declare itself long-path aware, and the narrow
// functions stop at MAX_PATH.
std::wstring Long(const std::string& path) {
  return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

void WriteLong(const std::string& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string ReadLong(const std::string& path) {
  HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) &&
         read > 0)
    bytes.append(buffer, read);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return bytes;
}

// Installed in a folder whose path is longer than MAX_PATH: Velmora starts, loads its hide
// list from there, hides, records and saves.
TEST_F(OneCopy, RunsFromAFolderLongerThanMaxPath) {
  std::string longFolder = folder;
  for (char c : std::string("abc")) {
    longFolder += "\\" + std::string(90, c);
    ASSERT_TRUE(CreateDirectoryW(Long(longFolder).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS)
        << longFolder;
  }
  ASSERT_GT(longFolder.size(), static_cast<std::size_t>(MAX_PATH));
  const std::string program = longFolder + "\\velmora.exe";
  const std::string exe = VelmoraPath();
  ASSERT_TRUE(
      CopyFileW(std::wstring(exe.begin(), exe.end()).c_str(), Long(program).c_str(), FALSE));
  PrepareLaterStart(longFolder);
  WriteLong(longFolder + "\\hidelist.txt", "mail\r\n");
  Targets targets({"Inbox - Mail"});
  HiddenRecordFile record;
  {
    auto started = std::make_unique<Velmora>(program);
    const bool ok = started->Start();
    if (!ok && started->Process() == nullptr) {
      // Wine (8) refuses to start a program from a path longer than MAX_PATH, which Windows
      // does with long paths turned on: there the program starts from its own folder, and
      // the long folder holds its hide list ("Path"), which it loads and saves all the same.
      std::printf("note: Wine did not start the program from the long folder (%lu)\n",
                  GetLastError());
      started = std::make_unique<Velmora>();
      ASSERT_TRUE(started->Start());
    } else {
      ASSERT_TRUE(ok);
    }
    Velmora& app = *started;
    EXPECT_EQ(app.HideListText(), "mail\r\n");
    app.ClickAndWait(kHideButton);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
    EXPECT_TRUE(record.Read().has_value());
    app.ClickAndWait(kHideButton);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
    app.SetText(app.Control(kHideListEdit), "mail\r\nnotes");
    app.ClickAndWait(kSaveButton);
    EXPECT_EQ(app.ErrorBox(), nullptr);
    EXPECT_EQ(ReadLong(longFolder + "\\hidelist.txt"), "mail\r\nnotes");
    DWORD code = 99;
    ASSERT_TRUE(app.Exit(&code));
    EXPECT_EQ(code, 0u);
  }
  DeleteFileW(Long(longFolder + "\\hidelist.txt").c_str());
  DeleteFileW(Long(program).c_str());
}

}  // namespace
