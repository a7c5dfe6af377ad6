#include "hiding/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "fake_desktop.h"
#include "platform/text.h"

namespace velmora {
namespace {

using testing::FakeWindow;

// Notes each call, into its own list or, given one, into the desktop's log of changes, so
// that the order of the calls and the changes shows.
class RecordingObserver : public EngineObserver {
 public:
  explicit RecordingObserver(std::vector<std::string>* log = nullptr)
      : log_(log ? *log : events) {}
  std::vector<std::string> events;
  void HiddenStateChanged(bool hidden) override { log_.push_back(hidden ? "hidden" : "normal"); }
  // Each window with its owner: "record 1:100 5:100".
  void AboutToHide(const std::vector<WindowHandle>& w,
                   const std::vector<std::uint32_t>& owners) override {
    std::string text = "record";
    for (std::size_t i = 0; i < w.size(); ++i)
      text += " " + std::to_string(w[i]) + ":" + std::to_string(owners.at(i));
    log_.push_back(text);
  }
  void Restored() override { log_.push_back("restored"); }
  void WindowListStale() override { log_.push_back("rebuild"); }

 private:
  std::vector<std::string>& log_;
};

class EngineTest : public ::testing::Test {
 protected:
  testing::FakeDesktop desktop;
  testing::FakeText ansi;
  RecordingObserver observer;
  // The list as the program keeps it: prepared when the editor's text changes.
  HideList prepared{ansi};
  HideEngine engine{desktop, [this]() -> const HideList& { return prepared; }, observer};
  void SetEditor(const std::string& utf8) { prepared = HideList(Utf8ToUtf16(utf8), ansi); }

  void SetUp() override {
    desktop.Add(1, "Inbox - Mail");
    desktop.Add(2, "Notepad");
    desktop.Add(3, "Mail draft", /*visible=*/false);
    desktop.Add(4, "");
    desktop.Add(5, "mail server console");
  }
};

TEST_F(EngineTest, HidesExactlyTheMatchingVisibleTitledWindowsAndShowsThemAgain) {
  SetEditor("mail");
  engine.ToggleHide();
  EXPECT_TRUE(engine.IsHidden());
  EXPECT_EQ(engine.HiddenWindows(), (std::vector<WindowHandle>{1, 5}));
  EXPECT_EQ(desktop.log, (std::vector<std::string>{"hide 1", "hide 5"}));
  EXPECT_FALSE(desktop.Visible(1));
  EXPECT_TRUE(desktop.Visible(2));
  EXPECT_TRUE(engine.IsInHiddenSet(5));
  EXPECT_FALSE(engine.IsInHiddenSet(3));
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"record 1:100 5:100", "hidden", "rebuild"}));

  engine.ToggleHide();
  EXPECT_FALSE(engine.IsHidden());
  EXPECT_EQ(engine.HiddenCount(), 0);
  EXPECT_TRUE(desktop.Visible(1));
  EXPECT_TRUE(desktop.Visible(5));
  EXPECT_FALSE(desktop.Visible(3));  // never ours to show
  EXPECT_EQ(desktop.log.back(), "show 5");
  EXPECT_EQ(observer.events.back(), "rebuild");
  EXPECT_FALSE(engine.IsInHiddenSet(1));
}

// The windows are hidden and shown before the work that can wait (captions, the tray
// picture, the list), and the record is written before the first hide.
TEST_F(EngineTest, IssuesTheHidesAndShowsBeforeTheWorkThatCanWait) {
  RecordingObserver interleaved(&desktop.log);
  HideEngine ordered(desktop, [this]() -> const HideList& { return prepared; }, interleaved);
  SetEditor("mail");
  ordered.ToggleHide();
  ordered.ToggleHide();
  EXPECT_EQ(desktop.log,
            (std::vector<std::string>{"record 1:100 5:100", "hide 1", "hide 5", "hidden", "rebuild",
                                      "show 1", "show 5", "normal", "restored", "rebuild"}));
}

