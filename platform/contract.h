// What other programs and older copies of Velmora rely on, in one place: a running Velmora is
// found by its options window's class and title, its windows carry the class names that the
// first versions registered, the shell knows its tray icon by the owner window and the icon's
// number, and a new process hands its command over in a tagged WM_COPYDATA request. None of
// these may change between versions. The title carries the version from the generated header
// (CMakeLists.txt's project version).
#pragma once

#include <cstdint>

#include "version.h"

namespace velmora {

// The window classes.
constexpr wchar_t kApplicationClass[] = L"TApplication";  // the invisible owner, taskbar button
constexpr wchar_t kOptionsClass[] = L"TForm1";            // the options window
constexpr wchar_t kControllerClass[] = L"TForm2";         // the controller window
constexpr wchar_t kAboutClass[] = L"TForm3";              // the About window
// The installer (packaging/velmora.nsi) asks a running Velmora to end through the controller
// window, which it finds by this class and title.
constexpr wchar_t kControllerTitle[] = L"Form2";

// The options window's and the application window's final title; a running instance is found
// by the options window's class and this title. The tray tip is the same text.
#define VELMORA_PROGRAM_TITLE "Velmora " VELMORA_VERSION
constexpr wchar_t kProgramTitle[] = L"" VELMORA_PROGRAM_TITLE;
constexpr char kProgramTitleText[] = VELMORA_PROGRAM_TITLE;

// The tray icon: its number among the options window's icons, and the message the shell sends
// for it (WM_USER + 123; this header stays free of windows.h).
constexpr unsigned kTrayIconId = 1;
constexpr unsigned kTrayCallbackMessage = 0x0400 + 123;

// The tag of the request a new process sends the running one (COPYDATASTRUCT::dwData).
constexpr std::uintptr_t kRequestTag = 0x564C4D52;  // "VLMR"

}  // namespace velmora
