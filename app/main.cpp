// Program entry: the single-instance rule, then the application.
#include <windows.h>

#include "app/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int showCommand) {
  // A running instance is known by its options window's class and final title.
  if (HWND running = FindWindowW(velmora::kOptionsClass, velmora::kProgramTitle)) {
    if (!IsWindowVisible(running)) ShowWindow(running, SW_SHOWNA);
    SetForegroundWindow(running);
    return 0;
  }
  velmora::App app;
  return app.Run(showCommand);
}