// A hidden window's owner is asked once per hide, for the record and the hide alike, and
// given to the show at the restore; other windows' owners are not asked at all.
TEST_F(EngineTest, AsksEachHiddenWindowsOwnerOnce) {
  desktop.windows[4].processId = 300;
  SetEditor("mail");
  engine.ToggleHide();
  engine.ToggleHide();
  EXPECT_EQ(desktop.processIdQueries, (std::map<unsigned, int>{{1, 1}, {5, 1}}));
  EXPECT_EQ(observer.events.front(), "record 1:100 5:300");
  // The fake logs an owner that is not the window's own.
  EXPECT_EQ(desktop.log, (std::vector<std::string>{"hide 1", "hide 5", "show 1", "show 5"}));

  desktop.processIdQueries.clear();
  desktop.programs = {{300, "C:\\Mail\\mailer.exe"}};
  SetEditor("exe:mailer.exe\r\nnotepad");
  engine.ToggleHide();
  EXPECT_EQ(engine.HiddenWindows(), (std::vector<WindowHandle>{2, 5}));
  EXPECT_EQ(desktop.processIdQueries, (std::map<unsigned, int>{{1, 1}, {2, 1}, {5, 1}}))
      << "a list that names programs asks each visible titled window's owner, once";
}

TEST_F(EngineTest, EmptyHideListStillEntersTheHiddenStateWithoutRebuilding) {
  for (const char* list : {"", "\r\n\r\n"}) {
    observer.events.clear();
    SetEditor(list);
    engine.ToggleHide();
    EXPECT_TRUE(engine.IsHidden());
    EXPECT_EQ(engine.HiddenCount(), 0);
    engine.ToggleHide();
    EXPECT_FALSE(engine.IsHidden());
    EXPECT_EQ(observer.events, (std::vector<std::string>{"hidden", "normal"}));
    EXPECT_TRUE(desktop.log.empty());
  }
}

TEST_F(EngineTest, WindowClosedWhileHiddenIsSkippedAtRestore) {
  SetEditor("mail");
  engine.HideMatchingWindows();
  desktop.Find(1)->exists = false;
  desktop.log.clear();
  engine.RestoreHiddenWindows();
  EXPECT_EQ(desktop.log, (std::vector<std::string>{"show 5"}));
}

TEST_F(EngineTest, RestoreShowsWhatWasRecordedWhateverTheListSaysNow) {
  SetEditor("mail");
  engine.HideMatchingWindows();
  SetEditor("notepad");
  engine.RestoreHiddenWindows();
  EXPECT_TRUE(desktop.Visible(1));
  EXPECT_TRUE(desktop.Visible(5));
  EXPECT_TRUE(desktop.Visible(2));
  EXPECT_EQ(desktop.log, (std::vector<std::string>{"hide 1", "hide 5", "show 1", "show 5"}));
}

TEST_F(EngineTest, RestoreAtShutdownWorksInEitherState) {
  engine.RestoreHiddenWindows();  // normal state: nothing to show
  EXPECT_TRUE(desktop.log.empty());
  EXPECT_EQ(observer.events, (std::vector<std::string>{"normal"}));

  SetEditor("mail");
  engine.HideMatchingWindows();
  engine.RestoreHiddenWindows();
  EXPECT_TRUE(desktop.Visible(1));
  EXPECT_TRUE(desktop.Visible(5));
}

TEST_F(EngineTest, WindowShownMeanwhileIsShownAgainHarmlessly) {
  SetEditor("notepad");
  engine.HideMatchingWindows();
  desktop.Find(2)->visible = true;
  engine.RestoreHiddenWindows();
  EXPECT_TRUE(desktop.Visible(2));
  EXPECT_EQ(desktop.log.back(), "show 2");
}

// Hides and shows go out without waiting; a program that takes one late has not caught up
// until its window is out of view, or in view again. A closed window has nothing to take.
TEST_F(EngineTest, TheWindowsHaveCaughtUpOnlyOnceEachHasTakenTheLastAction) {
  SetEditor("mail");
  EXPECT_TRUE(engine.WindowsCaughtUp());
  engine.HideMatchingWindows();
  EXPECT_TRUE(engine.WindowsCaughtUp());
  desktop.Find(5)->visible = true;  // its program has not taken the hide yet
  EXPECT_FALSE(engine.WindowsCaughtUp());
  desktop.Find(5)->visible = false;
  engine.RestoreHiddenWindows();
  EXPECT_TRUE(engine.WindowsCaughtUp());
  desktop.Find(1)->visible = false;  // nor this show
  EXPECT_FALSE(engine.WindowsCaughtUp());
  desktop.Find(1)->exists = false;
  EXPECT_TRUE(engine.WindowsCaughtUp());
}

