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

// A hide reads the prepared list and never the lines again: only each title is upper-cased.
TEST_F(EngineTest, AHideNeverParsesTheHideList) {
  std::string longList;
  for (int i = 0; i < 1000; ++i) longList += "fragment " + std::to_string(i) + "\r\n";
  SetEditor(longList + "mail");
  const int afterPreparing = ansi.upperCalls;
  EXPECT_EQ(afterPreparing, 1001);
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
  void HideWindow(WindowHandle window, std::uint32_t processId) override {
    Once();
    FakeDesktop::HideWindow(window, processId);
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
