// The program's command line: one switch, which drives a running Velmora (or starts one),
// and the small fixed request in which a new process hands the command to the running one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/contract.h"

namespace velmora {

enum class Command : std::uint32_t {
  kNone = 0,  // no switch: start as ever
  kToggle = 1,
  kHide = 2,
  kShow = 3,
  kOptions = 4,
  kExit = 5,
  kStatus = 6,
  kHelp = 7,
};

struct ParsedCommandLine {
  Command command = Command::kNone;
  // Set when the arguments are not one known switch: the line that names the problem.
  std::optional<std::string> error;
};

// The arguments after the program's name. A switch is written with "/", "-" or "--" and in
// any case: /toggle, /hide, /show, /options, /exit, /status, /? (also -h and --help). Empty
// arguments count for nothing. Anything else, or more than one switch, is an error.
ParsedCommandLine ParseCommandLine(const std::vector<std::u16string>& arguments);

// The command line with the program's own path put in quotes where it begins the line
// unquoted (compared without regard to ASCII case), followed by nothing or a blank. Older
// versions wrote the Run value so, and the system passes that line unchanged, so a path with a
// space would otherwise split into the program and a stray argument. Any other line, one whose
// program name is quoted included, comes back as it is.
std::u16string QuoteLeadingProgramPath(std::u16string_view commandLine,
                                       std::u16string_view programPath);

// What /? prints.
std::string CommandLineUsage();

// Exit codes.
constexpr int kExitDone = 0;
constexpr int kExitHidden = 1;  // /status: windows are hidden
constexpr int kExitUsage = 2;
constexpr int kExitNotRunning = 3;  // /status: no Velmora runs
constexpr int kExitNoAnswer = 4;    // the running Velmora did not answer in time
constexpr int kExitElevated = 5;    // the running Velmora runs as administrator, this start not

// Windows' code for a refusal for lack of rights (ERROR_ACCESS_DENIED), also what the system
// says when it keeps a message from a program of lower rights (integrity level).
constexpr std::uint32_t kErrorAccessDenied = 5;

// Whether a hand-over that failed was refused for rights: the system refused the message or
// the one-copy lock for lack of rights, or the running copy runs at a higher integrity level
// than this process (either level unknown: not told by levels).
bool RefusedForRights(std::uint32_t error, std::optional<std::uint32_t> ownLevel,
                      std::optional<std::uint32_t> runningLevel);

// What a start that cannot reach the running copy prints (one line each, ending in a line
// break). runningCopy names it ("process 1234, C:\Tools\velmora.exe"), empty when unknown.
std::string ElevatedCopyText();
std::string UnreachableCopyText(const std::string& runningCopy);

// The request a new process sends the running one (WM_COPYDATA). The receiver takes only a
// request with the tag, the exact size and a known command, and ignores anything else.
constexpr std::uint32_t kRequestMagic = 0x31444D43;  // "CMD1"
struct CommandRequest {
  std::uint32_t magic = kRequestMagic;
  std::uint32_t command = 0;
};
static_assert(sizeof(CommandRequest) == 8, "the request's size is part of its check");

// The command a received request carries, or nothing when the request is not one of ours.
std::optional<Command> ReadCommandRequest(std::uintptr_t tag, const void* data, std::size_t size);

// What the running program answers: for /status 1 while windows are hidden, else 0; a
// request it does not take is answered with 0 as well, and changes nothing.
constexpr std::intptr_t kAnswerNormal = 0;
constexpr std::intptr_t kAnswerHidden = 1;
// The running program is in the middle of a request and took this one from inside it: it did
// not run it, and the sender asks again shortly, until it runs (answered 0 or 1).
constexpr std::intptr_t kAnswerBusy = 2;

}  // namespace velmora