// A hide reads the prepared list and never the lines again: only each title is upper-cased.
TEST_F(EngineTest, AHideNeverParsesTheHideList) {
  std::string longList;
  for (int i = 0; i < 1000; ++i) longList += "fragment " + std::to_string(i) + "\r\n";
  SetEditor(longList + "mail");
  const int afterPreparing = ansi.upperCalls;
  // Each line once, where not many lines together.
  EXPECT_GE(afterPreparing, 1);
  EXPECT_LE(afterPreparing, 1001);
  for (int round = 0; round < 3; ++round) {
    engine.HideMatchingWindows();
    engine.RestoreHiddenWindows();
  }
  EXPECT_EQ(ansi.upperCalls - afterPreparing, 3 * 3) << "three titled, visible windows per hide";
}

// A program line hides every window of that program, whatever its title; each process is
// named once per hide, and not at all for a list that names no program.
TEST_F(EngineTest, ProgramLinesHideThatProgramsWindowsAndNameEachProcessOnce) {
  desktop.windows[0].processId = 200;  // "Inbox - Mail"
  desktop.windows[4].processId = 200;  // "mail server console"
  desktop.programs = {{100, "C:\\Windows\\notepad.exe"}, {200, "D:\\Mail\\mailer.exe"}};
  SetEditor("exe:MAILER.exe");
  engine.HideMatchingWindows();
  EXPECT_EQ(engine.HiddenWindows(), (std::vector<WindowHandle>{1, 5}));
  EXPECT_EQ(desktop.programQueries, (std::map<unsigned, int>{{100, 1}, {200, 1}}));
  engine.RestoreHiddenWindows();

  desktop.programQueries.clear();
  SetEditor("notepad");
  engine.HideMatchingWindows();
  EXPECT_EQ(engine.HiddenWindows(), (std::vector<WindowHandle>{2}));
  EXPECT_TRUE(desktop.programQueries.empty());
}

// The desktop Windows shows and Wine does not: windows that own windows, refused hides,
// cloaking, Store app frames. Each case's windows are listed top of the z-order first, with
// every owned window above its owner, as Windows keeps them.
struct FamilyCase {
  const char* name;
  std::vector<FakeWindow> windows;
  const char* hideList;
  std::vector<WindowHandle> recorded;  // the record, in restore order
  std::vector<WindowHandle> hidden;    // the hidden set once the hide has settled
  std::vector<std::string> restore;    // the desktop's log of the restore
};

