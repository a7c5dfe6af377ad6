// Settings in the real registry: first start, later starts, saving on OK and at exit, and
// a damaged value, on the real velmora.exe.
#include <gtest/gtest.h>

#include <functional>

#include "platform/contract.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

DWORD Dword(const char* key, const char* name, DWORD* type = nullptr) {
  DWORD t = 0;
  std::string bytes;
  if (!ReadValue(key, name, t, bytes) || bytes.size() != 4) return 0xDEADBEEF;
  if (type) *type = t;
  DWORD v = 0;
  memcpy(&v, bytes.data(), 4);
  return v;
}

std::string String(const char* key, const char* name, DWORD* type = nullptr) {
  DWORD t = 0;
  std::string bytes;
  if (!ReadValue(key, name, t, bytes)) return "<missing>";
  if (type) *type = t;
  return std::string(bytes.c_str());
}

// The Run value as the program writes it: its path in quotes.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

bool KeyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { folder = MakeTempFolder(); }
  void TearDown() override { DeleteSettings(); }
  std::string folder;
};

TEST_F(Settings, FirstStartShowsTheOptionsWindowAndTurnsAutorunOn) {
  DeleteSettings();
  Velmora app;
  ASSERT_TRUE(app.Start());
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; }));
  EXPECT_TRUE(IsWindowVisible(app.AppWindow()));  // the taskbar button
  EXPECT_EQ(String(kRunKey, "Velmora"), Quoted(VelmoraPath()));
  // Loading creates no key: the first save does.
  EXPECT_FALSE(KeyExists(kSettingsKey));
  EXPECT_EQ(SendMessageA(app.Control(kAutorunCheck), BM_GETCHECK, 0, 0), BST_CHECKED);

  // Ending saves all nine values, and the next start is not a first start any more.
  DWORD code = 99;
  ASSERT_TRUE(app.Exit(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(Dword(kSettingsKey, "HideKey"), static_cast<DWORD>(VK_F12));
  Velmora later;
  ASSERT_TRUE(later.Start());
  Settle(300);
  EXPECT_FALSE(IsWindowVisible(later.Options()));
  EXPECT_FALSE(IsWindowVisible(later.AppWindow()));
}

TEST_F(Settings, LaterStartTakesTheStoredHotKeysAndTheyWork) {
  PrepareLaterStart(folder);
  SetDword("HideKey", VK_F9);
  SetDword("HideKeyAlt", 0);
  SetDword("HideKeyShift", 0);
  SetDword("HideKeyCtrl", 1);
  // Three of the four Options values: the default stays.
  SetDword("OptionsKey", 'O');
  SetDword("OptionsKeyShift", 0);
  SetDword("OptionsKeyCtrl", 1);
  WriteFileBytes(folder + "\\hidelist.txt", "ledger");
  Targets targets({"Ledger 2026"});
  Velmora app;
  ASSERT_TRUE(app.Start());
  EXPECT_EQ(app.Text(app.Control(kHideKeyField)), "Ctrl + F9");
  EXPECT_EQ(app.Text(app.Control(kOptionsKeyField)), "Shift + F11");
  EXPECT_EQ(app.HideListText(), "ledger");  // the hide list found through "Path"

  FocusWindow focus;
  SendKeyCombo({VK_CONTROL}, VK_F9, &app);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  SendKeyCombo({VK_CONTROL}, VK_F9, &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));
}

TEST_F(Settings, OkSavesAllNineValuesWithTheirTypesAndHidesTheWindow) {
  PrepareLaterStart(folder);
  SetDword("HideKeyShift", 5);  // read as on, written back as 1
  SetDword("HideKey", VK_F12);
  SetDword("HideKeyAlt", 0);
  SetDword("HideKeyCtrl", 0);
  SetString(kRunKey, "Velmora", "C:\\other\\program.exe");
  Velmora app;
  ASSERT_TRUE(app.Start());
  EXPECT_EQ(SendMessageA(app.Control(kAutorunCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
  ShowWindow(app.Options(), SW_SHOWNA);
  app.ClickAndWait(kOkButton);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(app.Options()); }));

  const struct {
    const char* name;
    DWORD value;
  } expected[] = {{"HideKey", VK_F12},    {"HideKeyAlt", 0},    {"HideKeyShift", 1},
                  {"HideKeyCtrl", 0},     {"OptionsKey", VK_F11}, {"OptionsKeyAlt", 0},
                  {"OptionsKeyShift", 1}, {"OptionsKeyCtrl", 0}, {"HideIcon", 0}};
  for (const auto& e : expected) {
    DWORD type = 0;
    EXPECT_EQ(Dword(kSettingsKey, e.name, &type), e.value) << e.name;
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << e.name;
  }
  DWORD type = 0;
  EXPECT_EQ(String(kRunKey, "Velmora", &type), Quoted(VelmoraPath()));  // replaced
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(String(kSettingsKey, "Path"), folder);  // never written

  // Autorun cleared and OK again: the Run value goes.
  app.ClickAndWait(kAutorunCheck);
  app.ClickAndWait(kOkButton);
  EXPECT_EQ(String(kRunKey, "Velmora"), "<missing>");
}

