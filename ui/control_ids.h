// Identifiers of the program's controls, menu items and messages. Tests that drive the
// program from another process find its controls by these.
#pragma once

namespace velmora {

// Control identifiers; the tests find the controls by them.
enum OptionsControlId : int {
  kImage1 = 101,
  kGroupBox2,
  kLabel8,
  kGroupBox3,
  kLabel9,
  kListBox1,
  kMemo1,
  kButton2,
  kGroupBox1,
  kLabel4,
  kLabel5,
  kEdit1,
  kEdit2,
  kGroupBox4,
  kCheckBox1,
  kCheckBox2,
  kButton5,
  kStatusBar1,
  kButton1,
  kButton7,
  kButton3,
};

// Tray menu command identifiers.
enum TrayMenuId : int { kHide1 = 1, kOptions1 = 2, kExit1 = 3 };

enum AboutControlId : int { kAboutImage1 = 301, kAboutLabel2, kAboutLabel1, kAboutLabel3,
                            kAboutButton1 };

// The tray icon's callback message (WM_USER + 123).
constexpr unsigned kTrayCallbackMessage = 1147;

}  // namespace velmora
