// The options window's list of current windows on the real velmora.exe: its rows against the
// desktop, also after each kind of change to it, the double click that adds a title to the
// hide list, the row colours as they show on the screen, and the objects a long run of
// rebuilds and repaints leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "platform/contract.h"
#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

using namespace e2e;
using namespace velmora;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kSilver = RGB(192, 192, 192);

std::string WindowTitle(HWND w) {
  wchar_t title[256] = {};
  GetWindowTextW(w, title, 256);
  char narrow[512] = {};
  WideCharToMultiByte(CP_ACP, 0, title, -1, narrow, sizeof narrow, nullptr, nullptr);
  return narrow;
}

std::vector<std::string> Sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string Join(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "[" + row + "] ";
  return text;
}

class WindowList : public LaterStartTest {
 protected:
  void TearDown() override {
    app.Exit();  // before the settings go, since the program saves them as it ends
    focus.reset();
    LaterStartTest::TearDown();
  }

  // Starts the program with a hide list and shows the options window through the Options
  // hot key, as a user would; showing it activates the program, which rebuilds the list.
  void StartShown(const std::string& hideList = "") {
    WriteFileBytes(ListPath(), hideList);
    ASSERT_TRUE(app.Start());
    focus = std::make_unique<FocusWindow>();
    SendKeyCombo({VK_SHIFT}, VK_F11, &app);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(app.Options()) != FALSE; }));
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.Options(); }));
    app.Sync();
    list = app.Control(kWindowList);
    ASSERT_NE(list, nullptr);
  }

  std::vector<std::string> Rows() const { return ListBoxRows(list); }
  int RowIndex(const std::string& title) const {
    const auto rows = Rows();
    const auto it = std::find(rows.begin(), rows.end(), title);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
  }

  // What the list must hold: the titled top-level windows from the top of the z-order
  // down that are visible or hidden by the program, without the options window.
  std::vector<std::string> DesktopRows(const std::set<HWND>& hiddenByUs = {}) const {
    std::vector<std::string> rows;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (w == app.Options()) continue;
      if (!IsWindowVisible(w) && !hiddenByUs.count(w)) continue;
      const std::string title = WindowTitle(w);
      if (!title.empty()) rows.push_back(title);
    }
    return rows;
  }

  // Makes the program the active application again, which rebuilds the list, until the
  // rows match the desktop. Wine settles the z-order of a newly activated window a little
  // late, so the first rebuild may have seen the order before that.
  bool RowsMatchDesktopAfterActivation(const std::set<HWND>& hiddenByUs = {}) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      SetForegroundWindow(focus->Hwnd());
      WaitFor([&] { return GetForegroundWindow() == focus->Hwnd(); }, 2000);
      SetForegroundWindow(app.Options());
      WaitFor([&] { return GetForegroundWindow() == app.Options(); }, 2000);
      Settle(300);
      app.Sync();
      if (Rows() == DesktopRows(hiddenByUs)) return true;
    }
    ADD_FAILURE() << "rows:    " << Join(Rows()) << "\ndesktop: " << Join(DesktopRows(hiddenByUs));
    return false;
  }

  // Replaces the hide list as a paste does. A multi-line editor reports no change for
  // WM_SETTEXT, so only this shows that the list follows the editor's changes.
  void PasteHideList(const std::string& text) const {
    HWND memo = app.Control(kHideListEdit);
    const std::wstring wide(text.begin(), text.end());
    DWORD_PTR result = 0;
    SendMessageTimeoutW(memo, EM_SETSEL, 0, -1, SMTO_NORMAL, 5000, &result);
    SendMessageTimeoutW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()),
                        SMTO_NORMAL, 5000, &result);
  }

  // A rebuild empties the list before it fills it again, which drops the selection.
  void SelectRow(int index) const {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_NORMAL, 5000,
                        &result);
  }
  int Selection() const { return static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)); }

  // Rebuilds the list the way the system's activation message does, and returns how long
  // the program took to answer it.
  double RebuildMs() const {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    DWORD_PTR result = 0;
    QueryPerformanceCounter(&start);
    SendMessageTimeoutA(app.Options(), WM_ACTIVATEAPP, TRUE, 0, SMTO_NORMAL, 60000, &result);
    QueryPerformanceCounter(&end);
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
  }

  // The colour of a row's title as the screen shows it: the darkest pixel right of the icon.
  // The border pixels are left out, where a focus rectangle may be.
  COLORREF TitleColour(int index) const {
    RECT row = ListBoxRowOnScreen(list, index);
    row.left += 19;
    row.top += 1;
    row.right -= 2;
    row.bottom -= 1;
    COLORREF darkest = RGB(255, 255, 255);
    int darkestSum = 3 * 255;
    for (COLORREF c : CaptureScreen(row)) {
      const int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
      if (sum < darkestSum) {
        darkestSum = sum;
        darkest = c;
      }
    }
    return darkest;
  }
  bool TitleColourIs(const std::string& title, COLORREF colour) const {
    return WaitFor(
        [&] {
          const int index = RowIndex(title);
          return index >= 0 && TitleColour(index) == colour;
        },
        5000);
  }
  std::string ColourName(COLORREF c) const {
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d,%d", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
  }

  // The point in the middle of a row's title, on the screen.
  POINT RowPoint(int index) const {
    const RECT r = ListBoxRowOnScreen(list, index);
    return {r.left + 60, (r.top + r.bottom) / 2};
  }
  void MovePointerAway() {
    MouseMoveTo(5, 1000);
    Settle(100);
  }

  Velmora app;
  std::unique_ptr<FocusWindow> focus;
  HWND list = nullptr;
};

