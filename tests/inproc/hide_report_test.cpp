// The word after a hide about windows that stayed: the program's own window code in this
// process, with target windows of this thread, one of which shows itself again when hidden.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "ui/options_window.h"
#include "tests/inproc/pump.h"

namespace velmora {
namespace {

constexpr UINT kShowAgain = WM_APP + 50;

LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A stubborn window: hidden, it shows itself again as soon as its thread gets to it.
  if (message == WM_SHOWWINDOW && !wParam && GetPropW(hwnd, L"stubborn"))
    PostMessageW(hwnd, kShowAgain, 0, 0);
  if (message == kShowAgain) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class TargetWindow {
 public:
  TargetWindow(const wchar_t* title, bool stubborn) {
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = TargetProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"VelmoraReportTarget";
      return RegisterClassW(&wc);
    }();
    (void)atom;
    hwnd_ = CreateWindowExW(0, L"VelmoraReportTarget", title, WS_OVERLAPPEDWINDOW, 40, 40, 200, 100,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (stubborn) SetPropW(hwnd_, L"stubborn", reinterpret_cast<HANDLE>(1));
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  }
  ~TargetWindow() {
    RemovePropW(hwnd_, L"stubborn");
    DestroyWindow(hwnd_);
  }
  HWND Hwnd() const { return hwnd_; }

 private:
  HWND hwnd_;
};

class HideReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.Options().Create(nullptr, nullptr));
    app.Options().SetHideListText(u"Report target");
  }
  void TearDown() override {
    if (app.Engine().IsHidden()) app.ToggleHide();
  }
  // Hides, and waits until the settled hide has been checked.
  void HideAndSettle() {
    const int checks = app.Options().HideChecks();
    app.ToggleHide();
    ASSERT_TRUE(PumpUntil([&] { return app.Options().HideChecks() > checks; }));
  }
  App app;
};

TEST_F(HideReport, AWindowThatShowsItselfAgainIsNamedInTheStatusBarAndTheBalloon) {
  TargetWindow quiet(L"Report target: notes", false);
  TargetWindow stubborn(L"Report target: player", true);
  HideAndSettle();
  EXPECT_FALSE(IsWindowVisible(quiet.Hwnd()));
  ASSERT_TRUE(IsWindowVisible(stubborn.Hwnd()));
  EXPECT_EQ(app.Options().StatusText(), u"1 window could not be hidden: Report target: player");
  EXPECT_EQ(app.Options().TrayIcon().LastBalloon().title, u"1 window could not be hidden");
  EXPECT_EQ(app.Options().TrayIcon().LastBalloon().text, u"Report target: player");

  // The restore and the next hide start afresh.
  app.ToggleHide();
  TargetWindow second(L"Report target: radio", true);
  HideAndSettle();
  EXPECT_EQ(app.Options().TrayIcon().LastBalloon().title, u"2 windows could not be hidden");
  const std::u16string status = app.Options().StatusText();
  EXPECT_NE(status.find(u"2 windows could not be hidden: "), std::u16string::npos) << status.size();
  EXPECT_NE(status.find(u"Report target: player"), std::u16string::npos);
  EXPECT_NE(status.find(u"Report target: radio"), std::u16string::npos);
}

TEST_F(HideReport, AHideWhereEveryWindowWentSaysNothing) {
  TargetWindow quiet(L"Report target: notes", false);
  TargetWindow other(L"Report target: mail", false);
  HideAndSettle();
  EXPECT_FALSE(IsWindowVisible(quiet.Hwnd()));
  EXPECT_FALSE(IsWindowVisible(other.Hwnd()));
  EXPECT_EQ(app.Options().StatusText(), u"");
  EXPECT_EQ(app.Options().TrayIcon().LastBalloon().title, u"");
}

}  // namespace
}  // namespace velmora
