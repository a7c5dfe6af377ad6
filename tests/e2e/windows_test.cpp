// The options window and the About window as a user meets them: layout at the system DPI,
// keyboard, status texts, OK, About. Every position is given at 96 DPI and scales with the
// system DPI, so the same tables hold at 96 and at 144 DPI.
#include <gtest/gtest.h>

#include <algorithm>

#include "resources/resource_ids.h"
#include "platform/contract.h"
#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/window_layout.h"

#include <commctrl.h>

using namespace e2e;
using namespace velmora;

namespace {

int Dpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi;
}
int Scaled(int px96) { return MulDiv(px96, Dpi(), 96); }

std::string ClassOf(HWND w) {
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  return cls;
}

// The rectangle relative to the client area of the control's parent.
RECT RectInParent(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

using layout::ControlRow;

void ExpectRect(HWND control, const ControlRow& c) {
  const RECT r = RectInParent(control);
  EXPECT_EQ(r.left, Scaled(c.x)) << c.id;
  EXPECT_EQ(r.top, Scaled(c.y)) << c.id;
  EXPECT_EQ(r.right - r.left, Scaled(c.w)) << c.id;
  EXPECT_EQ(r.bottom - r.top, Scaled(c.h)) << c.id;
}

HWND FocusOf(DWORD threadOf) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(threadOf, &info);
  return info.hwndFocus;
}

class Windows : public LaterStartTest {
 protected:
  void SetUp() override {
    LaterStartTest::SetUp();
    ASSERT_TRUE(app.Start());
  }

  // Shows the options window as the tray menu's Options item does, and waits until it is
  // the active window.
  void ShowOptions() {
    PostMessageA(app.Options(), WM_COMMAND, kOptionsMenuItem, 0);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.Options(); }));
    app.Sync();
  }
  DWORD UiThread() const { return GetWindowThreadProcessId(app.Options(), nullptr); }
  void PointAt(HWND control, int dx = 0, int dy = 0) {
    RECT r{};
    GetWindowRect(control, &r);
    MouseMoveTo((r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2 + dy);
    Settle(60);
    app.Sync();
  }
  std::string Status() { return app.Text(app.Control(kStatusBar)); }

  Velmora app;
};