TEST_F(WindowList, RowsFollowTheDesktopInZOrderAndKeepTheHiddenWindows) {
  Targets targets({"Alpha mail", "Beta notes", "Gamma mail"});
  Targets invisible({"Invisible mail"}, /*visible=*/false);
  Targets untitled({""});
  StartShown("mail");
  ASSERT_TRUE(RowsMatchDesktopAfterActivation());

  const auto rows = Rows();
  // The application window shows while the options window is open; the options window,
  // with the same title, is never a row.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), kProgramTitleText), 1) << Join(rows);
  EXPECT_EQ(RowIndex("Invisible mail"), -1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), ""), 0);

  // A hide rebuilds the list (which drops the selection): the hidden windows keep their rows,
  // and the next activation lists them in their z-order places.
  const std::set<HWND> hidden = {targets[0], targets[2]};
  SelectRow(0);
  app.ClickAndWait(kHideButton);
  ASSERT_TRUE(
      WaitFor([&] { return !IsWindowVisible(targets[0]) && !IsWindowVisible(targets[2]); }));
  ASSERT_TRUE(WaitFor([&] { return Selection() == -1; }));
  EXPECT_EQ(Sorted(Rows()), Sorted(DesktopRows(hidden)));
  EXPECT_TRUE(RowsMatchDesktopAfterActivation(hidden));

  SelectRow(0);
  app.ClickAndWait(kHideButton);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(targets[0]) && IsWindowVisible(targets[2]); }));
  ASSERT_TRUE(WaitFor([&] { return Selection() == -1; }));
  EXPECT_EQ(Sorted(Rows()), Sorted(DesktopRows()));
}

// An icon of one colour, 16 x 16 and opaque, that the test gives its windows.
class SolidIcon {
 public:
  explicit SolidIcon(COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HBITMAP picture = CreateCompatibleBitmap(screen, 16, 16);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ before = SelectObject(dc, picture);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, 16, 16};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, before);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    const BYTE opaque[16 * 2] = {};  // a mask of zeros: every pixel is the picture's
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, opaque);
    ICONINFO info{TRUE, 0, 0, mask, picture};
    icon_ = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(picture);
  }
  ~SolidIcon() { DestroyIcon(icon_); }
  SolidIcon(const SolidIcon&) = delete;
  SolidIcon& operator=(const SolidIcon&) = delete;
  // Gives the window this icon, as a program does with WM_SETICON.
  void GiveTo(HWND window) const {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_),
                        SMTO_NORMAL, 5000, &result);
  }

 private:
  HICON icon_ = nullptr;
};

