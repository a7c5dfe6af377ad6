#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ParseCommandLine, TakesOneSwitchInAnyFormAndCase) {
  const struct {
    std::vector<std::u16string> arguments;
    Command command;
    const char* error;  // the start of the error line, or nullptr
  } cases[] = {
      {{}, Command::kNone, nullptr},
      {{u""}, Command::kNone, nullptr},
      {{u"  ", u""}, Command::kNone, nullptr},
      {{u"/toggle"}, Command::kToggle, nullptr},
      {{u"-TOGGLE"}, Command::kToggle, nullptr},
      {{u"--Toggle"}, Command::kToggle, nullptr},
      {{u"/hide"}, Command::kHide, nullptr},
      {{u"-Show"}, Command::kShow, nullptr},
      {{u"--options"}, Command::kOptions, nullptr},
      {{u"/EXIT"}, Command::kExit, nullptr},
      {{u"/status"}, Command::kStatus, nullptr},
      {{u"/?"}, Command::kHelp, nullptr},
      {{u"-?"}, Command::kHelp, nullptr},
      {{u"--help"}, Command::kHelp, nullptr},
      {{u"-h"}, Command::kHelp, nullptr},
      {{u"", u"/hide", u""}, Command::kHide, nullptr},
      {{u"toggle"}, Command::kNone, "velmora: unknown switch \"toggle\""},
      {{u"/toggles"}, Command::kNone, "velmora: unknown switch \"/toggles\""},
      {{u"---toggle"}, Command::kNone, "velmora: unknown switch \"---toggle\""},
      {{u"/"}, Command::kNone, "velmora: unknown switch \"/\""},
      {{u"/t\u00F6ggle"}, Command::kNone, "velmora: unknown switch \"/t\xC3\xB6ggle\""},
      {{u"/hide", u"/show"}, Command::kNone, "velmora: one switch at a time, not also \"/show\""},
      {{u"/hide", u"/hide"}, Command::kNone, "velmora: one switch at a time"},
      {{u"/hide", u"/nonsense"}, Command::kNone, "velmora: unknown switch \"/nonsense\""},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& a : c.arguments) name += "[" + std::string(a.begin(), a.end()) + "]";
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.command, c.command) << name;
    if (c.error) {
      ASSERT_TRUE(parsed.error.has_value()) << name;
      EXPECT_EQ(parsed.error->rfind(c.error, 0), 0u) << name << ": " << *parsed.error;
    } else {
      EXPECT_FALSE(parsed.error.has_value()) << name;
    }
  }
  EXPECT_NE(CommandLineUsage().find("/status"), std::string::npos);
}

