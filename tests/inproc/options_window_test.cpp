// The options window's tray menu and captions, on the real window code in this process.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "ui/about_window.h"
#include "ui/options_window.h"

namespace velmora {
namespace {

std::string MenuCaption(HMENU menu, UINT position) {
  char text[64] = {};
  GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

bool IsSeparator(HMENU menu, UINT position) {
  MENUITEMINFOA item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_FTYPE;
  GetMenuItemInfoA(menu, position, TRUE, &item);
  return (item.fType & MFT_SEPARATOR) != 0;
}

TEST(OptionsWindow, TrayMenuHasItsItemsAndFollowsTheHiddenState) {
  App app;
  OptionsWindow& options = app.Options();
  options.Create(nullptr, nullptr);
  HMENU menu = options.TrayIcon().Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 6);
  EXPECT_EQ(MenuCaption(menu, 0), "  Hide ");  // the caption it is created with
  EXPECT_EQ(MenuCaption(menu, 1), " Options");
  EXPECT_TRUE(IsSeparator(menu, 2));
  EXPECT_EQ(MenuCaption(menu, 3), "Mute hidden programs");
  EXPECT_TRUE(IsSeparator(menu, 4));
  EXPECT_EQ(MenuCaption(menu, 5), "  Exit");
  EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 1u);  // Options, drawn bold

  char button[16] = {};
  options.SetHiddenState(true);
  EXPECT_EQ(MenuCaption(menu, 0), "  UnHide");
  GetWindowTextA(options.Control(kHideButton), button, sizeof button);
  EXPECT_STREQ(button, "UnHide");
  options.SetHiddenState(false);
  EXPECT_EQ(MenuCaption(menu, 0), "  Hide");
  GetWindowTextA(options.Control(kHideButton), button, sizeof button);
  EXPECT_STREQ(button, "Hide");
  EXPECT_EQ(GetMenuItemCount(menu), 6);
}

// The item's check mark shows the setting, and choosing the item turns it over; the setting
// is what the next save writes.
TEST(OptionsWindow, MuteHiddenProgramsItemTogglesTheSetting) {
  App app;
  OptionsWindow& options = app.Options();
  options.Create(nullptr, nullptr);
  HMENU menu = options.TrayIcon().Menu();
  auto checked = [&] {
    return (GetMenuState(menu, kMuteHiddenMenuItem, MF_BYCOMMAND) & MF_CHECKED) != 0;
  };
  options.TrayIcon().SetMuteHiddenChecked(false);
  EXPECT_FALSE(checked());
  for (bool expected : {true, false, true}) {
    SendMessageW(options.Hwnd(), WM_COMMAND, kMuteHiddenMenuItem, 0);
    EXPECT_EQ(app.CurrentSettings().muteHidden, expected);
    EXPECT_EQ(checked(), expected);
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(OptionsWindow, StatusBarUsesTheSystemsStatusBarFont) {
  App app;
  app.Options().Create(nullptr, nullptr);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  LOGFONTW font{};
  HWND status = app.Options().Control(kStatusBar);
  ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0)),
                         sizeof font, &font));
  EXPECT_STREQ(font.lfFaceName, metrics.lfStatusFont.lfFaceName);
  EXPECT_EQ(font.lfHeight, metrics.lfStatusFont.lfHeight);
  EXPECT_EQ(font.lfWeight, metrics.lfStatusFont.lfWeight);
  EXPECT_EQ(font.lfCharSet, metrics.lfStatusFont.lfCharSet);
}

}  // namespace
}  // namespace velmora