// Whether this runs under Wine, whose ntdll has an export of its own.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The list is updated from one rebuild to the next rather than filled anew: after each kind of
// change on the desktop its rows are still those a rebuild from nothing lists (the desktop's
// titled windows in z-order), each with the icon and colour its window has now.
TEST_F(WindowList, AfterEachKindOfChangeTheRowsAreThoseOfAFreshRebuild) {
  Targets targets({"Alpha mail", "Beta notes", "Gamma"});
  StartShown("mail");
  MovePointerAway();
  ASSERT_TRUE(RowsMatchDesktopAfterActivation());

  // The row's icon as the screen shows it.
  auto pictureOf = [&](const std::string& title) {
    const int index = RowIndex(title);
    if (index < 0) return std::vector<COLORREF>();
    RECT icon = ListBoxRowOnScreen(list, index);
    icon.left += 1;
    icon.top += 1;
    icon.right = icon.left + 16;
    icon.bottom = icon.top + 16;
    return CaptureScreen(icon);
  };
  // These windows have no icon of their own: each row shows the icon of this test's program
  // file, as the shell gives it.
  const std::vector<COLORREF> programPicture = pictureOf("Beta notes");
  ASSERT_EQ(programPicture.size(), 256u);
  auto showsProgramPicture = [&](const std::string& title) {
    return WaitFor([&] { return pictureOf(title) == programPicture; }, 5000);
  };
  EXPECT_TRUE(showsProgramPicture("Alpha mail"));
  EXPECT_TRUE(TitleColourIs("Alpha mail", kBlue));
  EXPECT_TRUE(TitleColourIs("Gamma", kBlack));

  // A window opened.
  Targets late({"Delta"});
  EXPECT_TRUE(RowsMatchDesktopAfterActivation()) << "a window opened";
  EXPECT_TRUE(showsProgramPicture("Delta"));

  // A window closed: its row goes, and the rows around it keep their icons.
  PostMessageW(targets[1], WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(targets[1]); }));
  EXPECT_TRUE(RowsMatchDesktopAfterActivation()) << "a window closed";
  EXPECT_EQ(RowIndex("Beta notes"), -1);
  EXPECT_TRUE(showsProgramPicture("Alpha mail"));
  EXPECT_TRUE(showsProgramPicture("Gamma"));

  // A window retitled: its row shows the new title, in the colour the new title has.
  SetWindowTextW(targets[2], L"Gamma mail");
  EXPECT_TRUE(RowsMatchDesktopAfterActivation()) << "a window retitled";
  EXPECT_TRUE(TitleColourIs("Gamma mail", kBlue));
  EXPECT_TRUE(showsProgramPicture("Gamma mail"));

  // A window's icon changed: the window now hands out an icon of its own, and its row shows it
  // once the window has answered. Under Wine an icon belongs to the process that made it and
  // another process cannot copy it, so the row shows the picture of a window whose icon cannot
  // be had (a white square) instead of the red one; either way, no longer the program's.
  const SolidIcon red(RGB(220, 0, 0));
  red.GiveTo(targets[0]);
  EXPECT_TRUE(RowsMatchDesktopAfterActivation()) << "an icon changed";
  const COLORREF shown = UnderWine() ? RGB(255, 255, 255) : RGB(220, 0, 0);
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::vector<COLORREF> picture = pictureOf("Alpha mail");
        return std::count(picture.begin(), picture.end(), shown) >= 200;
      },
      5000));
  EXPECT_TRUE(showsProgramPicture("Delta"));

  // The z-order changed: the window at the bottom comes to the top, with its icon.
  SetWindowPos(late[0], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Settle(300);
  EXPECT_TRUE(RowsMatchDesktopAfterActivation()) << "the z-order changed";
  EXPECT_TRUE(showsProgramPicture("Delta"));
  EXPECT_TRUE(showsProgramPicture("Gamma mail"));
  EXPECT_NE(pictureOf("Alpha mail"), programPicture);
}

TEST_F(WindowList, ApplicationWindowRowShowsTheProgramsOwnIcon) {
  StartShown();
  const int index = RowIndex(kProgramTitleText);
  ASSERT_GE(index, 0);
  MovePointerAway();
  // Image 0 is two green window frames; no other icon on this desktop is green.
  RECT icon = ListBoxRowOnScreen(list, index);
  icon.left += 1;
  icon.top += 1;
  icon.right = icon.left + 16;
  icon.bottom = icon.top + 16;
  EXPECT_TRUE(WaitFor(
      [&] {
        int green = 0;
        for (COLORREF c : CaptureScreen(icon))
          if (GetGValue(c) > 150 && GetRValue(c) < 120 && GetBValue(c) < 120) ++green;
        return green >= 10;
      },
      5000));
}

