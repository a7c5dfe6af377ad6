#include "windowlist/window_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "fake_desktop.h"
#include "hiding/hide_list.h"
#include "platform/contract.h"
#include "platform/text.h"

namespace velmora {
namespace {

using testing::FakeWindow;

// Icon look-ups that succeed as a case says, with every handle they make labelled, so that
// a test can read what went into the image list and what was destroyed. A window's own icon
// keeps its handle until the test changes it, as a window keeps the icon it was given.
class FakeWindowIcons : public WindowIconSource {
 public:
  std::map<WindowHandle, std::string> instanceModules;  // absent: no module has the handle
  std::map<WindowHandle, std::string> processFiles;     // absent: process cannot be opened
  std::map<WindowHandle, std::string> windowIcons;      // absent: gives none in time
  std::set<std::string> filesWithShellIcons;
  WindowHandle applicationWindow = 0;
  bool refuseWindowIcons = false;  // their handles are gone before the image list copies them
  std::map<WindowHandle, std::string> classIcons;  // absent: the class has none
  bool refuseClassIcons = false;  // they cannot be copied (another process's, under Wine)

  std::vector<std::string> imageList;  // labels of the icons put in, by image
  std::vector<std::string> destroyed;
  std::vector<std::string> shellAsked;
  std::vector<WindowHandle> iconsAsked;      // WindowSmallIcon, which waits for the answer
  std::vector<WindowHandle> iconsRequested;  // RequestWindowSmallIcon, which does not
  std::set<IconHandle> made;  // handles made for rows and not yet destroyed

  void SetWindowIcons(const std::vector<WindowHandle>& windows) {
    for (WindowHandle w : windows) windowIcons[w] = "window " + std::to_string(w);
  }
  // The handle the window hands out now.
  IconHandle HandleOf(WindowHandle w) { return windowIcons.count(w) ? Stable(windowIcons[w]) : 0; }

  std::string InstanceModuleFileName(WindowHandle w) override {
    auto it = instanceModules.find(w);
    return it == instanceModules.end() ? std::string() : it->second;
  }
  std::optional<std::string> ProcessMainModuleFileName(WindowHandle w) override {
    auto it = processFiles.find(w);
    if (it == processFiles.end()) return std::nullopt;
    return it->second;
  }
  // Runs inside a look-up that waits for a window, as other windows' answers can arrive then.
  std::function<void(WindowHandle)> duringLookUp;
  IconHandle WindowSmallIcon(WindowHandle w) override {
    iconsAsked.push_back(w);
    if (duringLookUp) duringLookUp(w);
    return HandleOf(w);
  }
  // A window of the program's own thread answers at once, from inside the request.
  std::function<void(WindowHandle)> answerAtOnce;
  void RequestWindowSmallIcon(WindowHandle w) override {
    iconsRequested.push_back(w);
    if (answerAtOnce) answerAtOnce(w);
  }
  IconHandle ClassSmallIcon(WindowHandle w) override {
    return classIcons.count(w) ? Stable(classIcons[w]) : 0;
  }
  std::map<WindowHandle, std::string> largeIcons;  // absent: none
  std::set<std::string> smallerThanImages;         // labels of icons smaller than the images
  std::vector<WindowHandle> largeAsked;
  IconHandle WindowLargeIcon(WindowHandle w) override {
    largeAsked.push_back(w);
    return largeIcons.count(w) ? Stable(largeIcons[w]) : 0;
  }
  bool SmallerThanImages(IconHandle icon) override {
    return smallerThanImages.count(labels[icon]) > 0;
  }
  IconHandle ShellSmallIcon(const std::string& path) override {
    shellAsked.push_back(path);
    return filesWithShellIcons.count(path) ? Make("shell " + path) : 0;
  }
  IconHandle CopyOfProgramImage(int index) override {
    return Make("image " + std::to_string(index));
  }
  bool IsApplicationWindow(WindowHandle w) override { return w == applicationWindow; }
  void ReleaseIcon(IconHandle icon) override {
    EXPECT_EQ(made.erase(icon), 1u) << "destroyed a handle not made for a row: " << labels[icon];
    destroyed.push_back(labels[icon]);
  }
  int PutIcon(int image, IconHandle icon) override {
    if (refuseWindowIcons && labels[icon].rfind("window", 0) == 0) return -1;
    if (refuseClassIcons && labels[icon].rfind("class", 0) == 0) return -1;
    if (image < 0) {
      imageList.push_back(labels[icon]);
      return static_cast<int>(imageList.size()) - 1;
    }
    EXPECT_LT(static_cast<std::size_t>(image), imageList.size()) << "no such image";
    if (static_cast<std::size_t>(image) >= imageList.size()) return -1;
    imageList[static_cast<std::size_t>(image)] = labels[icon];
    return image;
  }
  void SetImageCount(int count) override {
    EXPECT_LE(static_cast<std::size_t>(count), imageList.size());
    imageList.resize(static_cast<std::size_t>(count));
  }