TEST_F(Windows, OptionsWindowMatchesItsLayoutAtTheSystemDpi) {
  HWND form = app.Options();
  const LONG style = GetWindowLongA(form, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(GetWindow(form, GW_OWNER), app.AppWindow());
  RECT client{};
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, Scaled(layout::kOptionsClient.cx));
  EXPECT_EQ(client.bottom, Scaled(layout::kOptionsClient.cy));
  EXPECT_EQ(ClassOf(form), "TForm1");

  std::vector<HWND> windowChildren;
  for (const ControlRow& c : layout::kOptionsControls) {
    HWND control = app.Control(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(GetParent(control), c.parent ? app.Control(c.parent) : form) << c.id;
    EXPECT_EQ(ClassOf(control), c.cls) << c.id;
    if (c.text) {
      EXPECT_EQ(app.Text(control), c.text) << c.id;
    }
    ExpectRect(control, c);
    if (!c.parent) windowChildren.push_back(control);
  }
  // A control created later lies above the earlier ones: from the bottom of the z-order up,
  // the controls come in creation order.
  std::vector<HWND> zOrder;
  for (HWND w = GetWindow(form, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetDlgCtrlID(w) >= kBanner && GetDlgCtrlID(w) <= kSaveButton) zOrder.push_back(w);
  std::reverse(zOrder.begin(), zOrder.end());  // GW_CHILD starts at the top
  EXPECT_EQ(zOrder, windowChildren);

  auto style_of = [&](int id) { return GetWindowLongA(app.Control(id), GWL_STYLE); };
  EXPECT_TRUE(style_of(kHideListEdit) & ES_MULTILINE);
  EXPECT_TRUE(style_of(kHideListEdit) & WS_HSCROLL);  // no word wrap
  EXPECT_TRUE(style_of(kHideListEdit) & WS_VSCROLL);
  EXPECT_TRUE(style_of(kHideKeyField) & ES_READONLY);
  EXPECT_TRUE(style_of(kOptionsKeyField) & ES_READONLY);
  EXPECT_TRUE(style_of(kWindowList) & LBS_OWNERDRAWVARIABLE);
  EXPECT_FALSE(style_of(kWindowList) & (LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL | WS_TABSTOP));
  EXPECT_EQ(SendMessageA(app.Control(kWindowList), LB_GETITEMHEIGHT, 0, 0), Scaled(17));
  EXPECT_FALSE(style_of(kStatusBar) & SBARS_SIZEGRIP);
  EXPECT_TRUE(style_of(kHideButton) & BS_MULTILINE);
  for (int id : {kHelpButton, kHideButton, kSaveButton, kAboutButton, kOkButton})
    EXPECT_EQ(style_of(id) & 0x0F, BS_PUSHBUTTON) << id;  // no default button
}

TEST_F(Windows, AboutWindowMatchesItsLayoutAtTheSystemDpi) {
  app.ClickAndWait(kAboutButton);
  HWND about = app.About();
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(about) != FALSE; }));
  char caption[32] = {};
  GetWindowTextA(about, caption, sizeof caption);
  EXPECT_STREQ(caption, "  About");
  const LONG style = GetWindowLongA(about, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(GetWindow(about, GW_OWNER), app.AppWindow());
  RECT client{};
  GetClientRect(about, &client);
  EXPECT_EQ(client.right, Scaled(layout::kAboutClient.cx));
  EXPECT_EQ(client.bottom, Scaled(layout::kAboutClient.cy));

  for (const ControlRow& c : layout::kAboutControls) {
    HWND control = app.AboutControl(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(ClassOf(control), c.cls) << c.id;
    if (c.text) {
      EXPECT_EQ(app.Text(control), c.text) << c.id;
    }
    ExpectRect(control, c);
  }
  // The picture's right edge meets the window's.
  EXPECT_EQ(RectInParent(app.AboutControl(kAboutBanner)).right, client.right);
  EXPECT_TRUE(app.Text(app.AboutControl(kAboutCopyright)).find("Tarnwell") != std::string::npos);
}

TEST_F(Windows, TabMovesThroughTheControlsInOrderAndEscapeDoesNothing) {
  ShowOptions();
  const DWORD thread = UiThread();
  EXPECT_EQ(FocusOf(thread), app.Control(kHideListEdit));  // first activation
  const int order[] = {kHideButton, kHideKeyField,   kOptionsKeyField,   kHideIconCheck, kAutorunCheck,
                       kAboutButton, kHelpButton, kOkButton, kSaveButton,   kHideListEdit};
  for (int id : order) {
    SendKeyCombo({}, VK_TAB, &app);
    EXPECT_TRUE(WaitFor([&] { return FocusOf(thread) == app.Control(id); }, 3000)) << id;
  }
  SendKeyCombo({VK_SHIFT}, VK_TAB, &app);
  EXPECT_TRUE(WaitFor([&] { return FocusOf(thread) == app.Control(kSaveButton); }, 3000));

  SendKeyCombo({}, VK_ESCAPE, &app);
  SendKeyCombo({}, VK_TAB, &app);  // into the editor, which must not close on Escape either
  ASSERT_TRUE(WaitFor([&] { return FocusOf(thread) == app.Control(kHideListEdit); }, 3000));
  SendKeyCombo({}, VK_ESCAPE, &app);
  Settle(200);
  app.Sync();
  EXPECT_TRUE(IsWindowVisible(app.Options()));
  SendKeyCombo({VK_SHIFT}, VK_TAB, &app);

  // Reactivation gives the focus back to the control that had it.
  {
    FocusWindow other;
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other.Hwnd(); }));
  }
  ShowOptions();
  EXPECT_TRUE(WaitFor([&] { return FocusOf(thread) == app.Control(kSaveButton); }, 3000));
}

