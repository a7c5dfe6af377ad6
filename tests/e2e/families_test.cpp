// What a hide takes beyond the matching windows themselves, on the real velmora.exe with
// targets in processes of their own: the windows a matching window owns, and a Store app's
// frame named by its app's program.
#include <gtest/gtest.h>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

class WindowFamilies : public LaterStartTest {
 protected:
  static void Toggle(const Velmora& app) {
    PostMessageA(app.Options(), kTrayCallbackMessage, 1, WM_LBUTTONUP);
  }
  static bool Visible(HWND w) { return IsWindowVisible(w) != FALSE; }
  static HWND Titled(const std::vector<HWND>& windows, const char* title) {
    for (HWND w : windows) {
      char text[256] = {};
      GetWindowTextA(w, text, sizeof text);
      if (std::string(text) == title) return w;
    }
    return nullptr;
  }
  static std::string ClassName(HWND w) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
  }
  // Whether upper lies above lower in the z-order.
  static bool Above(HWND upper, HWND lower) {
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
      if (w == lower) return true;
    return false;
  }
};

// An editor's Find box goes with the editor, whatever its title, comes back above it, and
// comes back too when the program was killed while they were hidden.
TEST_F(WindowFamilies, AnOwnedBoxGoesWithItsOwnerAndComesBackAboveIt) {
  WriteFileBytes(ListPath(), "Report - Editor");
  TargetProcess editor("editor.exe", {"Report - Editor [owns]", "Unrelated notes"});
  HWND owner = Titled(editor.Windows(), "Report - Editor [owns]");
  HWND other = Titled(editor.Windows(), "Unrelated notes");
  std::vector<HWND> boxes =
      TopLevelWindowsOf(editor.Pid(), [](HWND w) { return ClassName(w) == "VelmoraTestOwned"; });
  ASSERT_NE(owner, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  HWND box = boxes.front();
  ASSERT_EQ(GetWindow(box, GW_OWNER), owner);
  ASSERT_TRUE(WaitFor([&] { return Visible(box) && Above(box, owner); }));

  {
    Velmora app;
    ASSERT_TRUE(app.Start());
    Toggle(app);
    EXPECT_TRUE(WaitFor([&] { return !Visible(owner) && !Visible(box); }));
    EXPECT_TRUE(Visible(other));
    Toggle(app);
    EXPECT_TRUE(WaitFor([&] { return Visible(owner) && Visible(box); }));
    // Wine settles the z-order of a shown window a little late.
    EXPECT_TRUE(WaitFor([&] { return Above(box, owner); }, 3000));

    // Killed while they are hidden: the next start shows both again from the record.
    Toggle(app);
    ASSERT_TRUE(WaitFor([&] { return !Visible(owner) && !Visible(box); }));
    app.Sync();
    app.Kill();
  }
  Velmora again;
  ASSERT_TRUE(again.Start());
  EXPECT_TRUE(WaitFor([&] { return Visible(owner) && Visible(box); }));
  EXPECT_TRUE(WaitFor([&] { return Above(box, owner); }, 3000));
}

// A Store app's window is a frame of the frame host with the app's core window inside it: a
// program line for the app's executable takes the frame, and none of the host's other windows.
// Here the frame host is a target named like it, and the core window belongs to a target of
// another name, put into the frame across the processes as the system puts it.
TEST_F(WindowFamilies, AProgramLineForAStoreAppTakesItsFrame) {
  TargetProcess host("ApplicationFrameHost.exe", {"Calculator [frame]", "Host window"});
  TargetProcess calculator("calculatorapp.exe", {"Core [core]"});
  HWND frame = Titled(host.Windows(), "Calculator [frame]");
  HWND hostWindow = Titled(host.Windows(), "Host window");
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(ClassName(frame), "ApplicationFrameWindow");
  ASSERT_EQ(calculator.Windows().size(), 1u);
  HWND core = calculator.Windows().front();
  ASSERT_NE(SetParent(core, frame), nullptr) << GetLastError();
  ASSERT_TRUE(WaitFor([&] { return GetAncestor(core, GA_PARENT) == frame; }));

  WriteFileBytes(ListPath(), "exe:calculatorapp.exe");
  Velmora app;
  ASSERT_TRUE(app.Start());
  Toggle(app);
  EXPECT_TRUE(WaitFor([&] { return !Visible(frame); }));
  EXPECT_TRUE(Visible(hostWindow));
  Toggle(app);
  EXPECT_TRUE(WaitFor([&] { return Visible(frame); }));
  ASSERT_TRUE(app.Exit());

  // The frame host's own name takes no frame: it would take every Store app.
  WriteFileBytes(ListPath(), "exe:ApplicationFrameHost.exe");
  Velmora second;
  ASSERT_TRUE(second.Start());
  Toggle(second);
  EXPECT_TRUE(WaitFor([&] { return !Visible(hostWindow); }));
  EXPECT_TRUE(Visible(frame));
  Toggle(second);
  EXPECT_TRUE(WaitFor([&] { return Visible(hostWindow); }));
}

}  // namespace
