// The look-ups that find a window-list row's icon, over user32, kernel32, psapi, the shell
// and the image lists.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <map>
#include <optional>
#include <string>

#include "windowlist/window_list.h"
#include "platform/win32/handles.h"

namespace velmora {

// Made for one rebuild (or one icon answer). Most windows belong to a few programs, so the
// look-ups that depend only on the program (its file, the shell's icon for that file) are made
// once per rebuild: a shell icon is then shared by the rows of one file and destroyed with this
// object, after the last row has been given back its handle.
class Win32WindowIcons : public WindowIconSource {
 public:
  // programImages are the program's own pictures, rowIcons the rows' image list; the answers
  // to RequestWindowSmallIcon are sent to answers, a window of this thread, as
  // kIconAnswerMessage.
  Win32WindowIcons(HIMAGELIST programImages, HIMAGELIST rowIcons, HWND applicationWindow,
                   HWND answers)
      : programImages_(programImages),
        rowIcons_(rowIcons),
        applicationWindow_(applicationWindow),
        answers_(answers) {}

  // Sent to the answers window: wParam is the window, lParam the small icon it answered.
  static constexpr UINT kIconAnswerMessage = WM_APP + 17;

  std::string InstanceModuleFileName(WindowHandle window) override;
  std::optional<std::string> ProcessMainModuleFileName(WindowHandle window) override;
  IconHandle WindowSmallIcon(WindowHandle window) override;
  IconHandle ClassSmallIcon(WindowHandle window) override;
  void RequestWindowSmallIcon(WindowHandle window) override;
  IconHandle WindowLargeIcon(WindowHandle window) override;
  bool SmallerThanImages(IconHandle icon) override;
  IconHandle ShellSmallIcon(const std::string& path) override;
  IconHandle CopyOfProgramImage(int index) override;
  bool IsApplicationWindow(WindowHandle window) override;
  void ReleaseIcon(IconHandle icon) override;
  int PutIcon(int image, IconHandle icon) override;
  void SetImageCount(int count) override;

 private:
  HIMAGELIST programImages_;
  HIMAGELIST rowIcons_;
  HWND applicationWindow_;
  HWND answers_;
  std::map<DWORD, std::optional<std::string>> processFiles_;  // by process id
  std::map<std::string, win::UniqueIcon> shellIcons_;         // by file; null for none
};

// How long a window may take to hand out its small icon before it counts as having none.
constexpr UINT kWindowIconTimeoutMs = 50;

}  // namespace velmora