TEST_F(WindowList, DoubleClickOnARowAddsItsTitleAsTheLastHideListLine) {
  Targets targets({"Report one", "Report two"});
  StartShown();
  ASSERT_TRUE(WaitFor([&] { return RowIndex("Report two") >= 0; }));

  struct Case {
    std::string before;
    const char* row;
    std::string after;
  } cases[] = {
      {"", "Report two", "Report two\r\n"},
      {"mail\r\n", "Report one", "mail\r\nReport one\r\n"},
      {"mail", "Report one", "mail\r\nReport one"},
  };
  for (const Case& c : cases) {
    app.SetText(app.Control(kHideListEdit), c.before);
    const POINT p = RowPoint(RowIndex(c.row));
    MouseClick(p.x, p.y, false, /*twice=*/true);
    EXPECT_TRUE(WaitFor([&] { return app.HideListText() == c.after; }, 5000))
        << c.row << " after [" << c.before << "] gave [" << app.HideListText() << "]";
    MovePointerAway();
    Settle(600);  // past the double-click time, so the next case starts a fresh click
  }

  // Below the last row there is no row to add.
  const int count = static_cast<int>(Rows().size());
  const RECT below = ListBoxRowOnScreen(list, count);
  RECT client{};
  GetClientRect(list, &client);
  ASSERT_LT(count * (below.bottom - below.top) + 4, client.bottom) << "no empty area left";
  app.SetText(app.Control(kHideListEdit), "mail");
  MouseClick(below.left + 60, below.top + 4, false, true);
  Settle(300);
  app.Sync();
  EXPECT_EQ(app.HideListText(), "mail");
}

// A rebuild between the two presses of a double click takes the list back to its top, so
// the row under the pointer changes: the title added is the one under the second press.
// With Ctrl held, a double click adds the line that names the row's program, and rows of a
// program named in the list are blue whatever their titles.
TEST_F(WindowList, CtrlDoubleClickAddsTheRowsProgramAndProgramLinesColourItsRows) {
  TargetProcess alpha("alpha-app.exe", {"Alpha window"});
  StartShown();
  ASSERT_TRUE(WaitFor([&] { return RowIndex("Alpha window") >= 0; }));
  app.SetText(app.Control(kHideListEdit), "mail");
  const POINT p = RowPoint(RowIndex("Alpha window"));
  // Ctrl held at the press, in the program's own key state. Wine sends keyboard input to the
  // window that has the X focus (a window of this test here), so the program's thread never
  // sees an injected Ctrl; this thread shares its input state for the click instead.
  const DWORD ui = GetWindowThreadProcessId(app.Options(), nullptr);
  ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), ui, TRUE));
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
  SetKeyboardState(keys);
  MouseClick(p.x, p.y, false, /*twice=*/true);
  const bool added =
      WaitFor([&] { return app.HideListText() == "mail\r\nexe:alpha-app.exe"; }, 5000);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
  SetKeyboardState(keys);
  AttachThreadInput(GetCurrentThreadId(), ui, FALSE);
  EXPECT_TRUE(added) << app.HideListText();
  MovePointerAway();
  EXPECT_TRUE(TitleColourIs("Alpha window", kBlue));
}

// Any title is listed and added as it is, whatever the code page.
TEST_F(WindowList, UnicodeTitlesAreListedAndAddedExactly) {
  const std::wstring title = L"\u65E5\u672C\u8A9E \u2014 \U0001F600 \u041F\u043E\u0447\u0442\u0430";
  char utf8[256] = {};
  WideCharToMultiByte(CP_UTF8, 0, title.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
  TargetProcess target("unicode-target.exe", {utf8});
  StartShown();
  int index = -1;
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::wstring> rows = ListBoxRowsW(list);
    const auto it = std::find(rows.begin(), rows.end(), title);
    index = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    return index >= 0;
  }));
  app.SetText(app.Control(kHideListEdit), "");
  const POINT p = RowPoint(index);
  MouseClick(p.x, p.y, false, /*twice=*/true);
  EXPECT_TRUE(WaitFor([&] { return app.TextW(app.Control(kHideListEdit)) == title + L"\r\n"; },
                      5000));
  MovePointerAway();
}

