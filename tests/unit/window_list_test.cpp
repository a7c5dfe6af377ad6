#include "hiding/window_list.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fake_desktop.h"

namespace velmora {
namespace {

// Icon look-ups that succeed as a case says, with every handle they make labelled, so that
// a test can read what went into the image list and what was destroyed.
class FakeWindowIcons : public WindowIconSource {
 public:
  std::map<WindowHandle, std::string> instanceModules;  // absent: no module has the handle
  std::map<WindowHandle, std::string> processFiles;     // absent: process cannot be opened
  std::set<WindowHandle> windowsWithIcons;              // the others give none in time
  std::set<std::string> filesWithShellIcons;
  WindowHandle applicationWindow = 0;
  bool refuseWindowIcons = false;  // their handles are gone before the image list copies them

  std::vector<std::string> imageList;  // labels of the icons appended, in order
  std::vector<std::string> destroyed;
  std::vector<std::string> shellAsked;
  std::set<IconHandle> made;  // handles made for rows and not yet destroyed

  std::string InstanceModuleFileName(WindowHandle w) override {
    auto it = instanceModules.find(w);
    return it == instanceModules.end() ? std::string() : it->second;
  }
  std::optional<std::string> ProcessMainModuleFileName(WindowHandle w) override {
    auto it = processFiles.find(w);
    if (it == processFiles.end()) return std::nullopt;
    return it->second;
  }
  IconHandle WindowSmallIcon(WindowHandle w) override {
    return windowsWithIcons.count(w) ? Label("window " + std::to_string(w)) : 0;
  }
  IconHandle ShellSmallIcon(const std::string& path) override {
    shellAsked.push_back(path);
    return filesWithShellIcons.count(path) ? Make("shell " + path) : 0;
  }
  IconHandle CopyOfProgramImage(int index) override {
    return Make("image " + std::to_string(index));
  }
  bool IsApplicationWindow(WindowHandle w) override { return w == applicationWindow; }
  void DestroyIcon(IconHandle icon) override {
    EXPECT_EQ(made.erase(icon), 1u) << "destroyed a handle not made for a row: " << labels[icon];
    destroyed.push_back(labels[icon]);
  }
  void ClearIcons() override { imageList.clear(); }
  bool AppendIcon(IconHandle icon) override {
    if (refuseWindowIcons && labels[icon].rfind("window", 0) == 0) return false;
    imageList.push_back(labels[icon]);
    return true;
  }

