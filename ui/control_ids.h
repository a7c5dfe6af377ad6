// Identifiers of the program's controls and menu items. Other programs and the tests find the
// controls by these numbers, so the numbers never change.
#pragma once

namespace velmora {

// The options window's controls, in creation order.
enum OptionsControlId : int {
  kBanner = 101,
  kWindowListGroup,
  kWindowListHint,
  kHideListGroup,
  kHideListHint,
  kWindowList,
  kHideListEdit,
  kHideButton,
  kHotKeysGroup,
  kHideKeyLabel,
  kOptionsKeyLabel,
  kHideKeyField,
  kOptionsKeyField,
  kAdvancedGroup,
  kHideIconCheck,
  kAutorunCheck,
  kAboutButton,
  kStatusBar,
  kHelpButton,
  kOkButton,
  kSaveButton,
};

// The tray menu's items.
enum TrayMenuId : int {
  kHideMenuItem = 1,
  kOptionsMenuItem = 2,
  kExitMenuItem = 3,
  kMuteHiddenMenuItem = 4,
};

// The About window's controls.
enum AboutControlId : int {
  kAboutBanner = 301,
  kAboutLink,
  kAboutVersion,
  kAboutCopyright,
  kAboutOkButton,
};

}  // namespace velmora