TEST_F(WindowList, RebuildBetweenThePressesAddsTheRowUnderTheSecondPress) {
  std::vector<std::string> titles;
  for (int i = 0; i < 16; ++i) titles.push_back("Row " + std::to_string(10 + i));
  Targets targets(titles);
  StartShown();
  ASSERT_TRUE(WaitFor([&] { return RowIndex("Row 25") >= 0; }));

  DWORD_PTR result = 0;
  SendMessageTimeoutA(list, LB_SETTOPINDEX, 4, 0, SMTO_NORMAL, 5000, &result);
  ASSERT_TRUE(WaitFor([&] { return SendMessageA(list, LB_GETTOPINDEX, 0, 0) == 4; }));
  const POINT p = RowPoint(5);  // the second visible row
  const std::string firstPressed = Rows()[5];

  MouseClick(p.x, p.y);
  ASSERT_TRUE(WaitFor([&] { return SendMessageA(list, LB_GETCURSEL, 0, 0) == 5; }, 3000));
  const double ms = RebuildMs();
  ASSERT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
  MouseClick(p.x, p.y);
  std::printf("rebuild between the presses: %.1f ms\n", ms);

  const std::string underSecond = Rows()[1];
  ASSERT_NE(underSecond, firstPressed);
  EXPECT_TRUE(WaitFor([&] { return app.HideListText() == underSecond + "\r\n"; }, 5000))
      << "added [" << app.HideListText() << "]; first press was on " << firstPressed;
}

TEST_F(WindowList, RowColoursFollowTheHideListAndTheHiddenSetWithoutARebuild) {
  Targets targets({"Alpha mail", "Beta notes"});
  StartShown();
  ASSERT_TRUE(WaitFor([&] { return RowIndex("Alpha mail") >= 0 && RowIndex("Beta notes") >= 0; }));
  MovePointerAway();
  EXPECT_TRUE(TitleColourIs("Alpha mail", kBlack))
      << ColourName(TitleColour(RowIndex("Alpha mail")));
  EXPECT_TRUE(TitleColourIs("Beta notes", kBlack));

  // A window opened now gets no row until the next rebuild; the edits below must not bring
  // it in.
  Targets late({"Late mail"});
  const auto rowsBefore = Rows();

  struct Step {
    const char* hideList;
    COLORREF alpha, beta;
  } steps[] = {{"mail", kBlue, kBlack}, {"NOTES", kBlack, kBlue}, {"", kBlack, kBlack}};
  for (const Step& s : steps) {
    PasteHideList(s.hideList);
    EXPECT_TRUE(TitleColourIs("Alpha mail", s.alpha))
        << s.hideList << ": " << ColourName(TitleColour(RowIndex("Alpha mail")));
    EXPECT_TRUE(TitleColourIs("Beta notes", s.beta))
        << s.hideList << ": " << ColourName(TitleColour(RowIndex("Beta notes")));
  }
  EXPECT_EQ(Rows(), rowsBefore);

  // Hidden windows are silver, also while their titles match: silver wins over blue.
  PasteHideList("mail");
  app.ClickAndWait(kHideButton);
  ASSERT_TRUE(WaitFor([&] { return RowIndex("Late mail") >= 0; }));  // the hide rebuilt the list
  EXPECT_TRUE(TitleColourIs("Alpha mail", kSilver));
  EXPECT_TRUE(TitleColourIs("Late mail", kSilver));
  PasteHideList("notes");
  EXPECT_TRUE(TitleColourIs("Beta notes", kBlue));
  EXPECT_TRUE(TitleColourIs("Alpha mail", kSilver));

  // After the restore the titles that still match are blue again.
  PasteHideList("mail");
  app.ClickAndWait(kHideButton);
  EXPECT_TRUE(TitleColourIs("Alpha mail", kBlue))
      << ColourName(TitleColour(RowIndex("Alpha mail")));
  EXPECT_TRUE(TitleColourIs("Beta notes", kBlack));
}

TEST_F(WindowList, HungWindowIsListedWithoutWaitingForIt) {
  Targets hung({"Hung window"});
  Targets normal({"Normal window"});
  StartShown();
  hung.Hang();
  const double ms = RebuildMs();
  std::printf("rebuild with one hung window: %.1f ms\n", ms);
  EXPECT_NE(RowIndex("Hung window"), -1);
  EXPECT_NE(RowIndex("Normal window"), -1);
  // Waiting on the hung thread would take until it woke up (it never does here); the icon
  // request gives up after 50 ms.
  EXPECT_LT(ms, 2000.0);
  hung.Release();
}

