// The command line of the real velmora.exe: each switch with Velmora running and with none
// running, what a script sees (exit code, output), requests from other programs, and hiding
// by program.
#include <gtest/gtest.h>

#include "tests/e2e/fixtures.h"
#include "platform/contract.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

bool AllVisible(const std::vector<HWND>& windows, bool visible) {
  for (HWND w : windows)
    if ((IsWindowVisible(w) != FALSE) != visible) return false;
  return !windows.empty();
}

// The options window of any running Velmora, as the single-instance rule finds it.
HWND RunningOptions() { return FindWindowA("TForm1", kProgramTitleText); }

class CommandLine : public LaterStartTest {
 protected:
  void SetUp() override {
    LaterStartTest::SetUp();
    WriteFileBytes(ListPath(), "mail");
  }
  void TearDown() override {
    // A Velmora the test started through a switch ends as a script would end it.
    if (RunningOptions()) {
      RunResult r;
      RunVelmora("/exit", r);
    }
    LaterStartTest::TearDown();
  }
  int Run(const std::string& arguments, std::string* output = nullptr) {
    RunResult r;
    EXPECT_TRUE(RunVelmora(arguments, r)) << arguments << " did not end: " << r.output;
    if (output) *output = r.output;
    return static_cast<int>(r.exitCode);
  }
};

TEST_F(CommandLine, EachSwitchDrivesTheRunningVelmoraAndWaitsForIt) {
  Targets targets({"Inbox - Mail", "Draft mail", "Notes"});
  const std::vector<HWND> mail = {targets[0], targets[1]};
  Velmora app;
  ASSERT_TRUE(app.Start());

  EXPECT_EQ(Run("/status"), 0);
  // The hide has been issued by the time the process ends.
  EXPECT_EQ(Run("/HIDE"), 0);
  EXPECT_TRUE(WaitFor([&] { return AllVisible(mail, false); }));
  EXPECT_TRUE(IsWindowVisible(targets[2]));
  EXPECT_EQ(Run("-status"), 1);
  EXPECT_EQ(Run("--hide"), 0);  // already hidden: still one hide, not a toggle
  Settle(300);
  EXPECT_TRUE(AllVisible(mail, false));
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "UnHide");

  // /show restores exactly the windows of that hide.
  ShowWindow(targets[2], SW_HIDE);
  EXPECT_EQ(Run("/show"), 0);
  EXPECT_TRUE(WaitFor([&] { return AllVisible(mail, true); }));
  EXPECT_FALSE(IsWindowVisible(targets[2]));
  ShowWindow(targets[2], SW_SHOWNA);
  EXPECT_EQ(Run("/status"), 0);
  EXPECT_EQ(Run("/show"), 0);  // nothing hidden: nothing changes
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "Hide");

  EXPECT_EQ(Run("/Toggle"), 0);
  EXPECT_TRUE(WaitFor([&] { return AllVisible(mail, false); }));
  EXPECT_EQ(Run("/toggle"), 0);
  EXPECT_TRUE(WaitFor([&] { return AllVisible(mail, true); }));

  EXPECT_EQ(Run("/options"), 0);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; }));

  // /exit ends it as Exit in the tray menu does, showing the hidden windows again.
  EXPECT_EQ(Run("/hide"), 0);
  EXPECT_TRUE(WaitFor([&] { return AllVisible(mail, false); }));
  EXPECT_EQ(Run("/exit"), 0);
  DWORD code = 99;
  ASSERT_TRUE(app.WaitForExit(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(WaitFor([&] { return AllVisible(mail, true); }));
  EXPECT_EQ(Run("/status"), 3);
}

TEST_F(CommandLine, WithNoneRunningSomeSwitchesStartVelmoraAndTheRestDoNothing) {
  Targets targets({"Inbox - Mail"});
  EXPECT_EQ(Run("/status"), 3);
  EXPECT_EQ(Run("/show"), 0);
  EXPECT_EQ(Run("/exit"), 0);
  EXPECT_EQ(RunningOptions(), nullptr) << "none of these starts Velmora";

  // /hide starts Velmora, which then hides; it stays running.
  Velmora hider;
  ASSERT_TRUE(hider.Start(SW_SHOWNORMAL, true, "/hide"));
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  EXPECT_EQ(Run("/status"), 1);
  EXPECT_EQ(Run("/exit"), 0);
  EXPECT_TRUE(hider.WaitForExit(nullptr));
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));

  Velmora toggler;
  ASSERT_TRUE(toggler.Start(SW_SHOWNORMAL, true, "-toggle"));
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  EXPECT_EQ(Run("/exit"), 0);
  EXPECT_TRUE(toggler.WaitForExit(nullptr));

  Velmora options;
  ASSERT_TRUE(options.Start(SW_SHOWNORMAL, true, "--OPTIONS"));
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(options.Options()) != FALSE; }));
  EXPECT_TRUE(IsWindowVisible(targets[0]));
  EXPECT_EQ(Run("/exit"), 0);
  DWORD code = 99;
  EXPECT_TRUE(options.WaitForExit(&code));
  EXPECT_EQ(code, 0u);
}

