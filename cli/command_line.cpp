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
         "start Velmora when it is not running. Exit code 2: a switch that is not one of these;\n"
         "4: the running Velmora did not answer.\n";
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