// After a toggle the rows are rebuilt once the windows have taken it. A window whose program
// never takes it (its thread hangs) holds the rebuild up only until the windows stop making
// progress: a window opened meanwhile is listed soon after the restore all the same.
TEST_F(WindowList, AHungWindowHoldsTheRebuildAfterAToggleUpOnlyBriefly) {
  Targets stuck({"Ledger stuck"});
  Targets other({"Ledger other"});
  StartShown("Ledger");
  app.ClickAndWait(kHideButton);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(stuck[0]) && !IsWindowVisible(other[0]); }));
  EXPECT_TRUE(TitleColourIs("Ledger stuck", kSilver));
  stuck.Hang();
  Targets newcomer({"Newcomer"});
  app.ClickAndWait(kHideButton);  // the restore, which the stuck window's program never takes
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(other[0]) != FALSE; }));
  EXPECT_TRUE(WaitFor([&] { return RowIndex("Newcomer") >= 0; }, 5000)) << Join(Rows());
  EXPECT_TRUE(TitleColourIs("Ledger other", kBlue));
  stuck.Release();
}

// Every icon, bitmap, DC and process handle made for a row or a paint is released: a long run
// of rebuilds and repaints leaves the program's object counts where they started.
TEST_F(WindowList, ThousandRebuildsAndRepaintsLeaveTheObjectCountsUnchanged) {
  Targets targets({"Alpha mail", "Beta notes", "Gamma mail"});
  StartShown();
  MovePointerAway();  // no tooltip comes and goes during the run
  auto cycle = [&](int i) {
    RebuildMs();
    PasteHideList(i % 2 ? "mail" : "notes");  // each change repaints the list at once
  };
  for (int i = 0; i < 20; ++i) cycle(i);  // image lists and system caches reach their size
  app.Sync();
  const ObjectCounts before = CountObjects(app.Process(), app.Pid());
  for (int i = 0; i < 1000; ++i) cycle(i);
  app.Sync();
  const ObjectCounts after = CountObjects(app.Process(), app.Pid());
  std::printf(
      "objects before / after 1000 rebuilds and repaints: GDI %ld / %ld, USER %ld / %ld, "
      "kernel handles %ld / %ld\n",
      before.gdi, after.gdi, before.user, after.user, before.kernel, after.kernel);
  ASSERT_GT(before.gdi, 0) << "no GDI count available";
  ASSERT_GT(before.kernel, 0) << "no handle count available";
  EXPECT_EQ(after.gdi, before.gdi);
  EXPECT_EQ(after.user, before.user);
  EXPECT_EQ(after.kernel, before.kernel);
  EXPECT_GE(Rows().size(), 3u);
}

// A window that will not stay hidden (its program shows it again; on Windows, a window the
// system refuses to hide) is not painted as hidden once the hide has settled, and is named;
// the owned box of a window the hide list names is painted as the next hide takes it.
TEST_F(WindowList, RowsShowWhatAHideTakesAndWhatItCouldNot) {
  TargetProcess stubborn("ledgerview.exe", {"Ledger viewer [stubborn]"});
  TargetProcess editor("editor.exe", {"Ledger editor [owns]"});
  Targets quiet({"Ledger 2024"});
  StartShown("Ledger editor");
  ASSERT_TRUE(WaitFor([&] { return RowIndex("Find what") >= 0; }));
  MovePointerAway();
  EXPECT_TRUE(TitleColourIs("Find what", kBlue)) << ColourName(TitleColour(RowIndex("Find what")));
  EXPECT_TRUE(TitleColourIs("Ledger viewer [stubborn]", kBlack));

  PasteHideList("Ledger");
  app.ClickAndWait(kHideButton);
  EXPECT_TRUE(WaitFor([&] {
    return app.Text(app.Control(kStatusBar)) ==
           "1 window could not be hidden: Ledger viewer [stubborn]";
  })) << app.Text(app.Control(kStatusBar));
  EXPECT_TRUE(TitleColourIs("Ledger viewer [stubborn]", kBlue))
      << ColourName(TitleColour(RowIndex("Ledger viewer [stubborn]")));
  EXPECT_TRUE(TitleColourIs("Ledger 2024", kSilver));
  EXPECT_TRUE(TitleColourIs("Find what", kSilver));
  app.ClickAndWait(kHideButton);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(quiet[0]) != FALSE; }));
}

