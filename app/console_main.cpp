// velmora.com, the console companion of velmora.exe. A shell waits for a console program and
// shows what it prints, while it starts a GUI program and goes on at once; cmd and PowerShell
// run velmora.com before velmora.exe when the user types "velmora" (".COM" comes first in
// PATHEXT). This program hands its switch to the running Velmora exactly as velmora.exe does,
// prints the usage and errors on its own console and returns the same exit codes. Where
// Velmora has to start, it starts velmora.exe from its own folder with the switch and returns
// once that Velmora is ready: Velmora stays running, so waiting for it to end would never end.
#include <windows.h>

#include <string>

#include "cli/command_line.h"
#include "cli/win32/hand_over.h"
#include "cli/win32/instance.h"
#include "platform/win32/handles.h"
#include "platform/win32/win.h"

using namespace velmora;

namespace {

const wchar_t* SwitchFor(Command command) {
  switch (command) {
    case Command::kToggle: return L" /toggle";
    case Command::kHide: return L" /hide";
    case Command::kOptions: return L" /options";
    default: return L"";
  }
}

// velmora.exe in this program's folder; empty when the path does not fit.
std::wstring ProgramBeside() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  path.resize(path.find_last_of(L'\\') + 1);
  return path + L"velmora.exe";
}

int StartVelmora(Command command) {
  const std::wstring program = ProgramBeside();
  std::wstring line = L"\"" + program + L"\"" + SwitchFor(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // The new Velmora may bring its window to the front (or the running one's, with no switch),
  // as the program the user started.
  AllowSetForegroundWindow(ASFW_ANY);
  if (program.empty() || !CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                         nullptr, nullptr, &startup, &started)) {
    const DWORD error = program.empty() ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
    WriteToConsole("velmora: cannot start " + win::WideToUtf8(program) + ": " +
                   win::SystemErrorText(error) + "\n");
    return kExitNotRunning;
  }
  const win::UniqueHandle process(started.hProcess);
  const win::UniqueHandle thread(started.hThread);
  // Until it has started up and carried out the switch, so that a script goes on only then;
  // a Velmora that takes longer is still starting, which is no failure.
  WaitForInputIdle(process.get(), 30000);
  return kExitDone;
}

}  // namespace

int wmain() {
  const ParsedCommandLine parsed = ParseCommandLine(CommandLineArguments());
  if (parsed.error) {
    WriteToConsole(*parsed.error + "\n" + CommandLineUsage());
    return kExitUsage;
  }
  if (parsed.command == Command::kHelp) {
    WriteToConsole(CommandLineUsage());
    return kExitDone;
  }
  const RunningCopy copy = FindRunningCopy();
  if (copy.kind == RunningCopy::kElevated) {
    WriteToConsole(ElevatedCopyText());
    return kExitElevated;
  }
  if (copy.kind == RunningCopy::kUnreachable) {
    WriteToConsole(UnreachableCopyText(copy.description));
    return kExitNoAnswer;
  }
  if (HWND running = copy.window) {
    if (parsed.command != Command::kNone) return HandOver(running, parsed.command);
    return StartVelmora(Command::kNone);  // velmora.exe brings the running one forward
  }
  switch (parsed.command) {
    case Command::kShow:
    case Command::kExit:
      return kExitDone;
    case Command::kStatus:
      return kExitNotRunning;
    default:
      return StartVelmora(parsed.command);
  }
}