// A Run value that an older version wrote without quotes reaches the program unchanged; its
// own path at the start is taken whole, so that it is no stray argument.
TEST(QuoteLeadingProgramPath, QuotesOnlyTheProgramsOwnUnquotedPathAtTheStart) {
  const std::u16string exe = u"C:\\Users\\Jane Doe\\AppData\\Local\\Programs\\Velmora\\velmora.exe";
  const std::u16string quoted = u"\"" + exe + u"\"";
  const struct {
    const char* name;
    std::u16string line, expected;
  } cases[] = {
      {"the path alone", exe, quoted},
      {"the path and a switch", exe + u" /hide", quoted + u" /hide"},
      {"blanks before, and a tab after", u"  " + exe + u"\t/hide", quoted + u"\t/hide"},
      {"another case", u"c:\\users\\JANE DOE\\AppData\\Local\\Programs\\Velmora\\VELMORA.EXE",
       u"\"c:\\users\\JANE DOE\\AppData\\Local\\Programs\\Velmora\\VELMORA.EXE\""},
      {"already quoted", quoted + u" /hide", quoted + u" /hide"},
      {"the path as part of a longer name", exe + u"x /hide", exe + u"x /hide"},
      {"another program", u"C:\\Users\\Jane Doe\\other.exe", u"C:\\Users\\Jane Doe\\other.exe"},
      {"a shorter line", u"C:\\Users\\Jane", u"C:\\Users\\Jane"},
      {"empty", u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteLeadingProgramPath(c.line, exe), c.expected) << c.name;
}

TEST(ReadCommandRequest, TakesOnlyItsOwnTagSizeAndCommands) {
  const CommandRequest hide{kRequestMagic, static_cast<std::uint32_t>(Command::kHide)};
  EXPECT_EQ(ReadCommandRequest(kRequestTag, &hide, sizeof hide), Command::kHide);
  for (Command c : {Command::kToggle, Command::kShow, Command::kOptions, Command::kExit,
                    Command::kStatus}) {
    const CommandRequest request{kRequestMagic, static_cast<std::uint32_t>(c)};
    EXPECT_EQ(ReadCommandRequest(kRequestTag, &request, sizeof request), c);
  }

  const CommandRequest wrongMagic{0x12345678, static_cast<std::uint32_t>(Command::kHide)};
  const CommandRequest noCommand{kRequestMagic, 0};
  const CommandRequest help{kRequestMagic, static_cast<std::uint32_t>(Command::kHelp)};
  const CommandRequest unknown{kRequestMagic, 99};
  const unsigned char garbage[64] = {0xDE, 0xAD, 0xBE, 0xEF};
  const struct {
    const char* name;
    std::uintptr_t tag;
    const void* data;
    std::size_t size;
  } refused[] = {
      {"another tag", kRequestTag + 1, &hide, sizeof hide},
      {"no tag", 0, &hide, sizeof hide},
      {"one byte short", kRequestTag, &hide, sizeof hide - 1},
      {"one byte long", kRequestTag, garbage, sizeof hide + 1},
      {"no data", kRequestTag, nullptr, sizeof hide},
      {"empty", kRequestTag, garbage, 0},
      {"wrong magic", kRequestTag, &wrongMagic, sizeof wrongMagic},
      {"no command", kRequestTag, &noCommand, sizeof noCommand},
      {"help is no request", kRequestTag, &help, sizeof help},
      {"unknown command", kRequestTag, &unknown, sizeof unknown},
      {"garbage of the right size", kRequestTag, garbage, sizeof hide},
  };
  for (const auto& r : refused)
    EXPECT_EQ(ReadCommandRequest(r.tag, r.data, r.size), std::nullopt) << r.name;
}

// A refused hand-over is told apart: rights (the system's refusal, or a running copy at a higher
// integrity level) from a copy that did not answer. Levels as Windows numbers them.
TEST(RefusedForRights, AccessDeniedOrAHigherRunningLevel) {
  constexpr std::uint32_t kMedium = 0x2000, kHigh = 0x3000, kTimeout = 1460;
  const struct {
    std::uint32_t error;
    std::optional<std::uint32_t> own, running;
    bool rights;
  } cases[] = {
      {kErrorAccessDenied, kMedium, kMedium, true},
      {kErrorAccessDenied, std::nullopt, std::nullopt, true},
      {kTimeout, kMedium, kHigh, true},
      {0, kMedium, kHigh, true},
      {kTimeout, kMedium, kMedium, false},
      {kTimeout, kHigh, kMedium, false},
      {kTimeout, kMedium, std::nullopt, false},
      {kTimeout, std::nullopt, kHigh, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RefusedForRights(c.error, c.own, c.running), c.rights)
        << c.error << " " << c.own.value_or(0) << " " << c.running.value_or(0);
}

// The usage names every exit code the programs return, and the texts of a start that cannot
// reach the running copy say why.
TEST(CommandLineUsage, ListsEveryExitCode) {
  const std::string usage = CommandLineUsage();
  for (const int code :
       {kExitDone, kExitHidden, kExitUsage, kExitNotRunning, kExitNoAnswer, kExitElevated})
    EXPECT_NE(usage.find(std::to_string(code) + " "), std::string::npos) << code;
  EXPECT_NE(usage.find("administrator"), std::string::npos);
  EXPECT_NE(ElevatedCopyText().find("run the command as administrator"), std::string::npos);
  EXPECT_EQ(UnreachableCopyText("process 12, C:\\velmora.exe"),
            "velmora: another Velmora is running (process 12, C:\\velmora.exe) but does not "
            "answer, so this start ends. End that copy (in Task Manager) and start Velmora "
            "again.\n");
  EXPECT_EQ(UnreachableCopyText("").find("running but"),
            std::string("velmora: another Velmora is ").size());
}

}  // namespace
}  // namespace velmora