FakeWindow Window(WindowHandle handle, std::string title, WindowHandle owner = 0) {
  FakeWindow w;
  w.handle = handle;
  w.title = std::move(title);
  w.owner = owner;
  return w;
}
FakeWindow Invisible(FakeWindow w) {
  w.visible = false;
  return w;
}
FakeWindow Refusing(FakeWindow w) {
  w.refusesHide = true;
  return w;
}
FakeWindow ShowingItself(FakeWindow w) {
  w.showsItselfAgain = true;
  return w;
}
FakeWindow Cloaked(FakeWindow w, Cloaking how, std::uint8_t desktop = 0) {
  w.cloaking = how;
  w.desktop[0] = desktop;
  return w;
}
FakeWindow OfProcess(FakeWindow w, unsigned processId) {
  w.processId = processId;
  return w;
}
// A Store app's frame: a window of the frame host (process 500) whose core window belongs to
// the app's process (0: detached, the app not found).
FakeWindow Frame(WindowHandle handle, std::string title, unsigned appProcessId) {
  FakeWindow w = Window(handle, std::move(title));
  w.processId = 500;
  w.frame = true;
  w.appProcessId = appProcessId;
  return w;
}

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class EngineFamilies : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(EngineFamilies, TakesWhatTheUserSeesWithItsOwnedWindowsAndRestoresOwnersFirst) {
  const FamilyCase& c = GetParam();
  testing::FakeDesktop desktop;
  desktop.windows = c.windows;
  desktop.programs = {{1, "C:\\Velmora\\velmora.exe"},
                      {100, "C:\\Tools\\editor.exe"},
                      {500, "C:\\Windows\\System32\\ApplicationFrameHost.exe"},
                      {600, "C:\\Program Files\\WindowsApps\\Calc\\CalculatorApp.exe"},
                      {700, "C:\\Program Files\\WindowsApps\\Photos\\Photos.exe"}};
  testing::FakeText ansi;
  RecordingObserver observer;
  const HideList list(Utf8ToUtf16(c.hideList), ansi);
  HideEngine engine(
      desktop, [&]() -> const HideList& { return list; }, observer);

  engine.HideMatchingWindows();
  std::string record = "record";
  for (WindowHandle w : c.recorded)
    record += " " + std::to_string(w) + ":" + std::to_string(desktop.Find(w)->processId);
  if (c.recorded.empty()) {
    EXPECT_TRUE(observer.events.empty() || observer.events.front() != "record");
  } else {
    EXPECT_EQ(observer.events.front(), record);
  }
  // Each window is asked to hide once, whatever it matched through.
  std::vector<std::string> hides;
  for (WindowHandle w : c.recorded) hides.push_back("hide " + std::to_string(w));
  EXPECT_EQ(desktop.log, hides);

  desktop.Settle();
  engine.SettleHide();
  EXPECT_EQ(engine.HiddenWindows(), c.hidden);
  EXPECT_EQ(engine.HiddenDesktops().size(), engine.HiddenWindows().size());
  // What did not go is named, and only that.
  std::vector<WindowHandle> notHidden;
  for (WindowHandle w : c.recorded)
    if (std::find(c.hidden.begin(), c.hidden.end(), w) == c.hidden.end()) notHidden.push_back(w);
  std::vector<WindowHandle> named = engine.WindowsNotHidden();
  std::sort(named.begin(), named.end());
  std::sort(notHidden.begin(), notHidden.end());
  EXPECT_EQ(named, notHidden);

  desktop.log.clear();
  engine.RestoreHiddenWindows();
  EXPECT_EQ(desktop.log, c.restore);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, EngineFamilies,
    ::testing::Values(
        FamilyCase{"OwnerMatches",
                   {Window(10, "Find what", 12), Window(11, "", 12), Window(12, "Report - Editor"),
                    Window(13, "Other"), Window(14, "Palette", 13)},
                   "editor",
                   {12, 11, 10},
                   {12, 11, 10},
                   {"show 12", "show 11", "show 10"}},
        FamilyCase{"OwnedMatchesAlone",
                   {Window(10, "Editor find", 12), Window(12, "Main window")},
                   "editor",
                   {10},
                   {10},
                   {"show 10"}},
        FamilyCase{"BothMatchAndEachIsHiddenOnce",
                   {Window(10, "Editor find", 12), Window(12, "Editor main")},
                   "editor",
                   {12, 10},
                   {12, 10},
                   {"show 12", "show 10"}},
        FamilyCase{"ChainsThroughOwnedAndInvisibleOwners",
                   {Window(8, "Colour picker", 9), Window(9, "Properties", 12),
                    Window(10, "Tool tip", 11), Invisible(Window(11, "Hidden owner", 12)),
                    Window(12, "Editor"), Window(13, "Unrelated")},
                   "editor",
                   {12, 10, 9, 8},
                   {12, 10, 9, 8},
                   {"show 12", "show 10", "show 9", "show 8"}},
        FamilyCase{"TwoFamiliesInZOrder",
                   {Window(10, "Find", 11), Window(11, "Editor one"), Window(12, "Find", 13),
                    Window(13, "Editor two")},
                   "editor",
                   {11, 10, 13, 12},
                   {11, 10, 13, 12},
                   {"show 11", "show 10", "show 13", "show 12"}},
        FamilyCase{"RefusedHideIsNotHiddenNorShown",
                   {Refusing(Window(10, "Editor (Administrator)")), Window(11, "Editor")},
                   "editor",
                   {10, 11},
                   {11},
                   {"show 11"}},
        // Shown again at the restore all the same, after the others: its hide may still
        // wait in its program's queue, and the show then lands behind it.
        FamilyCase{"WindowThatShowsItselfAgainLeavesTheSet",
                   {ShowingItself(Window(10, "Editor")), Window(11, "Editor two")},
                   "editor",
                   {10, 11},
                   {11},
                   {"show 11", "show 10"}},
        FamilyCase{"RefusedOwnedWindowLeavesItsOwnerHidden",
                   {Refusing(Window(10, "Find", 11)), Window(11, "Editor")},
                   "editor",
                   {11, 10},
                   {11},
                   {"show 11"}},
        FamilyCase{"CloakedWindowsTheUserCannotSeeStay",
                   {Cloaked(Window(10, "Editor suspended"), Cloaking::kHidden),
                    Cloaked(Window(11, "Find", 12), Cloaking::kHidden), Window(12, "Editor")},
                   "editor",
                   {12},
                   {12},
                   {"show 12"}},
        FamilyCase{"WindowsOnOtherDesktopsGoAndComeBackThere",
                   {Cloaked(Window(10, "Find", 11), Cloaking::kOtherDesktop, 2),
                    Cloaked(Window(11, "Editor"), Cloaking::kOtherDesktop, 2),
                    Cloaked(OfProcess(Window(12, "Editor of ours"), 1), Cloaking::kOtherDesktop, 3),
                    Window(13, "Editor here")},
                   "editor",
                   {11, 10, 12, 13},
                   {11, 10, 12, 13},
                   {"show 11", "move 11 to desktop 2", "show 10", "move 10 to desktop 2", "show 12",
                    "move 12 to desktop 3", "show 13"}},
        FamilyCase{"StoreAppFrameGoesByItsAppsProgram",
                   {Frame(10, "Calculator", 600), Frame(11, "Photos", 700),
                    OfProcess(Window(12, "Notes"), 100)},
                   "exe:CalculatorApp.exe",
                   {10},
                   {10},
                   {"show 10"}},
        FamilyCase{"FrameNeverStandsForTheFrameHost",
                   {Frame(10, "Calculator", 0), Frame(11, "Photos", 700),
                    OfProcess(Window(12, "Host window"), 500)},
                   "exe:applicationframehost.exe\r\nexe:Photos.exe",
                   {11, 12},
                   {11, 12},
                   {"show 11", "show 12"}},
        FamilyCase{"FrameThatIsRefusedIsNotHidden",
                   {Refusing(Frame(10, "Calculator", 600))},
                   "exe:CalculatorApp.exe",
                   {10},
                   {},
                   {}}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

// A refused hide is told to the observer (the record drops the window) before the state
// changes; a window still visible when the hide settles is told then.
TEST(EngineRefusals, TellsTheObserverWhichWindowsTheHideDidNotTake) {
  class Observer : public RecordingObserver {
   public:
    void HideNotTaken(const std::vector<WindowHandle>& w) override {
      std::string text = "not taken";
      for (WindowHandle h : w) text += " " + std::to_string(h);
      events.push_back(text);
    }
  } observer;
  testing::FakeDesktop desktop;
  desktop.windows = {Refusing(Window(1, "Editor admin")), ShowingItself(Window(2, "Editor")),
                     Window(3, "Editor three")};
  testing::FakeText ansi;
  const HideList list(u"editor", ansi);
  HideEngine engine(
      desktop, [&]() -> const HideList& { return list; }, observer);
  engine.HideMatchingWindows();
  EXPECT_FALSE(engine.IsInHiddenSet(1));
  EXPECT_TRUE(engine.IsInHiddenSet(2));
  desktop.Settle();
  EXPECT_EQ(engine.SettleHide(), std::vector<WindowHandle>{2});
  EXPECT_EQ(engine.SettleHide(), std::vector<WindowHandle>{}) << "settled once";
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"record 1:100 2:100 3:100", "not taken 1", "hidden",
                                      "rebuild", "not taken 2", "rebuild"}));
  EXPECT_EQ(engine.WindowsNotHidden(), (std::vector<WindowHandle>{1, 2}));

  // A window whose hide landed after the hide settled (its program was busy) went after all:
  // the restore shows it. The refused one, still visible, is left alone.
  desktop.Find(2)->showsItselfAgain = false;
  desktop.Find(2)->visible = false;
  desktop.log.clear();
  engine.RestoreHiddenWindows();
  EXPECT_EQ(desktop.log, (std::vector<std::string>{"show 3", "show 2"}));
  EXPECT_EQ(observer.events.back(), "rebuild");

  // Every window refused: the hide still ends its record at the restore.
  testing::FakeDesktop refusing;
  refusing.windows = {Refusing(Window(1, "Editor admin"))};
  RecordingObserver quiet;
  HideEngine all(
      refusing, [&]() -> const HideList& { return list; }, quiet);
  all.HideMatchingWindows();
  EXPECT_EQ(all.HiddenCount(), 0);
  all.RestoreHiddenWindows();
  EXPECT_EQ(refusing.log, (std::vector<std::string>{"hide 1"}));
  EXPECT_EQ(quiet.events, (std::vector<std::string>{"record 1:100", "hidden", "rebuild", "normal",
                                                    "restored", "rebuild"}));
}