 private:
  IconHandle Label(const std::string& label) {
    labels[++next] = label;
    return next;
  }
  IconHandle Stable(const std::string& label) {
    auto [it, added] = stable.try_emplace(label, 0);
    if (added) it->second = Label(label);
    return it->second;
  }
  IconHandle Make(const std::string& label) {
    IconHandle h = Label(label);
    made.insert(h);
    return h;
  }
  IconHandle next = 0;
  std::map<IconHandle, std::string> labels;
  std::map<std::string, IconHandle> stable;
};

TEST(PutWindowIcon, FallsBackAlongTheLookUpsAndDestroysExactlyWhatItMade) {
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
    if (c.windowIcon) icons.SetWindowIcons({kWindow});
    icons.filesWithShellIcons = c.shellIcons;
    if (c.applicationWindow) icons.applicationWindow = kWindow;
    icons.refuseWindowIcons = c.refuseWindowIcon;

    const WindowImage made = PutWindowIcon(icons, kWindow, -1);

    EXPECT_EQ(made.image, 0);
    EXPECT_EQ(icons.imageList, std::vector<std::string>{c.appended});
    // What the image is kept by: the window's own icon, whenever the window was asked.
    const bool asked = c.windowIcon && !c.applicationWindow;
    EXPECT_EQ(made.windowIcon, asked ? icons.HandleOf(kWindow) : 0u);
    EXPECT_EQ(icons.destroyed, c.destroyed);
    EXPECT_EQ(icons.shellAsked, c.shellAsked);
    EXPECT_TRUE(icons.made.empty()) << "an icon made for the row was not destroyed";
  }
}

// Above 96 DPI the rows' images are larger than a small icon made for 96 DPI: such an icon
// gives way to the window's large icon (scaled down, so sharp), never stretched up, unless
// the large one is no larger. The image is kept by the small icon all the same, which is what
// the window answers when it is asked again.
TEST(PutWindowIcon, ASmallIconSmallerThanTheImagesGivesWayToTheWindowsLargeIcon) {
  constexpr WindowHandle kWindow = 7;
  struct Case {
    const char* name;
    bool smallTooSmall;
    const char* large;  // nullptr: the window has none
    bool largeTooSmall;
    std::string appended;
    bool largeAsked;
  } cases[] = {
      {"small icon fits: the large one is not asked for", false, "large 7", false, "window 7",
       false},
      {"small icon too small: the large one", true, "large 7", false, "large 7", true},
      {"no large icon: the small one after all", true, nullptr, false, "window 7", true},
      {"large icon no larger: the small one", true, "large 7", true, "window 7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindowIcons icons;
    icons.SetWindowIcons({kWindow});
    if (c.smallTooSmall) icons.smallerThanImages.insert("window 7");
    if (c.large) icons.largeIcons[kWindow] = c.large;
    if (c.largeTooSmall) icons.smallerThanImages.insert(c.large);

    const WindowImage made = PutWindowIcon(icons, kWindow, -1);

    EXPECT_EQ(icons.imageList, std::vector<std::string>{c.appended});
    EXPECT_EQ(made.windowIcon, icons.HandleOf(kWindow));
    EXPECT_EQ(icons.largeAsked.size(), c.largeAsked ? 1u : 0u);
    EXPECT_TRUE(icons.destroyed.empty()) << "a window's own icon was destroyed";
  }
}

TEST(PutWindowIcon, AWindowWithoutAnIconOfItsOwnShowsItsClassIconBeforeItsProgramFiles) {
  constexpr WindowHandle kWindow = 7;
  struct Case {
    const char* name;
    bool windowIcon;
    bool classIcon;
    bool classTooSmall;
    bool refuseClassIcon;
    std::string appended;
    std::vector<std::string> destroyed;
    std::vector<std::string> shellAsked;
  } cases[] = {
      {"the window's own icon before its class's", true, true, false, false, "window 7", {}, {}},
      {"the class icon before the shell's, and stays the class's", false, true, false, false,
       "class 7", {}, {}},
      {"a class icon too small gives way to the large one", false, true, true, false, "large 7",
       {}, {}},
      {"a class icon that cannot be copied: the shell's", false, true, false, true,
       "shell app.exe", {"shell app.exe"}, {"app.exe"}},
      {"no class icon: the shell's", false, false, false, false, "shell app.exe",
       {"shell app.exe"}, {"app.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindowIcons icons;
    if (c.windowIcon) icons.SetWindowIcons({kWindow});
    if (c.classIcon) icons.classIcons[kWindow] = "class 7";
    if (c.classTooSmall) icons.smallerThanImages.insert("class 7");
    icons.largeIcons[kWindow] = "large 7";
    icons.refuseClassIcons = c.refuseClassIcon;
    icons.processFiles[kWindow] = "app.exe";
    icons.filesWithShellIcons = {"app.exe"};

    const WindowImage made = PutWindowIcon(icons, kWindow, -1);

    EXPECT_EQ(icons.imageList, std::vector<std::string>{c.appended});
    EXPECT_EQ(icons.destroyed, c.destroyed);
    EXPECT_EQ(icons.shellAsked, c.shellAsked);
    // Only the window's own answer is what a later answer is compared with.
    EXPECT_EQ(made.windowIcon, c.windowIcon ? icons.HandleOf(kWindow) : 0u);
  }
}

// The rows of the current windows, each given its image by the cache, as a rebuild makes them.
std::vector<WindowRow> RowsWithImages(Desktop& desktop, WindowHandle optionsWindow,
                                      const std::function<bool(WindowHandle)>& isInHiddenSet,
                                      WindowIconSource& icons, WindowIconCache& cache) {
  std::vector<WindowRow> rows = CollectWindowRows(desktop, optionsWindow, isInHiddenSet, &cache);
  cache.Update(rows, icons);
  return rows;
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
        {kOptions, kProgramTitleText, true},
        {2, "", true},
        {3, "Hidden mail", false},
        {4, "Invisible tool", false},
        {kApplication, kProgramTitleText, true},
        {5, "Terminal", true}},
       {3},
       {1, 3, kApplication, 5}},
      {"the options window is left out even when hidden by us",
       {{kOptions, kProgramTitleText, false}, {1, "Editor", true}},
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
    for (const Window& w : c.desktop) icons.SetWindowIcons({w.handle});
    WindowIconCache cache;

    const auto rows = RowsWithImages(
        desktop, kOptions, [&](WindowHandle w) { return c.hiddenByUs.count(w) != 0; }, icons,
        cache);

    std::vector<WindowHandle> handles;
    for (const WindowRow& row : rows) {
      handles.push_back(row.window);
      EXPECT_EQ(row.title, desktop.WindowTitle(row.window));
      ASSERT_GE(row.image, 0);
      EXPECT_EQ(icons.imageList.at(static_cast<std::size_t>(row.image)),
                row.window == kApplication ? "image 0" : "window " + std::to_string(row.window));
    }
    EXPECT_EQ(handles, c.rows);
    EXPECT_EQ(icons.imageList.size(), rows.size());  // one image per row
    EXPECT_TRUE(icons.made.empty());
  }
}

TEST(RefreshWindowList, GrowsPastTheTableSizeWithRowsAndIconsTogether) {
  testing::FakeDesktop desktop;
  for (WindowHandle h = 1; h <= 1300; ++h) desktop.Add(h, "Window " + std::to_string(h));
  FakeWindowIcons icons;
  WindowIconCache cache;
  const auto rows = RowsWithImages(
      desktop, 0, [](WindowHandle) { return false; }, icons, cache);
  ASSERT_EQ(rows.size(), 1300u);
  EXPECT_EQ(icons.imageList.size(), 1300u);
  EXPECT_EQ(rows.back().image, 1299);
  EXPECT_EQ(rows.back().window, 1300u);
  EXPECT_EQ(rows.back().title, u"Window 1300");
}

// A list of rows kept between rebuilds, as the window list keeps one.
struct KeptList {
  testing::FakeDesktop desktop;
  FakeWindowIcons icons;
  WindowIconCache cache;
  std::vector<WindowRow> rows;

  void Refresh() {
    icons.iconsAsked.clear();
    icons.iconsRequested.clear();
    desktop.processIdQueries.clear();
    desktop.programQueries.clear();
    rows = RowsWithImages(desktop, 0, [](WindowHandle) { return false; }, icons, cache);
    EXPECT_EQ(static_cast<int>(icons.imageList.size()), cache.ImageCount());
    EXPECT_TRUE(icons.made.empty());
  }
  // Every row drawn, as a paint of the whole list draws them; a row whose window has another
  // owner now takes it, as the list's rows do.
  void DrawAll() {
    for (WindowRow& row : rows) {
      if (cache.Confirm(row.window, desktop, icons)) {
        const WindowIconCache::KnownWindow* now = cache.Known(row.window);
        ASSERT_NE(now, nullptr);
        row.processId = now->processId;
        row.program = now->program;
        row.image = now->image;
      }
    }
  }
  // The label of the icon a row shows.
  std::string IconOf(WindowHandle w) const {
    for (const WindowRow& row : rows)
      if (row.window == w) return icons.imageList.at(static_cast<std::size_t>(row.image));
    return "no row";
  }
};

TEST(WindowIconCache, LooksUpIconsOnlyForNewWindowsAndWindowsWhoseIconOrOwnerChanged) {
  KeptList list;
  list.desktop.Add(1, "Editor");
  list.desktop.Add(2, "Mail");
  list.desktop.Add(3, "Terminal").processId = 7;
  list.icons.SetWindowIcons({1, 2, 3});
  list.Refresh();
  EXPECT_EQ(list.icons.iconsAsked, (std::vector<WindowHandle>{1, 2, 3}));
  list.DrawAll();
  EXPECT_TRUE(list.icons.iconsRequested.empty()) << "just looked up";

  // Nothing changed but a new window: only it is looked up. Each other window is asked,
  // without waiting, for its icon handle when its row is drawn, once per rebuild.
  list.desktop.Add(4, "New window");
  list.Refresh();
  EXPECT_EQ(list.icons.iconsAsked, std::vector<WindowHandle>{4});
  EXPECT_TRUE(list.icons.iconsRequested.empty()) << "no row drawn yet";
  list.DrawAll();
  list.DrawAll();
  EXPECT_EQ(list.icons.iconsRequested, (std::vector<WindowHandle>{1, 2, 3}));
  EXPECT_EQ(list.cache.AwaitedAnswers(), 3u);

  // The same handle again changes nothing; another one remakes that window's image in place.
  const std::vector<std::string> imagesBefore = list.icons.imageList;
  EXPECT_FALSE(list.cache.IconAnswered(1, list.icons.HandleOf(1), list.icons));
  list.icons.windowIcons[2] = "window 2, new icon";
  EXPECT_TRUE(list.cache.IconAnswered(2, list.icons.HandleOf(2), list.icons));
  EXPECT_EQ(list.IconOf(2), "window 2, new icon");
  EXPECT_EQ(list.icons.imageList.size(), imagesBefore.size());
  EXPECT_EQ(list.icons.iconsAsked, std::vector<WindowHandle>{4}) << "the answer is not asked again";
  EXPECT_FALSE(list.cache.IconAnswered(2, list.icons.HandleOf(2), list.icons));
  EXPECT_FALSE(list.cache.IconAnswered(99, 5, list.icons)) << "an answer of no listed window";
  // A window too slow for the look-up (it gave none then) but not for its answer: the image is
  // made from the answer, and the same answer again changes nothing.
  list.icons.windowIcons[4] = "window 4, answered late";
  EXPECT_TRUE(list.cache.IconAnswered(4, list.icons.HandleOf(4), list.icons));
  EXPECT_FALSE(list.cache.IconAnswered(4, list.icons.HandleOf(4), list.icons));
  EXPECT_EQ(list.IconOf(4), "window 4, answered late");

  // Window 3 has not answered yet, so it is not asked again. The owners of known windows are
  // asked only when their rows are drawn, and their programs not at all.
  list.desktop.programs = {{7, "C:\\Tools\\term.exe"}, {8, "C:\\Other\\other.exe"}};
  list.Refresh();
  EXPECT_TRUE(list.desktop.processIdQueries.empty());
  EXPECT_TRUE(list.desktop.programQueries.empty());
  list.DrawAll();
  list.DrawAll();
  EXPECT_TRUE(list.icons.iconsAsked.empty());
  EXPECT_EQ(list.icons.iconsRequested, (std::vector<WindowHandle>{1, 2, 4}));
  EXPECT_EQ(list.desktop.processIdQueries, (std::map<unsigned, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));

  // A handle that now names a window of another process gets that window's icon, in its old
  // image, and its row the new owner, when the row is drawn.
  const int terminalImage = list.rows[2].image;
  list.desktop.Find(3)->processId = 8;
  list.icons.windowIcons[3] = "window 3 of process 8";
  list.Refresh();
  EXPECT_TRUE(list.icons.iconsAsked.empty());
  list.DrawAll();
  EXPECT_EQ(list.icons.iconsAsked, std::vector<WindowHandle>{3});
  EXPECT_EQ(list.rows[2].image, terminalImage);
  EXPECT_EQ(list.rows[2].processId, 8u);
  EXPECT_EQ(list.rows[2].program, std::optional<std::u16string>(u"C:\\Other\\other.exe"));
  EXPECT_EQ(list.IconOf(3), "window 3 of process 8");
}

// A window of the program's own thread answers inside the request, and other windows'
// answers can arrive while a look-up waits for a window: each is taken, the latter once the
// look-up is done.
TEST(WindowIconCache, TakesAnswersThatComeInsideARequestOrALookUp) {
  KeptList list;
  list.desktop.Add(1, "About");
  list.desktop.Add(2, "Editor");
  list.icons.SetWindowIcons({1, 2});
  list.Refresh();
  list.Refresh();
  list.icons.windowIcons[1] = "window 1, new icon";
  list.icons.answerAtOnce = [&](WindowHandle w) {
    if (w == 1) list.cache.IconAnswered(w, list.icons.HandleOf(w), list.icons);
  };
  list.DrawAll();
  EXPECT_EQ(list.IconOf(1), "window 1, new icon");

  list.desktop.Add(3, "Opened meanwhile");
  list.icons.SetWindowIcons({3});
  list.icons.windowIcons[2] = "window 2, new icon";
  list.icons.duringLookUp = [&](WindowHandle) {
    EXPECT_FALSE(list.cache.IconAnswered(2, list.icons.HandleOf(2), list.icons)) << "kept";
  };
  list.Refresh();
  EXPECT_EQ(list.IconOf(2), "window 2, new icon");
  EXPECT_EQ(list.IconOf(3), "window 3");
  EXPECT_EQ(list.IconOf(1), "window 1, new icon");
  EXPECT_EQ(list.cache.AwaitedAnswers(), 0u);
}

TEST(WindowIconCache, GoneWindowsFreeTheirImagesForNewOnesAndTheListShrinksAtItsEnd) {
  KeptList list;
  for (WindowHandle w : {1, 2, 3}) list.desktop.Add(w, "Window " + std::to_string(w));
  list.icons.SetWindowIcons({1, 2, 3, 4, 5});
  list.Refresh();
  ASSERT_EQ(list.cache.ImageCount(), 3);
  const int freed = list.rows[1].image;

  // Closed and opened in the same rebuild: the new window takes the closed one's image.
  list.desktop.Find(2)->exists = false;
  list.desktop.Add(4, "Window 4");
  list.Refresh();
  EXPECT_EQ(list.cache.ImageCount(), 3);
  EXPECT_EQ(list.rows.back().image, freed);
  EXPECT_EQ(list.IconOf(4), "window 4");
  EXPECT_EQ(list.IconOf(1), "window 1");
  EXPECT_EQ(list.IconOf(3), "window 3");

  // A long run of windows opened and closed one at a time never grows the image list.
  for (int i = 0; i < 200; ++i) {
    list.desktop.Find(4 + static_cast<WindowHandle>(i))->exists = false;
    const WindowHandle next = 5 + static_cast<WindowHandle>(i);
    list.desktop.Add(next, "Window " + std::to_string(next));
    list.icons.SetWindowIcons({next});
    list.Refresh();
    ASSERT_EQ(list.cache.ImageCount(), 3) << "after " << i + 1 << " windows";
    ASSERT_EQ(list.IconOf(next), "window " + std::to_string(next));
  }

  // Closing the windows whose images lie at the end shrinks the image list; an image freed in
  // the middle stays for the next new window.
  for (testing::FakeWindow& w : list.desktop.windows) w.exists = w.handle == 204;
  list.Refresh();
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(list.cache.ImageCount(), list.rows[0].image + 1);
  EXPECT_EQ(list.IconOf(204), "window 204");
}

TEST(ListDifference, EditsTurnTheOldRowsIntoTheNewWithTheFewestChanges) {
  using Rows = std::vector<std::pair<WindowHandle, std::u16string>>;
  struct Case {
    const char* name;
    Rows before, after;
    std::size_t edits;
  } cases[] = {
      {"nothing changed", {{1, u"A"}, {2, u"B"}, {3, u"C"}}, {{1, u"A"}, {2, u"B"}, {3, u"C"}}, 0},
      {"a window opened", {{1, u"A"}, {3, u"C"}}, {{1, u"A"}, {2, u"B"}, {3, u"C"}}, 1},
      {"a window opened on top", {{1, u"A"}}, {{2, u"B"}, {1, u"A"}}, 1},
      {"a window closed", {{1, u"A"}, {2, u"B"}, {3, u"C"}}, {{1, u"A"}, {3, u"C"}}, 1},
      {"a window moved to the top",
       {{1, u"A"}, {2, u"B"}, {3, u"C"}, {4, u"D"}},
       {{3, u"C"}, {1, u"A"}, {2, u"B"}, {4, u"D"}},
       2},
      {"two windows swapped", {{1, u"A"}, {2, u"B"}}, {{2, u"B"}, {1, u"A"}}, 2},
      {"a window retitled", {{1, u"A"}, {2, u"B"}}, {{1, u"A"}, {2, u"B2"}}, 2},
      {"all changed", {{1, u"A"}, {2, u"B"}}, {{3, u"C"}, {4, u"D"}, {5, u"E"}}, 5},
      {"from none", {}, {{1, u"A"}, {2, u"B"}}, 2},
      {"to none", {{1, u"A"}, {2, u"B"}}, {}, 2},
      {"reversed", {{1, u"A"}, {2, u"B"}, {3, u"C"}}, {{3, u"C"}, {2, u"B"}, {1, u"A"}}, 4},
  };
  auto rowsOf = [](const Rows& rows) {
    std::vector<WindowRow> out;
    for (const auto& [window, title] : rows) {
      WindowRow row;
      row.window = window;
      row.title = title;
      out.push_back(row);
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<WindowRow> before = rowsOf(c.before), after = rowsOf(c.after);
    const std::vector<ListEdit> edits = ListDifference(before, after);
    EXPECT_EQ(edits.size(), c.edits);
    // Applied in order to the list as it stands, the edits make it the new rows.
    Rows list = c.before;
    for (const ListEdit& edit : edits) {
      if (edit.insert) {
        ASSERT_LE(edit.index, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(edit.index), c.after[edit.index]);
      } else {
        ASSERT_LT(edit.index, list.size());
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(edit.index));
      }
    }
    EXPECT_EQ(list, c.after);
  }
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

// A window the program hid (or is showing again) keeps its row whether or not it is visible
// yet; the only one that has none is visible and cloaked where the user cannot see it.
TEST(CollectWindowRows, TheHiddenSetsWindowsAreListedUnlessVisibleButCloaked) {
  testing::FakeDesktop desktop;
  desktop.Add(1, "Hidden", /*visible=*/false);
  desktop.Add(2, "Hidden and cloaked", /*visible=*/false).cloaking = Cloaking::kHidden;
  desktop.Add(3, "Shown again, cloaked").cloaking = Cloaking::kHidden;
  desktop.Add(4, "Shown again");
  desktop.Add(5, "Invisible, not hidden by us", /*visible=*/false);
  desktop.Add(6, "Cloaked, not hidden by us").cloaking = Cloaking::kHidden;
  const std::vector<WindowRow> rows =
      CollectWindowRows(desktop, 0, [](WindowHandle w) { return w <= 4; });
  std::vector<WindowHandle> listed;
  for (const WindowRow& row : rows) listed.push_back(row.window);
  EXPECT_EQ(listed, (std::vector<WindowHandle>{1, 2, 4}));
}

// The rows of the desktop Windows shows: a cloaked window the user cannot see has none (one on
// another virtual desktop has one); a Store app's frame names its app's program, never the frame
// host; each row knows the nearest listed window up its owner chain, so that the owned windows
// of a window the hide list names are coloured as the next hide takes them.
TEST(CollectWindowRows, ListWhatTheUserSeesWithStoreAppsProgramsAndOwnedWindowsTaken) {
  testing::FakeDesktop desktop;
  desktop.Add(1, "Find what").owner = 3;
  desktop.Add(2, "Colour picker").owner = 4;
  desktop.Add(3, "Report - Editor");
  desktop.Add(4, "Palette", /*visible=*/false).owner = 3;  // an invisible owner between
  desktop.Add(5, "Suspended app").cloaking = Cloaking::kHidden;
  desktop.Add(6, "On desktop 2").cloaking = Cloaking::kOtherDesktop;
  for (const auto& [handle, app] : {std::pair<WindowHandle, unsigned>{7, 600}, {8, 0}}) {
    FakeWindow& frame = desktop.Add(handle, handle == 7 ? "Calculator" : "Photos");
    frame.processId = 500;
    frame.frame = true;
    frame.appProcessId = app;
  }
  desktop.Add(9, "Notes");
  desktop.programs = {{100, "C:\\Tools\\notes.exe"},
                      {500, "C:\\Windows\\System32\\ApplicationFrameHost.exe"},
                      {600, "C:\\Program Files\\WindowsApps\\Calc\\CalculatorApp.exe"}};
  const std::vector<WindowRow> rows =
      CollectWindowRows(desktop, 0, [](WindowHandle) { return false; });
  std::vector<WindowHandle> listed;
  for (const WindowRow& row : rows) listed.push_back(row.window);
  EXPECT_EQ(listed, (std::vector<WindowHandle>{1, 2, 3, 6, 7, 8, 9}));
  EXPECT_TRUE(desktop.ownerQueries.empty()) << "owners are asked for the rows drawn, not here";
  OwnerLinks links;
  links.Reset(rows);
  EXPECT_EQ(links.OwnerRow(rows, 1, desktop), 2) << "through the invisible palette";
  EXPECT_EQ(links.OwnerRow(rows, 0, desktop), 2);
  EXPECT_EQ(links.OwnerRow(rows, 2, desktop), -1);
  EXPECT_EQ(links.OwnerRow(rows, 1, desktop), 2);
  EXPECT_EQ(desktop.ownerQueries, (std::map<unsigned, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}))
      << "each window asked once, the palette's answer kept for the rows above it";
  EXPECT_EQ(rows[4].program, std::optional<std::u16string>(
                                 u"C:\\Program Files\\WindowsApps\\Calc\\CalculatorApp.exe"));
  EXPECT_EQ(rows[5].program, std::nullopt) << "a frame whose app is not found names no program";
  EXPECT_EQ(HideListAfterDoubleClick(u"", rows, 4, true), u"exe:CalculatorApp.exe\r\n");
  EXPECT_EQ(HideListAfterDoubleClick(u"", rows, 5, true), std::nullopt);

  testing::FakeText text;
  const auto taken = [&](const char* list) {
    const HideList hideList(Utf8ToUtf16(list), text);
    std::vector<WindowHandle> windows;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (TakenByNextHide(
              rows, i,
              [&](const WindowRow& r) {
                return hideList.Matches(r.title, r.program ? &*r.program : nullptr);
              },
              [&](std::size_t row) { return links.OwnerRow(rows, row, desktop); }))
        windows.push_back(rows[i].window);
    return windows;
  };
  EXPECT_EQ(taken("editor"), (std::vector<WindowHandle>{1, 2, 3}));
  EXPECT_EQ(taken("find"), (std::vector<WindowHandle>{1})) << "an owned window goes alone";
  EXPECT_EQ(taken("exe:CalculatorApp.exe"), (std::vector<WindowHandle>{7}));
  EXPECT_EQ(taken("exe:ApplicationFrameHost.exe"), (std::vector<WindowHandle>{}));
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

// The line that Ctrl + double-click adds names the row's program, and only that program, also
// when its file name has a blank at an end (which reading a line trims).
TEST(HideListAfterDoubleClick, TheAddedProgramLineMatchesTheRowItCameFrom) {
  const struct {
    const char* name;
    std::u16string program, line;
    std::u16string other;  // a program the line must not name
  } cases[] = {
      {"a plain name", u"C:\\Mail\\Mailer.exe", u"exe:Mailer.exe", u"C:\\Mail\\Other.exe"},
      {"a blank first", u"C:\\Mail\\ Mailer.exe", u"exe:C:\\Mail\\ Mailer.exe",
       u"C:\\Mail\\Mailer.exe"},
      {"a blank last", u"C:\\Mail\\Mailer.exe ", u"exe:C:\\Mail\\Mailer.exe ",
       u"D:\\Mailer.exe "},
      {"a tab first", u"C:\\Mail\\\tMailer.exe", u"exe:C:\\Mail\\\tMailer.exe",
       u"C:\\Mail\\Mailer.exe"},
  };
  testing::FakeText text;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<WindowRow> rows = {{1, u"Inbox", 7, c.program}};
    const std::optional<std::u16string> after = HideListAfterDoubleClick(u"", rows, 0, true);
    ASSERT_EQ(after, c.line + u"\r\n");
    const HideList list(*after, text);
    EXPECT_TRUE(list.Matches(u"Inbox", &c.program));
    EXPECT_FALSE(list.Matches(u"Inbox", &c.other));
  }
}

}  // namespace
}  // namespace velmora