TEST_F(CommandLine, UsageAndUnknownSwitchesGoToTheConsoleWithoutAWindow) {
  std::string output;
  EXPECT_EQ(Run("/?", &output), 0);
  EXPECT_NE(output.find("Usage: velmora"), std::string::npos) << output;
  EXPECT_NE(output.find("/status"), std::string::npos) << output;

  const struct {
    const char* arguments;
    const char* line;
  } wrong[] = {
      {"/nonsense", "velmora: unknown switch \"/nonsense\"\r\n"},
      {"toggle", "velmora: unknown switch \"toggle\"\r\n"},
      {"/hide /show", "velmora: one switch at a time, not also \"/show\"\r\n"},
  };
  for (const auto& w : wrong) {
    EXPECT_EQ(Run(w.arguments, &output), 2) << w.arguments;
    EXPECT_EQ(output.rfind(w.line, 0), 0u) << output;
    EXPECT_NE(output.find("Usage: velmora"), std::string::npos) << output;
  }
  EXPECT_EQ(RunningOptions(), nullptr);
}

// Started without a console (from the desktop, a shortcut), /? shows the usage in a box.
TEST_F(CommandLine, UsageWithoutAConsoleIsShownInABox) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string command = "\"" + VelmoraPath() + "\" /?";
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                             nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  HWND box = nullptr;
  const bool shown = WaitFor([&] {
    box = nullptr;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      char cls[16] = {};
      GetClassNameA(w, cls, sizeof cls);
      if (pid == pi.dwProcessId && std::string(cls) == "#32770" && IsWindowVisible(w)) box = w;
    }
    return box != nullptr;
  });
  if (shown) {
    wchar_t text[2048] = {};
    SendMessageTimeoutW(GetDlgItem(box, 0xFFFF), WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text),
                        SMTO_NORMAL, 5000, nullptr);
    EXPECT_EQ(std::wstring(text).rfind(L"Usage: velmora", 0), 0u);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  EXPECT_TRUE(shown);
  DWORD code = 99;
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  GetExitCodeProcess(pi.hProcess, &code);
  if (code == STILL_ACTIVE) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
}