// Thousands of windows take seconds to go from view, one program's at a time: while each look
// finds more of them gone, the hide is still going, and only a look that finds no more gone
// lets it settle, naming the windows still in view then.
TEST(EngineRefusals, HideSettlesOnlyOnceNoMoreWindowsGoFromView) {
  RecordingObserver observer;
  testing::FakeDesktop desktop;
  desktop.windows = {Window(1, "Editor a"), Window(2, "Editor b"), Window(3, "Editor c"),
                     Window(4, "Editor d")};
  testing::FakeText ansi;
  const HideList list(u"editor", ansi);
  HideEngine engine(
      desktop, [&]() -> const HideList& { return list; }, observer);
  engine.HideMatchingWindows();
  for (FakeWindow& w : desktop.windows) w.visible = true;  // no program has taken its hide yet
  desktop.Find(1)->visible = false;
  EXPECT_TRUE(engine.HideStillGoing()) << "one of four gone since the hide";
  desktop.Find(2)->visible = false;
  EXPECT_TRUE(engine.HideStillGoing()) << "another gone since the last look";
  EXPECT_FALSE(engine.HideStillGoing()) << "none gone since the last look";
  EXPECT_EQ(engine.SettleHide(), (std::vector<WindowHandle>{3, 4}));

  // Every window gone: nothing is still going.
  engine.RestoreHiddenWindows();
  engine.HideMatchingWindows();
  EXPECT_FALSE(engine.HideStillGoing());
  EXPECT_EQ(engine.SettleHide(), std::vector<WindowHandle>{});
  // No window taken at all in a whole period: settles at the first look.
  engine.RestoreHiddenWindows();
  engine.HideMatchingWindows();
  for (FakeWindow& w : desktop.windows) w.visible = true;
  EXPECT_FALSE(engine.HideStillGoing());
  engine.RestoreHiddenWindows();
  EXPECT_FALSE(engine.HideStillGoing()) << "nothing is hidden";
}