// A Store app's frame is listed, and Ctrl + double-click on it names the program of its core
// window's process, never the frame host.
TEST_F(WindowList, CtrlDoubleClickOnAStoreAppsFrameNamesTheApp) {
  TargetProcess host("ApplicationFrameHost.exe", {"Calculator [frame]"});
  TargetProcess calculator("calculatorapp.exe", {"Core [core]"});
  ASSERT_EQ(host.Windows().size(), 1u);
  ASSERT_EQ(calculator.Windows().size(), 1u);
  HWND frame = host.Windows().front();
  HWND core = calculator.Windows().front();
  ASSERT_NE(SetParent(core, frame), nullptr) << GetLastError();
  StartShown();
  ASSERT_TRUE(WaitFor([&] { return RowIndex("Calculator [frame]") >= 0; }));
  EXPECT_EQ(RowIndex("Core [core]"), -1);
  app.SetText(app.Control(kHideListEdit), "");
  const POINT p = RowPoint(RowIndex("Calculator [frame]"));
  // Ctrl held at the press, as CtrlDoubleClickAddsTheRowsProgramAndProgramLinesColourItsRows
  // holds it.
  const DWORD ui = GetWindowThreadProcessId(app.Options(), nullptr);
  ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), ui, TRUE));
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
  SetKeyboardState(keys);
  MouseClick(p.x, p.y, false, /*twice=*/true);
  const bool added =
      WaitFor([&] { return app.HideListText() == "exe:calculatorapp.exe\r\n"; }, 5000);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
  SetKeyboardState(keys);
  AttachThreadInput(GetCurrentThreadId(), ui, FALSE);
  EXPECT_TRUE(added) << app.HideListText();
  MovePointerAway();
  EXPECT_TRUE(TitleColourIs("Calculator [frame]", kBlue));
}

}  // namespace

// The Options hot key opens the window; the user goes to another program, opens a window
// there and comes back: coming back lists the new window. Tried several times, since the
// window was missed only in some of them.
TEST_F(WindowList, AWindowOpenedInAnotherProgramIsListedOnComingBackAfterTheHotKey) {
  StartShown();
  int missed = 0;
  const int tries = 6;
  for (int i = 0; i < tries; ++i) {
    if (i > 0) {
      SendMessageTimeoutW(app.Options(), WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, nullptr);
      ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(app.Options()); }));
      SetForegroundWindow(focus->Hwnd());
      ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == focus->Hwnd(); }, 3000));
      SendKeyCombo({VK_SHIFT}, VK_F11, &app);
      ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.Options(); }));
    }
    app.Sync();
    SetForegroundWindow(focus->Hwnd());
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == focus->Hwnd(); }, 3000));
    const std::string title = "Opened meanwhile " + std::to_string(i);
    Targets fresh({title});
    SetForegroundWindow(focus->Hwnd());
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == focus->Hwnd(); }, 3000));
    SetForegroundWindow(app.Options());
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.Options(); }, 3000));
    app.Sync();
    if (!WaitFor([&] { return RowIndex(title) >= 0; }, 3000)) {
      ++missed;
      std::printf("try %d: not listed; rows %s\n", i, Join(Rows()).c_str());
    }
  }
  EXPECT_EQ(missed, 0) << "of " << tries;
}

// Titles changed by another program show at the next rebuild: on 60 windows, far down the list
// as near its top, and on a window the program hid (listed without asking its visibility).
TEST_F(WindowList, TitlesChangedByAnotherProgramShowAtTheNextRebuild) {
  std::vector<std::string> titles;
  for (int i = 0; i < 60; ++i) titles.push_back("Window " + std::to_string(i));
  titles.push_back("Window to hide");
  Targets targets(titles);
  StartShown("to hide");
  ASSERT_TRUE(RowsMatchDesktopAfterActivation());
  RebuildMs();

  const std::set<HWND> hidden = {targets[60]};
  app.ClickAndWait(kHideButton);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(targets[60]); }));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (std::size_t i = 0; i < targets.size(); i += 7) {
      const std::wstring title = L"Window " + std::to_wstring(i) + L" retitled " +
                                 std::to_wstring(round);
      SetWindowTextW(targets[i], title.c_str());
    }
    SetWindowTextW(targets[60], (L"Hidden, retitled " + std::to_wstring(round)).c_str());
    RebuildMs();
    EXPECT_EQ(Rows(), DesktopRows(hidden)) << "rows:    " << Join(Rows())
                                           << "\ndesktop: " << Join(DesktopRows(hidden));
  }
}
