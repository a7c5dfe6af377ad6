// The options window's and the About window's layout at 96 DPI, as the windows' design gives
// it: client areas, and each control's parent, class, text, place and size. Every figure
// scales with the DPI of the window; the end-to-end tests hold the program to these tables at
// the system DPI, the in-process tests after each change of DPI.
#pragma once

#include <windows.h>

#include "ui/control_ids.h"
#include "version.h"

namespace layout {

struct ControlRow {
  int id;
  int parent;  // 0 for the window itself, else a group box
  const char* cls;
  const char* text;  // nullptr: not compared (set at run time)
  int x, y, w, h;
};

constexpr SIZE kOptionsClient{617, 442};
constexpr SIZE kAboutClient{345, 219};

using namespace velmora;

// In creation order.
inline const ControlRow kOptionsControls[] = {
    {kBanner, 0, "VelmoraPicture", nullptr, 0, 0, 619, 62},
    {kWindowListGroup, 0, "Button", "List of current windows", 8, 64, 257, 233},
    {kWindowListHint, kWindowListGroup, "Static", "Double click  to select in Hide list", 48, 206,
     156, 13},
    {kHideListGroup, 0, "Button", "Hide list", 280, 64, 233, 233},
    {kHideListHint, kHideListGroup, "Static",
     "Type any strings of title of windows \r\nyou want to hide", 32, 199, 167, 26},
    {kWindowList, 0, "ListBox", nullptr, 32, 80, 225, 174},
    {kHideListEdit, 0, "Edit", "", 304, 80, 201, 175},
    {kHideButton, 0, "Button", "Hide", 520, 88, 89, 25},
    {kHotKeysGroup, 0, "Button", "Hot keys", 11, 303, 254, 82},
    {kHideKeyLabel, kHotKeysGroup, "Static", "Hide / Unhide :", 24, 20, 73, 13},
    {kOptionsKeyLabel, kHotKeysGroup, "Static", "Options :", 27, 52, 42, 13},
    {kHideKeyField, kHotKeysGroup, "Edit", "Shift + F12", 108, 17, 133, 21},
    {kOptionsKeyField, kHotKeysGroup, "Edit", "Shift + F11", 108, 49, 133, 21},
    {kAdvancedGroup, 0, "Button", "Advanced", 280, 303, 233, 82},
    {kHideIconCheck, kAdvancedGroup, "Button", "Hide Icon of Velmora", 16, 48, 185, 17},
    {kAutorunCheck, kAdvancedGroup, "Button", "Autorun with Windows startup", 16, 24, 169, 17},
    {kAboutButton, 0, "Button", "About", 520, 359, 89, 25},
    {kStatusBar, 0, "msctls_statusbar32", "", 0, 424, 617, 18},
    {kHelpButton, 0, "Button", "Help", 520, 391, 89, 25},
    {kOkButton, 0, "Button", "OK", 232, 392, 89, 25},
    {kSaveButton, 0, "Button", "Save Hide list", 520, 120, 89, 25},
};

inline const ControlRow kAboutControls[] = {
    {kAboutBanner, 0, "VelmoraPicture", nullptr, -102, 0, 447, 62},
    {kAboutLink, 0, "Static", "www.tarnwell.example", 120, 136, 110, 13},
    {kAboutVersion, 0, "Static", "Version " VELMORA_VERSION " (" VELMORA_RELEASE_DATE ")", 104, 120,
     144, 15},
    {kAboutCopyright, 0, "Static", nullptr, 48, 160, 245, 14},
    {kAboutOkButton, 0, "Button", "OK", 128, 184, 89, 25},
};

// The fonts, as face, size in points, weight and character set.
struct FontRow {
  const char* face;
  int points, weight, charset;
};
constexpr FontRow kOptionsFont{"MS Sans Serif", 8, FW_NORMAL, DEFAULT_CHARSET};
constexpr FontRow kHideListFont{"MS Sans Serif", 8, FW_NORMAL, RUSSIAN_CHARSET};
constexpr FontRow kAboutFont{"Arial", 8, FW_NORMAL, RUSSIAN_CHARSET};
constexpr FontRow kAboutLinkFont{"MS Sans Serif", 8, FW_BOLD, DEFAULT_CHARSET};
constexpr FontRow kAboutVersionFont{"Arial", 9, FW_BOLD, DEFAULT_CHARSET};
constexpr FontRow kAboutNoticeFont{"Arial", 8, FW_NORMAL, DEFAULT_CHARSET};

constexpr int kRowHeight = 17;     // the window list's rows
constexpr int kRowIconOffset = 1;  // the row icon's distance from the row's left and top edges

}  // namespace layout