 private:
  IconHandle Label(const std::string& label) {
    labels[++next] = label;
    return next;
  }
  IconHandle Make(const std::string& label) {
    IconHandle h = Label(label);
    made.insert(h);
    return h;
  }
  IconHandle next = 0;
  std::map<IconHandle, std::string> labels;
};

TEST(AddWindowIcon, FallsBackAlongTheLookUpsAndDestroysExactlyWhatItMade) {
  constexpr WindowHandle kWindow = 7;
  struct Case {
    const char* name;
    const char* instanceModule;  // nullptr: no module of this process has the handle
    const char* processFile;     // nullptr: the process cannot be opened
    bool windowIcon;
    std::set<std::string> shellIcons;
    bool applicationWindow;
    bool refuseWindowIcon;
    std::string appended;
    std::vector<std::string> destroyed;
    std::vector<std::string> shellAsked;
  } cases[] = {
      {"the window's own icon wins and stays the window's",
       "own.exe",
       "app.exe",
       true,
       {"app.exe"},
       false,
       false,
       "window 7",
       {},
       {}},
      {"the process's file replaces the instance module",
       "own.exe",
       "app.exe",
       false,
       {"app.exe", "own.exe"},
       false,
       false,
       "shell app.exe",
       {"shell app.exe"},
       {"app.exe"}},
      {"a process that cannot be opened leaves the instance module",
       "own.exe",
       nullptr,
       false,
       {"own.exe"},
       false,
       false,
       "shell own.exe",
       {"shell own.exe"},
       {"own.exe"}},
      {"no shell icon for the process's file: no second try with the module",
       "own.exe",
       "app.exe",
       false,
       {"own.exe"},
       false,
       false,
       "image 2",
       {"image 2"},
       {"app.exe"}},
      {"nothing found: image 2, and the shell is not asked about no file",
       nullptr,
       nullptr,
       false,
       {},
       false,
       false,
       "image 2",
       {"image 2"},
       {}},
      {"the application window shows the program's icon",
       "own.exe",
       "own.exe",
       true,
       {"own.exe"},
       true,
       false,
       "image 0",
       {"image 0"},
       {}},
      {"a window icon the image list refuses still leaves a row image",
       nullptr,
       "app.exe",
       true,
       {},
       false,
       true,
       "image 2",
       {"image 2"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindowIcons icons;
    if (c.instanceModule) icons.instanceModules[kWindow] = c.instanceModule;
    if (c.processFile) icons.processFiles[kWindow] = c.processFile;
    if (c.windowIcon) icons.windowsWithIcons.insert(kWindow);
    icons.filesWithShellIcons = c.shellIcons;
    if (c.applicationWindow) icons.applicationWindow = kWindow;
    icons.refuseWindowIcons = c.refuseWindowIcon;

    AddWindowIcon(icons, kWindow);

    EXPECT_EQ(icons.imageList, std::vector<std::string>{c.appended});
    EXPECT_EQ(icons.destroyed, c.destroyed);
    EXPECT_EQ(icons.shellAsked, c.shellAsked);
    EXPECT_TRUE(icons.made.empty()) << "an icon made for the row was not destroyed";
  }
}

TEST(RefreshWindowList, ListsTitledWindowsThatAreVisibleOrHiddenByUsInZOrder) {
  constexpr WindowHandle kOptions = 50;
  constexpr WindowHandle kApplication = 60;
  struct Window {
    WindowHandle handle;
    const char* title;
    bool visible;
  };
  struct Case {
    const char* name;
    std::vector<Window> desktop;  // top of the z-order first
    std::set<WindowHandle> hiddenByUs;
    std::vector<WindowHandle> rows;
  } cases[] = {
      {"filters, keeping z-order",
       {{1, "Editor", true},
        {kOptions, "Velmora 1.62", true},
        {2, "", true},
        {3, "Hidden mail", false},
        {4, "Invisible tool", false},
        {kApplication, "Velmora 1.62", true},
        {5, "Terminal", true}},
       {3},
       {1, 3, kApplication, 5}},
      {"the options window is left out even when hidden by us",
       {{kOptions, "Velmora 1.62", false}, {1, "Editor", true}},
       {kOptions},
       {1}},
      {"hidden by us but untitled", {{3, "", false}, {1, "Editor", true}}, {3}, {1}},
      {"an empty desktop", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeDesktop desktop;
    for (const Window& w : c.desktop) desktop.Add(w.handle, w.title, w.visible);
    FakeWindowIcons icons;
    icons.applicationWindow = kApplication;
    for (const Window& w : c.desktop) icons.windowsWithIcons.insert(w.handle);
    icons.imageList = {"left from the last rebuild"};

    const auto rows = RefreshWindowList(
        desktop, kOptions, [&](WindowHandle w) { return c.hiddenByUs.count(w) != 0; }, icons);

    std::vector<WindowHandle> handles;
    std::vector<std::string> expectedIcons;
    for (const WindowRow& row : rows) {
      handles.push_back(row.window);
      EXPECT_EQ(row.title, desktop.WindowTitle(row.window));
      expectedIcons.push_back(row.window == kApplication ? "image 0"
                                                         : "window " + std::to_string(row.window));
    }
    EXPECT_EQ(handles, c.rows);
    EXPECT_EQ(icons.imageList, expectedIcons);  // one icon per row, same order
    EXPECT_TRUE(icons.made.empty());
  }
}

TEST(RefreshWindowList, GrowsPastTheTableSizeWithRowsAndIconsTogether) {
  testing::FakeDesktop desktop;
  for (WindowHandle h = 1; h <= 1300; ++h) desktop.Add(h, "Window " + std::to_string(h));
  FakeWindowIcons icons;
  const auto rows = RefreshWindowList(
      desktop, 0, [](WindowHandle) { return false; }, icons);
  ASSERT_EQ(rows.size(), 1300u);
  EXPECT_EQ(icons.imageList.size(), 1300u);
  EXPECT_EQ(rows.back().window, 1300u);
  EXPECT_EQ(rows.back().title, u"Window 1300");
}

// Rows carry their window's program, so that program lines colour them too; each process is
// named once per rebuild.
TEST(CollectWindowRows, CarryEachWindowsProgramAskingEachProcessOnce) {
  testing::FakeDesktop desktop;
  desktop.Add(1, "Inbox").processId = 7;
  desktop.Add(2, "Draft").processId = 7;
  desktop.Add(3, "Elevated").processId = 9;
  desktop.programs = {{7, "C:\\Mail\\mailer.exe"}};
  const std::vector<WindowRow> rows = CollectWindowRows(desktop, 0, [](WindowHandle) { return false; });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].program, std::optional<std::u16string>(u"C:\\Mail\\mailer.exe"));
  EXPECT_EQ(rows[1].program, rows[0].program);
  EXPECT_EQ(rows[2].processId, 9u);
  EXPECT_EQ(rows[2].program, std::nullopt);
  EXPECT_EQ(desktop.programQueries, (std::map<unsigned, int>{{7, 1}, {9, 1}}));
}

TEST(HideListAfterDoubleClick, AddsThePressedRowsTitleByTheLineRule) {
  const std::vector<WindowRow> rows = {{1, u"Inbox - Mail", 7, u"C:\\Mail\\Mailer.exe"},
                                       {2, u"Editor", 8, std::nullopt}};
  struct Case {
    const char* name;
    std::u16string editor;
    int pressed;
    std::optional<std::u16string> after;
  } cases[] = {
      {"empty editor", u"", 1, u"Editor\r\n"},
      {"editor ending with a line break", u"mail\r\n", 0, u"mail\r\nInbox - Mail\r\n"},
      {"editor without one", u"mail", 1, u"mail\r\nEditor"},
      {"the same line again", u"Editor\r\n", 1, u"Editor\r\nEditor\r\n"},
      {"press not on a row", u"mail", -1, std::nullopt},
      {"press beyond the last row", u"mail", 2, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HideListAfterDoubleClick(c.editor, rows, c.pressed), c.after) << c.name;
  }
  // With Ctrl held: the line names the row's program, by the same line-break rule.
  EXPECT_EQ(HideListAfterDoubleClick(u"mail", rows, 0, true), u"mail\r\nexe:Mailer.exe");
  EXPECT_EQ(HideListAfterDoubleClick(u"", rows, 0, true), u"exe:Mailer.exe\r\n");
  EXPECT_EQ(HideListAfterDoubleClick(u"mail", rows, 1, true), std::nullopt)
      << "a program that cannot be named adds nothing";
}

}  // namespace
}  // namespace velmora