TEST_F(Windows, StatusTextFollowsThePointerOverTheControlsThatSetOne) {
  ShowOptions();
  struct Step {
    int id;  // 0: the bare window area left of the OK button
    const char* status;
  } steps[] = {
      {kHideListEdit, "Type any strings of title of windows you want to hide"},
      {kWindowListHint, "Type any strings of title of windows you want to hide"},  // keeps the text
      {kHideButton, "Click to hide / unhide selected windows"},
      {kHideKeyField, "Click to hide / unhide selected windows"},
      {kSaveButton, "Click to save Hide List"},
      {kHideIconCheck, "Click to save Hide List"},
      {kAboutButton, "Click to show 'About'"},
      {kHelpButton, "Click to show 'About'"},  // Help sets none
      {kOkButton, "Click for close Options"},
      {kHotKeysGroup, "Click for close Options"},
      {0, ""},
      {kBanner, ""},
  };
  for (const Step& s : steps) {
    if (s.id == 0) {
      RECT r{};
      GetWindowRect(app.Control(kOkButton), &r);
      MouseMoveTo(r.left - Scaled(40), (r.top + r.bottom) / 2);
      Settle(60);
      app.Sync();
    } else if (s.id == kHotKeysGroup) {
      // Inside the group box's frame, clear of its labels and fields.
      RECT r{};
      GetWindowRect(app.Control(kHotKeysGroup), &r);
      MouseMoveTo(r.left + Scaled(8), r.bottom - Scaled(6));
      Settle(60);
      app.Sync();
    } else {
      PointAt(app.Control(s.id));
    }
    EXPECT_TRUE(WaitFor([&] { return Status() == s.status; }, 2000))
        << s.id << ": " << Status();
  }
  // While windows are hidden the button reads UnHide, its status text stays the same.
  app.ClickAndWait(kHideButton);
  PointAt(app.Control(kHideButton));
  EXPECT_EQ(app.Text(app.Control(kHideButton)), "UnHide");
  // The pointer's move reaches the program through the X server, late on a busy machine.
  EXPECT_TRUE(
      WaitFor([&] { return Status() == "Click to hide / unhide selected windows"; }, 2000))
      << Status();
  app.ClickAndWait(kHideButton);
}

TEST_F(Windows, AboutOpensOnceReopensWhereItWasAndStaysAboveWhileActive) {
  ShowOptions();
  app.ClickAndWait(kAboutButton);
  HWND about = app.About();
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(about) != FALSE; }));
  app.ClickAndWait(kAboutButton);  // again: the same window comes to the front
  int count = 0;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == app.Pid() && ClassOf(w) == "TForm3") ++count;
  }
  EXPECT_EQ(count, 1);

  // Centred on the desktop the first time.
  RECT r{};
  GetWindowRect(about, &r);
  const int cx = GetSystemMetrics(SM_XVIRTUALSCREEN) +
                 (GetSystemMetrics(SM_CXVIRTUALSCREEN) - (r.right - r.left)) / 2;
  EXPECT_NEAR(r.left, cx, 1);

  // Above the options window while the program is active.
  EXPECT_TRUE(WaitFor([&] { return (GetWindowLongA(about, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }));
  SetWindowPos(about, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Escape does not close it.
  SendKeyCombo({}, VK_ESCAPE, &app);
  Settle(200);
  app.Sync();
  EXPECT_TRUE(IsWindowVisible(about));

  // Another program active: an ordinary window again.
  {
    FocusWindow other;
    EXPECT_TRUE(WaitFor([&] { return (GetWindowLongA(about, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0; }));
  }

  // OK hides it; shown again, it is where it was left.
  PostMessageA(app.AboutControl(kAboutOkButton), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(about); }));
  EXPECT_TRUE(IsWindow(about));
  app.ClickAndWait(kAboutButton);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(about) != FALSE; }));
  GetWindowRect(about, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  // The close box hides it too.
  PostMessageA(about, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(about); }));
  EXPECT_TRUE(IsWindow(about));
}

TEST_F(Windows, OptionsWindowIsCentredOnThePrimaryScreenAtTheFirstShowOnly) {
  ShowOptions();
  RECT r{};
  GetWindowRect(app.Options(), &r);
  EXPECT_EQ(r.left, std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2));
  EXPECT_EQ(r.top, std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2));
  SetWindowPos(app.Options(), nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  PostMessageA(app.Options(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(app.Options()); }));
  ShowOptions();
  GetWindowRect(app.Options(), &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
}

TEST_F(Windows, OptionsWindowShownByASecondStartIsCentred) {
  Velmora second;
  ASSERT_TRUE(second.Start(SW_SHOWNORMAL, /*waitForTitle=*/false));
  ASSERT_TRUE(second.WaitForExit(nullptr));
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; }));
  RECT r{};
  GetWindowRect(app.Options(), &r);
  EXPECT_EQ(r.left, std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2));
  EXPECT_EQ(r.top, std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2));
}

