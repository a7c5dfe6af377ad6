// Program entry: the command line, the single-instance rule, then the application.
#include <windows.h>

#include "app/app.h"
#include "cli/command_line.h"
#include "cli/win32/hand_over.h"
#include "cli/win32/instance.h"
#include "platform/win32/timing.h"
#include "platform/win32/win.h"

using namespace velmora;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int showCommand) {
  VELMORA_MARK("main-at");
  const ParsedCommandLine parsed = ParseCommandLine(CommandLineArguments());
  if (parsed.error) {
    // A script gets the reason on its console and the exit code; no window opens.
    WriteToConsole(*parsed.error + "\n" + CommandLineUsage());
    return kExitUsage;
  }
  if (parsed.command == Command::kHelp) {
    if (!WriteToConsole(CommandLineUsage()))
      MessageBoxW(nullptr, win::Utf8ToWide(CommandLineUsage()).c_str(), kProgramTitle,
                  MB_OK | MB_ICONINFORMATION);
    return kExitDone;
  }

  // Held from here to the process's end: this process is the one copy of its session.
  static OneCopyLock lock;
  const RunningCopy copy = lock.Acquire();
  if (copy.kind == RunningCopy::kUnreachable || copy.kind == RunningCopy::kElevated) {
    const std::string text = copy.kind == RunningCopy::kElevated
                                 ? ElevatedCopyText()
                                 : UnreachableCopyText(copy.description);
    // Started without a console (the Run value, a shortcut), the reason is shown in a box.
    if (!WriteToConsole(text))
      MessageBoxW(nullptr, win::Utf8ToWide(text.substr(9)).c_str(), kProgramTitle,
                  MB_OK | MB_ICONWARNING);
    return copy.kind == RunningCopy::kElevated ? kExitElevated : kExitNoAnswer;
  }
  if (HWND running = copy.window) {
    if (parsed.command != Command::kNone) return HandOver(running, parsed.command);
    if (!IsWindowVisible(running)) ShowWindow(running, SW_SHOWNA);
    SetForegroundWindow(running);
    return kExitDone;
  }
  switch (parsed.command) {
    case Command::kShow:
    case Command::kExit:
      return kExitDone;  // nothing runs, so nothing is hidden and nothing ends
    case Command::kStatus:
      return kExitNotRunning;
    default:
      break;  // a plain start, or a start that then runs its command
  }
  App app;
  return app.Run(showCommand, parsed.command);
}
