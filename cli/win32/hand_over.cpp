#include "cli/win32/hand_over.h"

// after windows.h, which it needs
#include <shellapi.h>

#include "cli/win32/instance.h"
#include "platform/contract.h"
#include "platform/win32/handles.h"
#include "platform/win32/win.h"

namespace velmora {

std::vector<std::u16string> CommandLineArguments() {
  std::vector<std::u16string> arguments;
  int count = 0;
  // A Run value that an older version wrote without quotes arrives as it stands.
  const std::wstring program = win::ProgramPath();
  const std::wstring line(
      win::AsWide(QuoteLeadingProgramPath(win::AsU16(GetCommandLineW()), win::AsU16(program))));
  const win::UniqueLocal<LPWSTR> list(CommandLineToArgvW(line.c_str(), &count));
  if (!list) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(win::AsU16(list.get()[i]));
  return arguments;
}

std::optional<Command> ReceivedCommand(const COPYDATASTRUCT* data) {
  if (!data) return std::nullopt;
  return ReadCommandRequest(data->dwData, data->lpData, data->cbData);
}

HWND FindRunningVelmora() { return FindWindowW(kOptionsClass, kProgramTitle); }

int HandOver(HWND running, Command command) {
  DWORD pid = 0;
  GetWindowThreadProcessId(running, &pid);
  // The running program may bring its window to the front, as the one the user started.
  AllowSetForegroundWindow(pid);
  CommandRequest request;
  request.command = static_cast<std::uint32_t>(command);
  COPYDATASTRUCT data{kRequestTag, sizeof request, &request};
  DWORD_PTR answer = 0;
  // Asked again while the running program is busy with an earlier request, within the same
  // overall limit: the hand-over returns once the command has run.
  const ULONGLONG end = GetTickCount64() + 30000;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) break;
    SetLastError(0);
    if (!SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_NORMAL | SMTO_ABORTIFHUNG, static_cast<UINT>(end - now),
                             &answer)) {
      // Windows keeps the messages of an ordinary program from an elevated one (and says
      // ERROR_ACCESS_DENIED): that needs the command run as administrator, not a wait.
      if (GetLastError() == ERROR_ACCESS_DENIED || RunsWithHigherRights(running)) {
        WriteToConsole(ElevatedCopyText());
        return kExitElevated;
      }
      break;
    }
    if (static_cast<std::intptr_t>(answer) != kAnswerBusy) {
      if (command == Command::kStatus)
        return static_cast<std::intptr_t>(answer) == kAnswerHidden ? kExitHidden : kExitDone;
      return kExitDone;
    }
    Sleep(20);
  }
  WriteToConsole("velmora: the running Velmora did not answer within 30 seconds.\n");
  return kExitNoAnswer;
}

bool WriteToConsole(const std::string& text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  win::UniqueHandle console;
  if (!out || out == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    console = win::OwnFile(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    out = console.get();
    if (!out) return false;
  }
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide = win::Utf8ToWide(lines);
    return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }
  return WriteFile(out, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
}

}  // namespace velmora