TEST_F(Settings, HotKeyChangedAndWindowClosedWithItsCloseBoxIsSavedAtExit) {
  PrepareLaterStart(folder);
  Velmora app;
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(OpenOptionsAndClick(app, kOptionsKeyField));
  SendKeyCombo({VK_CONTROL, VK_SHIFT}, 'K', &app);
  ASSERT_TRUE(WaitFor([&] { return app.Text(app.Control(kOptionsKeyField)) == "Ctrl + Shift + K"; }));
  PostMessageA(app.Options(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(app.Options()); }));
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKey"), 0xDEADBEEFu);  // nothing saved yet

  ASSERT_TRUE(app.Exit());
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKey"), static_cast<DWORD>('K'));
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyCtrl"), 1u);
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyShift"), 1u);
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyAlt"), 0u);
}

// A wrong-typed value costs only its own setting: the message names it, its hot key takes its
// whole default (not the stored Ctrl beside the default key), and the other settings, the Run
// value among them, keep what is stored through the save at exit.
TEST_F(Settings, WrongTypedValueShowsTheMessageAndCostsNothingElse) {
  PrepareLaterStart(folder);
  SetString(kSettingsKey, "HideKey", "F12");
  SetDword("HideKeyAlt", 0);
  SetDword("HideKeyShift", 0);
  SetDword("HideKeyCtrl", 1);
  SetDword("OptionsKey", VK_F9);
  SetDword("OptionsKeyAlt", 0);
  SetDword("OptionsKeyShift", 0);
  SetDword("OptionsKeyCtrl", 1);
  SetString(kRunKey, "Velmora", Quoted(VelmoraPath()));
  Targets targets({"Tax return"});
  WriteFileBytes(folder + "\\hidelist.txt", "tax");
  Velmora app;
  ASSERT_TRUE(app.Start(SW_SHOWNORMAL, /*waitForTitle=*/false));
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = app.ErrorBox()) != nullptr; }));
  // No full stop: the quote sorts before it.
  EXPECT_EQ(app.ErrorBoxText(box), "Invalid data type for 'HideKey'");
  char caption[64] = {};
  GetWindowTextA(box, caption, sizeof caption);
  EXPECT_STREQ(caption, "velmora");  // the title derived from the program file
  app.Dismiss(box);

  // Start-up goes on: the title, the tray icon, the hook and the hide list are there, and the
  // sound values are in force.
  ASSERT_TRUE(WaitFor([&] {
    char title[64] = {};
    GetWindowTextA(app.Options(), title, sizeof title);
    return std::string(title) == velmora::kProgramTitleText;
  }));
  EXPECT_TRUE(WaitFor([&] { return app.Text(app.Control(kHideKeyField)) == "Shift + F12"; }));
  EXPECT_EQ(app.Text(app.Control(kOptionsKeyField)), "Ctrl + F9");
  EXPECT_EQ(SendMessageA(app.Control(kAutorunCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
  FocusWindow focus;
  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
  SendKeyCombo({VK_SHIFT}, VK_F12, &app);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) != FALSE; }));

  // The save at exit repairs the bad value and keeps the rest.
  ASSERT_TRUE(app.Exit());
  DWORD type = 0;
  EXPECT_EQ(Dword(kSettingsKey, "HideKey", &type), static_cast<DWORD>(VK_F12));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(Dword(kSettingsKey, "HideKeyShift"), 1u);
  EXPECT_EQ(Dword(kSettingsKey, "HideKeyCtrl"), 0u);
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKey"), static_cast<DWORD>(VK_F9));
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyCtrl"), 1u);
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyShift"), 0u);
  EXPECT_EQ(String(kRunKey, "Velmora"), Quoted(VelmoraPath()));
}

// A first start asked to be minimized starts in full too, with only its taskbar button,
// minimized; restoring the button opens the options window that a first start shows.
TEST_F(Settings, AMinimizedFirstStartShowsOnlyItsMinimizedButtonWhichOpensTheOptions) {
  DeleteSettings();
  Velmora app;
  ASSERT_TRUE(app.Start(SW_SHOWMINNOACTIVE));
  EXPECT_EQ(String(kRunKey, "Velmora"), Quoted(VelmoraPath()));  // autorun on, as at any first start
  EXPECT_TRUE(WaitFor([&] { return IsIconic(app.AppWindow()) != FALSE; }));
  EXPECT_TRUE(IsWindowVisible(app.AppWindow()));
  EXPECT_FALSE(IsWindowVisible(app.Options()));

  PostMessageA(app.AppWindow(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; }));
  EXPECT_FALSE(IsIconic(app.AppWindow()));
}

