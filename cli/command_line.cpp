#include "cli/command_line.h"

#include <cstring>

#include "platform/text.h"

namespace velmora {

namespace {

struct Switch {
  const char16_t* name;
  Command command;
};

constexpr Switch kSwitches[] = {
    {u"toggle", Command::kToggle}, {u"hide", Command::kHide},     {u"show", Command::kShow},
    {u"options", Command::kOptions}, {u"exit", Command::kExit},   {u"status", Command::kStatus},
    {u"?", Command::kHelp},          {u"h", Command::kHelp},      {u"help", Command::kHelp},
};

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool Blank(std::u16string_view s) {
  for (char16_t c : s)
    if (c != u' ' && c != u'\t') return false;
  return true;
}

std::optional<Command> SwitchCommand(std::u16string_view argument) {
  std::u16string_view name;
  if (argument.substr(0, 2) == u"--")
    name = argument.substr(2);
  else if (!argument.empty() && (argument[0] == u'/' || argument[0] == u'-'))
    name = argument.substr(1);
  else
    return std::nullopt;
  std::u16string lower(name);
  for (char16_t& c : lower) c = Lower(c);
  for (const Switch& s : kSwitches)
    if (lower == s.name) return s.command;
  return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::u16string>& arguments) {
  ParsedCommandLine parsed;
  for (const std::u16string& argument : arguments) {
    if (Blank(argument)) continue;
    const std::optional<Command> command = SwitchCommand(argument);
    if (!command) {
      parsed.command = Command::kNone;
      parsed.error = "velmora: unknown switch \"" + Utf16ToUtf8(argument) + "\"";
      return parsed;
    }
    if (parsed.command != Command::kNone) {
      parsed.command = Command::kNone;
      parsed.error = "velmora: one switch at a time, not also \"" + Utf16ToUtf8(argument) + "\"";
      return parsed;
    }
    parsed.command = *command;
  }
  return parsed;
}

std::u16string QuoteLeadingProgramPath(std::u16string_view commandLine,
                                       std::u16string_view programPath) {
  std::size_t start = 0;
  while (start < commandLine.size() && (commandLine[start] == u' ' || commandLine[start] == u'\t'))
    ++start;
  const std::u16string_view line = commandLine.substr(start);
  if (programPath.empty() || line.size() < programPath.size()) return std::u16string(commandLine);
  for (std::size_t i = 0; i < programPath.size(); ++i)
    if (Lower(line[i]) != Lower(programPath[i])) return std::u16string(commandLine);
  const std::u16string_view rest = line.substr(programPath.size());
  if (!rest.empty() && rest[0] != u' ' && rest[0] != u'\t') return std::u16string(commandLine);
  std::u16string quoted = u"\"";
  quoted.append(line.substr(0, programPath.size()));
  quoted += u'"';
  quoted.append(rest);
  return quoted;
}

std::string CommandLineUsage() {
  return "Usage: velmora [switch]\n"
         "With no switch, Velmora starts (or brings its running options window forward).\n"
         "  /toggle   hide the matching windows, or show them again, as the hide hot key does\n"
         "  /hide     hide the matching windows, unless they are hidden already\n"
         "  /show     show the hidden windows again, if there are any\n"
         "  /options  show the options window\n"
         "  /exit     end Velmora, showing the hidden windows again\n"
         "  /status   exit code 0: running, nothing hidden; 1: windows hidden; 3: not running\n"
         "  /?        this text\n"
         "Switches may also be written with - or --, in any case. /toggle, /hide and /options\n"
         "start Velmora when it is not running.\n"
         "Exit codes: 0 done (for /status: nothing hidden); 1 /status: windows hidden;\n"
         "2 a switch that is not one of these; 3 /status: Velmora is not running;\n"
         "4 the running Velmora did not answer; 5 the running Velmora runs as administrator\n"
         "and this command did not (run it as administrator too).\n";
}

bool RefusedForRights(std::uint32_t error, std::optional<std::uint32_t> ownLevel,
                      std::optional<std::uint32_t> runningLevel) {
  if (error == kErrorAccessDenied) return true;
  return ownLevel && runningLevel && *runningLevel > *ownLevel;
}

std::string ElevatedCopyText() {
  return "velmora: Velmora runs as administrator, so Windows keeps this command from it; run the "
         "command as administrator too.\n";
}

std::string UnreachableCopyText(const std::string& runningCopy) {
  return "velmora: another Velmora is running" +
         (runningCopy.empty() ? std::string() : " (" + runningCopy + ")") +
         " but does not answer, so this start ends. End that copy (in Task Manager) and start "
         "Velmora again.\n";
}

std::optional<Command> ReadCommandRequest(std::uintptr_t tag, const void* data, std::size_t size) {
  if (tag != kRequestTag || data == nullptr || size != sizeof(CommandRequest)) return std::nullopt;
  CommandRequest request;
  std::memcpy(&request, data, sizeof request);
  if (request.magic != kRequestMagic) return std::nullopt;
  switch (static_cast<Command>(request.command)) {
    case Command::kToggle:
    case Command::kHide:
    case Command::kShow:
    case Command::kOptions:
    case Command::kExit:
    case Command::kStatus:
      return static_cast<Command>(request.command);
    default:
      return std::nullopt;  // no command, or one a running program has no use for
  }
}

}  // namespace velmora