// velmora.com, the console companion that shells wait for: the same switches, the same exit
// codes and the same texts as velmora.exe, from a console of its own or with its output on a
// pipe; where Velmora must start, it starts velmora.exe with the switch.
TEST_F(CommandLine, TheConsoleCompanionDrivesVelmoraAsVelmoraExeDoes) {
  Targets targets({"Inbox - Mail", "Notes"});
  auto companion = [](const std::string& arguments, std::string* output = nullptr) {
    RunResult r;
    // A console of its own, as in a shell window, unless the test reads the output.
    EXPECT_TRUE(RunProgram(CompanionPath(), arguments, r, 40000, output == nullptr))
        << arguments << " did not end";
    if (output) *output = r.output;
    return static_cast<int>(r.exitCode);
  };

  EXPECT_EQ(companion("/status"), 3);
  EXPECT_EQ(companion("/show"), 0);
  EXPECT_EQ(companion("/exit"), 0);
  EXPECT_EQ(RunningOptions(), nullptr) << "none of these starts Velmora";

  {
    Velmora app;
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(companion("/status"), 0);
    EXPECT_EQ(companion("/hide"), 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
    EXPECT_TRUE(IsWindowVisible(targets[1]));
    EXPECT_EQ(companion("-STATUS"), 1);
    EXPECT_EQ(companion("/toggle"), 0);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
    EXPECT_EQ(companion("/exit"), 0);
    DWORD code = 99;
    EXPECT_TRUE(app.WaitForExit(&code));
    EXPECT_EQ(code, 0u);
  }

  // With none running, /hide starts velmora.exe, which hides and stays.
  EXPECT_EQ(companion("/hide"), 0);
  EXPECT_TRUE(WaitFor([&] { return RunningOptions() != nullptr && !IsWindowVisible(targets[0]); }));
  EXPECT_EQ(companion("/status"), 1);
  EXPECT_EQ(companion("/exit"), 0);
  EXPECT_TRUE(WaitFor([&] { return RunningOptions() == nullptr; }));

  std::string output, exeOutput;
  EXPECT_EQ(companion("/?", &output), 0);
  EXPECT_EQ(output.rfind("Usage: velmora", 0), 0u) << output;
  EXPECT_EQ(Run("/?", &exeOutput), 0);
  EXPECT_EQ(output, exeOutput);
  EXPECT_EQ(companion("/hide /show", &output), 2);
  EXPECT_EQ(output.rfind("velmora: one switch at a time, not also \"/show\"\r\n", 0), 0u) << output;
  EXPECT_EQ(RunningOptions(), nullptr);

  // Alone in a folder it cannot start Velmora: it says so, and Velmora is still not running.
  const std::string alone = MakeTempFolder() + "\\velmora.com";
  ASSERT_TRUE(CopyFileA(CompanionPath().c_str(), alone.c_str(), FALSE));
  RunResult r;
  ASSERT_TRUE(RunProgram(alone, "/toggle", r));
  EXPECT_EQ(r.exitCode, 3u);
  EXPECT_EQ(r.output.rfind("velmora: cannot start ", 0), 0u) << r.output;
  EXPECT_EQ(RunningOptions(), nullptr);
}

// Only a request of the program's own making is taken; anything else another program sends
// changes nothing and shows nothing.
TEST_F(CommandLine, AMalformedRequestChangesNothing) {
  Targets targets({"Inbox - Mail"});
  Velmora app;
  ASSERT_TRUE(app.Start());
  struct Request {
    std::uint32_t magic, command;
  };
  const Request hide{0x31444D43, 2}, badMagic{0x12345678, 2}, unknown{0x31444D43, 42},
      help{0x31444D43, 7};
  const char garbage[] = "hide hide hide hide";
  const struct {
    const char* name;
    ULONG_PTR tag;
    const void* data;
    DWORD size;
  } requests[] = {
      {"another tag", 0x1234, &hide, sizeof hide},
      {"no data", 0x564C4D52, nullptr, 0},
      {"one byte short", 0x564C4D52, &hide, sizeof hide - 1},
      {"too long", 0x564C4D52, garbage, sizeof garbage},
      {"wrong magic", 0x564C4D52, &badMagic, sizeof badMagic},
      {"an unknown command", 0x564C4D52, &unknown, sizeof unknown},
      {"help, which a running program has no use for", 0x564C4D52, &help, sizeof help},
  };
  for (const auto& r : requests) {
    COPYDATASTRUCT data{r.tag, r.size, const_cast<void*>(r.data)};
    DWORD_PTR answer = 99;
    EXPECT_TRUE(SendMessageTimeoutA(app.Options(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                    SMTO_NORMAL, 5000, &answer))
        << r.name;
    EXPECT_EQ(answer, 0u) << r.name;
  }
  Settle(300);
  EXPECT_TRUE(IsWindowVisible(targets[0]));
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "Hide");
  EXPECT_EQ(app.ErrorBox(), nullptr);
  EXPECT_EQ(WaitForSingleObject(app.Process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The well-formed one is taken.
  COPYDATASTRUCT data{0x564C4D52, sizeof hide, const_cast<Request*>(&hide)};
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(app.Options(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                      5000, &answer);
  EXPECT_EQ(answer, 1u);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
}

// "exe:" lines hide every window of the named program, whatever their titles, and only those.
TEST_F(CommandLine, ProgramLinesHideExactlyThatProgramsWindows) {
  TargetProcess alpha("alpha-app.exe", {"Quarterly report", "Inbox"});
  TargetProcess beta("beta-app.exe", {"Quarterly report", "Mail"});
  ASSERT_EQ(alpha.Windows().size(), 2u);
  ASSERT_EQ(beta.Windows().size(), 2u);
  WriteFileBytes(ListPath(), "EXE: Alpha-App.exe \r\n");
  Velmora app;
  ASSERT_TRUE(app.Start());
  EXPECT_EQ(Run("/hide"), 0);
  EXPECT_TRUE(WaitFor([&] { return AllVisible(alpha.Windows(), false); }));
  Settle(300);
  EXPECT_TRUE(AllVisible(beta.Windows(), true));
  EXPECT_EQ(Run("/show"), 0);
  EXPECT_TRUE(WaitFor([&] { return AllVisible(alpha.Windows(), true); }));
}

}  // namespace