// The owner walk and the cloaking question cost nothing where nothing matches, and are asked
// only where they can change the outcome: owners above the lowest match, cloaking of the
// windows about to go.
TEST(EngineFamilyCost, AsksOwnersOnlyAboveTheLowestMatchAndCloakingOnlyOfWindowsThatGo) {
  testing::FakeDesktop desktop;
  for (WindowHandle h = 1; h <= 6; ++h)
    desktop.windows.push_back(Window(h, "Window " + std::to_string(h)));
  desktop.windows[1].title = "Editor";  // handle 2
  desktop.windows[0].owner = 2;
  testing::FakeText ansi;
  RecordingObserver observer;
  HideList list(u"nothing", ansi);
  HideEngine engine(
      desktop, [&]() -> const HideList& { return list; }, observer);
  engine.HideMatchingWindows();
  engine.RestoreHiddenWindows();
  EXPECT_TRUE(desktop.ownerQueries.empty());
  EXPECT_TRUE(desktop.cloakingQueries.empty());

  list = HideList(u"editor", ansi);
  engine.HideMatchingWindows();
  EXPECT_EQ(engine.HiddenWindows(), (std::vector<WindowHandle>{2, 1}));
  EXPECT_EQ(desktop.ownerQueries, (std::map<unsigned, int>{{1, 1}}));
  EXPECT_EQ(desktop.cloakingQueries, (std::map<unsigned, int>{{1, 1}, {2, 1}}));
}

