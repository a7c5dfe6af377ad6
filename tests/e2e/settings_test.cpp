// Settings in the real registry: first start, later starts, saving on OK and at exit, and
// a damaged value, on the real velmora.exe.
#include <gtest/gtest.h>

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
  EXPECT_EQ(String(kRunKey, "Velmora"), VelmoraPath());
  EXPECT_TRUE(KeyExists(kSettingsKey));
  EXPECT_EQ(SendMessageA(app.Control(kCheckBox2), BM_GETCHECK, 0, 0), BST_CHECKED);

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
  EXPECT_EQ(app.Text(app.Control(kEdit1)), "Ctrl + F9");
  EXPECT_EQ(app.Text(app.Control(kEdit2)), "Shift + F11");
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
  EXPECT_EQ(SendMessageA(app.Control(kCheckBox2), BM_GETCHECK, 0, 0), BST_CHECKED);
  ShowWindow(app.Options(), SW_SHOWNA);
  app.ClickAndWait(kButton7);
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
  EXPECT_EQ(String(kRunKey, "Velmora", &type), VelmoraPath());  // replaced, unquoted
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(String(kSettingsKey, "Path"), folder);  // never written

  // Autorun cleared and OK again: the Run value goes.
  app.ClickAndWait(kCheckBox2);
  app.ClickAndWait(kButton7);
  EXPECT_EQ(String(kRunKey, "Velmora"), "<missing>");
}

TEST_F(Settings, HotKeyChangedAndWindowClosedWithItsCloseBoxIsSavedAtExit) {
  PrepareLaterStart(folder);
  Velmora app;
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(OpenOptionsAndClick(app, kEdit2));
  SendKeyCombo({VK_CONTROL, VK_SHIFT}, 'K', &app);
  ASSERT_TRUE(WaitFor([&] { return app.Text(app.Control(kEdit2)) == "Ctrl + Shift + K"; }));
  PostMessageA(app.Options(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(app.Options()); }));
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKey"), 0xDEADBEEFu);  // nothing saved yet

  ASSERT_TRUE(app.Exit());
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKey"), static_cast<DWORD>('K'));
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyCtrl"), 1u);
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyShift"), 1u);
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyAlt"), 0u);
}

// A wrong-typed value costs only itself: the message names it, it takes its default, and the
// other settings, the Run value among them, keep what is stored through the save at exit.
TEST_F(Settings, WrongTypedValueShowsTheMessageAndCostsNothingElse) {
  PrepareLaterStart(folder);
  SetString(kSettingsKey, "HideKey", "F12");
  SetDword("HideKeyAlt", 0);
  SetDword("HideKeyShift", 1);
  SetDword("HideKeyCtrl", 0);
  SetDword("OptionsKey", VK_F9);
  SetDword("OptionsKeyAlt", 0);
  SetDword("OptionsKeyShift", 0);
  SetDword("OptionsKeyCtrl", 1);
  SetString(kRunKey, "Velmora", VelmoraPath());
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
    return std::string(title) == "Velmora 1.62";
  }));
  EXPECT_TRUE(WaitFor([&] { return app.Text(app.Control(kEdit1)) == "Shift + F12"; }));
  EXPECT_EQ(app.Text(app.Control(kEdit2)), "Ctrl + F9");
  EXPECT_EQ(SendMessageA(app.Control(kCheckBox2), BM_GETCHECK, 0, 0), BST_CHECKED);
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
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKey"), static_cast<DWORD>(VK_F9));
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyCtrl"), 1u);
  EXPECT_EQ(Dword(kSettingsKey, "OptionsKeyShift"), 0u);
  EXPECT_EQ(String(kRunKey, "Velmora"), VelmoraPath());
}

}  // namespace