TEST_F(Windows, AboutOkHoldsTheFocusSoThatEnterAndSpacePressIt) {
  ShowOptions();
  HWND about = app.About();
  HWND ok = app.AboutControl(kAboutOkButton);
  for (WORD key : {VK_RETURN, VK_SPACE}) {
    app.ClickAndWait(kAboutButton);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == about; }));
    EXPECT_TRUE(WaitFor([&] { return FocusOf(UiThread()) == ok; })) << key;
    SendKeyCombo({}, key, &app);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(about); })) << key;
  }
  // Active again after another program was: the focus is on OK again.
  app.ClickAndWait(kAboutButton);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == about; }));
  { FocusWindow other; }
  SetForegroundWindow(about);
  EXPECT_TRUE(WaitFor([&] { return FocusOf(UiThread()) == ok; }));
}

TEST_F(Windows, LogOffHidesTheOptionsWindowAndSavesTheSettingsWithoutEnding) {
  ShowOptions();
  DWORD_PTR allowed = 0;
  ASSERT_TRUE(SendMessageTimeoutA(app.Options(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                  SMTO_NORMAL, 5000, &allowed));
  EXPECT_TRUE(allowed);
  EXPECT_FALSE(IsWindowVisible(app.Options()));
  EXPECT_FALSE(IsWindowVisible(app.AppWindow()));
  ASSERT_TRUE(SendMessageTimeoutA(app.Controller(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                  SMTO_NORMAL, 5000, &allowed));
  EXPECT_TRUE(allowed);
  DWORD type = 0;
  std::string bytes;
  EXPECT_TRUE(ReadValue(kSettingsKey, "HideKey", type, bytes));  // saved by the close query
  EXPECT_EQ(WaitForSingleObject(app.Process(), 300), static_cast<DWORD>(WAIT_TIMEOUT));
}

// The list's own background is white whatever the window colour of the scheme, so the part
// below the last row matches the rows.
TEST_F(Windows, WindowListIsWhiteBelowItsLastRowUnderAnyColourScheme) {
  ASSERT_TRUE(app.Exit());
  const int element = COLOR_WINDOW;
  const COLORREF old = GetSysColor(COLOR_WINDOW);
  const COLORREF scheme = RGB(200, 40, 40);
  SetSysColors(1, &element, &scheme);
  Velmora other;
  ASSERT_TRUE(other.Start());
  PostMessageA(other.Options(), WM_COMMAND, kOptionsMenuItem, 0);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other.Options(); }));
  other.Sync();
  Settle(300);
  HWND list = other.Control(kWindowList);
  const auto rows = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  RECT client{};
  GetClientRect(list, &client);
  POINT topLeft{0, rows * Scaled(17) + 2}, bottomRight{client.right, client.bottom};
  ClientToScreen(list, &topLeft);
  ClientToScreen(list, &bottomRight);
  ASSERT_LT(topLeft.y, bottomRight.y) << "the list has no empty part to look at";
  const std::vector<COLORREF> pixels =
      CaptureScreen({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
  SetSysColors(1, &element, &old);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), RGB(255, 255, 255)),
            static_cast<long>(pixels.size()));
}

}  // namespace

namespace {

HWND FindHelpWindow() { return FindWindowA(nullptr, "Velmora Help"); }

TEST_F(Windows, HelpOpensTheHelpFileBesideTheProgramAndNeverOneFromTheCurrentFolder) {
  const std::string help = VelmoraPath().substr(0, VelmoraPath().find_last_of('\\') + 1) +
                           "Velmora Help.chm";
  ASSERT_NE(GetFileAttributesA(help.c_str()), INVALID_FILE_ATTRIBUTES) << help;
  ShowOptions();
  app.ClickAndWait(kHelpButton);
  HWND viewer = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (viewer = FindHelpWindow()) != nullptr; }, 20000));
  DWORD viewerPid = 0;
  GetWindowThreadProcessId(viewer, &viewerPid);
  EXPECT_NE(viewerPid, app.Pid());
  PostMessageA(viewer, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([] { return FindHelpWindow() == nullptr; }));
  ASSERT_TRUE(app.Exit());

  // No help file beside the program, but one planted in the folder the program is started
  // in: Help opens nothing and names the file it looked for.
  const std::string away = help + ".away";
  ASSERT_TRUE(MoveFileA(help.c_str(), away.c_str()));
  ASSERT_TRUE(CopyFileA(away.c_str(), (folder + "\\Velmora Help.chm").c_str(), FALSE));
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  SetCurrentDirectoryA(folder.c_str());
  Velmora other;
  const bool started = other.Start();
  SetCurrentDirectoryA(previous);
  EXPECT_TRUE(started);
  if (started) {
    PostMessageA(other.Options(), WM_COMMAND, kOptionsMenuItem, 0);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(other.Options()) != FALSE; }));
    const std::string shown = other.ClickForError(kHelpButton);
    EXPECT_EQ(shown, "Cannot find \"" + help + "\".");
    Settle(1000);
    EXPECT_EQ(FindHelpWindow(), nullptr);
  }
  EXPECT_TRUE(MoveFileA(away.c_str(), help.c_str()));
}

