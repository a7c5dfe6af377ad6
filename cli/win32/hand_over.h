// The command line's Win32 side, shared by velmora.exe and its console companion velmora.com:
// the arguments, the running Velmora, the hand-over of a command to it, and the console.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace velmora {

// The arguments after the program's name.
std::vector<std::u16string> CommandLineArguments();

// The running Velmora's options window, known by its class and final title; null when none
// runs.
HWND FindRunningVelmora();

// Hands the command to the running program and waits until it is carried out; the exit code
// to return (kExitDone, kExitHidden for /status while windows are hidden, kExitNoAnswer, or
// kExitElevated when the running program runs as administrator and this one does not, which
// is also written to the console).
int HandOver(HWND running, Command command);

// The command a WM_COPYDATA from a new process hands over; nothing for anything that is not
// exactly one of our requests.
std::optional<Command> ReceivedCommand(const COPYDATASTRUCT* data);

// Writes text to the standard output the program was given, or to the console of the program
// that started it; false when there is neither (started from the desktop, say).
bool WriteToConsole(const std::string& text);

}  // namespace velmora