TEST(EngineGrowth, RecordsMoreThan1025MatchingWindows) {
  testing::FakeDesktop desktop;
  testing::FakeText ansi;
  RecordingObserver observer;
  for (WindowHandle h = 1; h <= 3000; ++h) desktop.Add(h, "target " + std::to_string(h));
  const HideList list(u"TARGET", ansi);
  HideEngine engine(desktop, [&]() -> const HideList& { return list; }, observer);
  engine.HideMatchingWindows();
  EXPECT_EQ(engine.HiddenCount(), 3000);
  for (const auto& w : desktop.windows) EXPECT_FALSE(w.visible) << w.handle;
  engine.RestoreHiddenWindows();
  for (const auto& w : desktop.windows) EXPECT_TRUE(w.visible) << w.handle;
}

// A request made while a hide or restore runs, from inside one of its calls to the system (a
// message loop runs there while the system waits on another program), is carried out after
// it: no window ends hidden without being in the hidden set and in the record, and the final
// state is the one the order of the requests gives.
class NestingDesktop : public testing::FakeDesktop {
 public:
  std::function<void()> nested;  // issued once, from the first hide or show
  bool HideWindow(WindowHandle window, std::uint32_t processId) override {
    Once();
    return FakeDesktop::HideWindow(window, processId);
  }
  void ShowWindowNoActivate(WindowHandle window, std::uint32_t processId) override {
    Once();
    FakeDesktop::ShowWindowNoActivate(window, processId);
  }

 private:
  void Once() {
    if (auto call = std::exchange(nested, nullptr)) call();
  }
};

class RecordKeeper : public EngineObserver {
 public:
  std::optional<std::vector<WindowHandle>> record;  // the durable record, while there is one
  void HiddenStateChanged(bool) override {}
  void AboutToHide(const std::vector<WindowHandle>& w, const std::vector<std::uint32_t>&) override {
    record = w;
  }
  void Restored() override { record.reset(); }
  void WindowListStale() override {}
};

TEST(EngineNesting, ARequestMadeInsideAnActionRunsAfterItAndLosesNoWindow) {
  enum Nested { kToggle, kHide, kRestore };
  const struct {
    bool startHidden;  // the outer action: a restore, else a hide
    Nested nested;
    bool endsHidden;
  } cases[] = {
      {true, kHide, true},  {true, kToggle, true},   {true, kRestore, false},
      {false, kHide, true}, {false, kToggle, false}, {false, kRestore, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.startHidden ? "restore" : "hide") + ", nested " +
                 std::to_string(c.nested));
    NestingDesktop desktop;
    for (WindowHandle w = 1; w <= 6; ++w) desktop.Add(w, "Mail " + std::to_string(w));
    desktop.Add(7, "Notepad");
    testing::FakeText ansi;
    const HideList list(u"mail", ansi);
    RecordKeeper observer;
    HideEngine engine(
        desktop, [&]() -> const HideList& { return list; }, observer);
    if (c.startHidden) engine.HideMatchingWindows();
    desktop.nested = [&] {
      if (c.nested == kToggle) engine.ToggleHide();
      if (c.nested == kHide) engine.HideMatchingWindows();
      if (c.nested == kRestore) engine.RestoreHiddenWindows();
    };
    engine.ToggleHide();
    EXPECT_EQ(engine.IsHidden(), c.endsHidden);
    for (WindowHandle w = 1; w <= 6; ++w) {
      EXPECT_EQ(desktop.Visible(w), !c.endsHidden) << w;
      if (desktop.Visible(w)) continue;
      EXPECT_TRUE(engine.IsInHiddenSet(w)) << w;
      ASSERT_TRUE(observer.record.has_value()) << w;
      EXPECT_NE(std::find(observer.record->begin(), observer.record->end(), w),
                observer.record->end())
          << w;
    }
    EXPECT_EQ(observer.record.has_value(), c.endsHidden);
    EXPECT_TRUE(desktop.Visible(7));
  }
}

}  // namespace
}  // namespace velmora