// Where the program for help files cannot be started, Help says so, naming the file, instead
// of doing nothing.
TEST_F(Windows, HelpWhoseViewerCannotStartSaysSo) {
  const std::string help =
      VelmoraPath().substr(0, VelmoraPath().find_last_of('\\') + 1) + "Velmora Help.chm";
  // .chm handed for the run to a class whose program does not exist (the prefix is this
  // run's own; the old class comes back at the end).
  constexpr char kBroken[] = "Velmora.Test.MissingViewer";
  char old[256] = {};
  LONG oldSize = sizeof old;
  ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".chm", old, &oldSize), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".chm", REG_SZ, kBroken, 0), ERROR_SUCCESS);
  const std::string command = "\"C:\\no such folder\\viewer.exe\" \"%1\"";
  ASSERT_EQ(
      RegSetValueA(HKEY_CLASSES_ROOT, (std::string(kBroken) + "\\shell\\open\\command").c_str(),
                   REG_SZ, command.c_str(), 0),
      ERROR_SUCCESS);
  ShowOptions();
  const std::string shown = app.ClickForError(kHelpButton);
  RegSetValueA(HKEY_CLASSES_ROOT, ".chm", REG_SZ, old, 0);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, kBroken);
  const std::string start = "Cannot open \"" + help + "\". ";
  EXPECT_EQ(shown.substr(0, start.size()), start);
  EXPECT_GT(shown.size(), start.size()) << "the system's reason follows";
  EXPECT_EQ(FindHelpWindow(), nullptr);
}

// The window list's icons at the DPI of the options window: the program's own row shows its
// picture exactly as drawn for the small-icon size of that DPI (24 x 24 at 144 DPI), at the
// row's scaled offset, not one stretched up from 16 x 16 nor one left at 16.
TEST_F(Windows, WindowListIconsAreDrawnAtTheSmallIconSizeOfTheDpi) {
  ShowOptions();
  const int size = GetSystemMetrics(SM_CXSMICON);
  EXPECT_EQ(size, Scaled(16));

  // The picture as the program's resources hold it for that size, drawn on the row's white.
  HMODULE program = LoadLibraryExA(VelmoraPath().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  HICON picture = static_cast<HICON>(
      LoadImageW(program, MAKEINTRESOURCEW(kIdImageNormal), IMAGE_ICON, size, size, 0));
  ASSERT_NE(picture, nullptr);
  std::vector<COLORREF> expected;
  {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT all{0, 0, size, size};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(memory, 0, 0, picture, size, size, 0, nullptr, DI_NORMAL);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) expected.push_back(GetPixel(memory, x, y));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }
  DestroyIcon(picture);
  FreeLibrary(program);

  HWND list = app.Control(kWindowList);
  const std::vector<std::string> rows = ListBoxRows(list);
  const auto row = std::find(rows.begin(), rows.end(), kProgramTitleText);
  ASSERT_NE(row, rows.end());
  MouseMoveTo(5, Scaled(700));  // no tooltip over the row
  RECT cell = ListBoxRowOnScreen(list, static_cast<int>(row - rows.begin()));
  cell.left += Scaled(layout::kRowIconOffset);
  cell.top += Scaled(layout::kRowIconOffset);
  cell.right = cell.left + size;
  cell.bottom = cell.top + size;
  EXPECT_TRUE(WaitFor([&] { return CaptureScreen(cell) == expected; }, 5000));
}

}  // namespace
