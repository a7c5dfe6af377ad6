// The options window's tray menu and captions, on the real window code in this process.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "ui/options_window.h"

namespace velmora {
namespace {

std::string MenuCaption(HMENU menu, UINT position) {
  char text[64] = {};
  GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

TEST(OptionsWindow, TrayMenuHasItsFourItemsAndFollowsTheHiddenState) {
  App app;
  OptionsWindow& options = app.Options();
  options.Create(nullptr, nullptr);
  HMENU menu = options.PopupMenu1();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  EXPECT_EQ(MenuCaption(menu, 0), "  Hide ");  // the caption it is created with
  EXPECT_EQ(MenuCaption(menu, 1), " Options");
  EXPECT_EQ(MenuCaption(menu, 3), "  Exit");
  MENUITEMINFOA separator{};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE;
  GetMenuItemInfoA(menu, 2, TRUE, &separator);
  EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
  EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 1u);  // Options, drawn bold

  char button[16] = {};
  options.SetHideCaptions(true);
  EXPECT_EQ(MenuCaption(menu, 0), "  UnHide");
  GetWindowTextA(options.Control(kButton2), button, sizeof button);
  EXPECT_STREQ(button, "UnHide");
  options.SetHideCaptions(false);
  EXPECT_EQ(MenuCaption(menu, 0), "  Hide");
  GetWindowTextA(options.Control(kButton2), button, sizeof button);
  EXPECT_STREQ(button, "Hide");
  EXPECT_EQ(GetMenuItemCount(menu), 4);
}

}  // namespace
}  // namespace velmora