// Older copies wrote the Run value unquoted, and the system passes it to the program as it
// stands: from a folder with spaces the program takes its own path whole and starts, and the
// value it writes is quoted.
TEST_F(Settings, AnUnquotedRunLineFromAFolderWithSpacesStartsItAndTheValueIsWrittenQuoted) {
  DeleteSettings();  // a first start, which writes the Run value
  const std::string user = folder + "\\Jane Doe";
  const std::string programs = user + "\\My Programs";
  ASSERT_TRUE(CreateDirectoryA(user.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(programs.c_str(), nullptr));
  const std::string exe = programs + "\\velmora.exe";
  ASSERT_TRUE(CopyFileA(VelmoraPath().c_str(), exe.c_str(), FALSE));

  Velmora app(exe);
  ASSERT_TRUE(app.StartWithCommandLine(exe));
  DWORD type = 0;
  EXPECT_EQ(String(kRunKey, "Velmora", &type), Quoted(exe));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  // A switch behind the unquoted path is still taken as the switch.
  Velmora status(exe);
  ASSERT_TRUE(status.StartWithCommandLine(exe + " /status", false));
  DWORD code = 99;
  EXPECT_TRUE(status.WaitForExit(&code));
  EXPECT_EQ(code, 0u) << "running, nothing hidden";

  ASSERT_TRUE(app.Exit(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(String(kRunKey, "Velmora"), Quoted(exe));  // written so again at the end
}

// Started minimized (a shortcut set to "Run: Minimized", a launcher's SW_SHOWMINNOACTIVE), the
// program runs in full at once, and however it is ended, what is stored stays as it was.
TEST_F(Settings, AMinimizedStartRunsAtOnceAndItsEndKeepsEveryStoredValue) {
  const struct {
    const char* name;
    std::function<void(Velmora&)> end;
  } endings[] = {
      {"WM_CLOSE to the controller",
       [](Velmora& app) {
         PostMessageA(app.Controller(), WM_CLOSE, 0, 0);
         DWORD code = 99;
         EXPECT_TRUE(app.WaitForExit(&code));
         EXPECT_EQ(code, 0u);
       }},
      {"a log-off",
       // The settings are saved at the query; the program is not ended by the messages.
       [](Velmora& app) {
         DWORD_PTR answer = 0;
         EXPECT_TRUE(SendMessageTimeoutA(app.Controller(), WM_QUERYENDSESSION, 0,
                                         ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
         EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
         SendMessageTimeoutA(app.Controller(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                             SMTO_NORMAL, 10000, &answer);
       }},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    PrepareLaterStart(folder);
    SetDword("HideKey", 'H');
    SetDword("HideKeyAlt", 0);
    SetDword("HideKeyShift", 0);
    SetDword("HideKeyCtrl", 1);
    SetDword("HideIcon", 1);
    SetString(kRunKey, "Velmora", Quoted(VelmoraPath()));
    WriteFileBytes(folder + "\\hidelist.txt", "ledger");
    Targets targets({"Ledger 2026"});
    {
      Velmora app;
      ASSERT_TRUE(app.Start(SW_SHOWMINNOACTIVE));  // the title is set: the start-up ran
      EXPECT_FALSE(IsWindowVisible(app.Options()));

      // The hot key works, and a command line asking for the state gets its answer.
      {
        FocusWindow focus;
        SendKeyCombo({VK_CONTROL}, 'H', &app);
        EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[0]); }));
      }
      RunResult status;
      ASSERT_TRUE(RunVelmora("/status", status));
      EXPECT_EQ(status.exitCode, 1u) << "running, windows hidden";
      ASSERT_TRUE(RunVelmora("/show", status));
      EXPECT_TRUE(IsWindowVisible(targets[0]));

      // A second start finds it and ends at once.
      Velmora second;
      ASSERT_TRUE(second.Start(SW_SHOWMINNOACTIVE, /*waitForTitle=*/false));
      DWORD code = 99;
      EXPECT_TRUE(second.WaitForExit(&code));
      EXPECT_EQ(code, 0u);

      ending.end(app);
      EXPECT_EQ(Dword(kSettingsKey, "HideKey"), static_cast<DWORD>('H'));
      EXPECT_EQ(Dword(kSettingsKey, "HideKeyCtrl"), 1u);
      EXPECT_EQ(Dword(kSettingsKey, "HideKeyShift"), 0u);
      EXPECT_EQ(Dword(kSettingsKey, "HideKeyAlt"), 0u);
      EXPECT_EQ(Dword(kSettingsKey, "HideIcon"), 1u);
      EXPECT_EQ(String(kRunKey, "Velmora"), Quoted(VelmoraPath()));
    }
  }
}

}  // namespace
