#include "hiding/record_sessions.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

TEST(SessionRecordNames, EachNameOfASessionLeadsBackToIt) {
  for (const std::uint32_t session : {0u, 1u, 42u, 4294967295u}) {
    const SessionRecordNames names = RecordNamesOf(session);
    EXPECT_EQ(names.record, "hidden-windows-session-" + std::to_string(session) + ".dat");
    for (const std::string& name :
         {names.record, names.fallback, names.temporary, names.fallbackTemporary})
      EXPECT_EQ(SessionOfRecordName(name), session) << name;
  }
  EXPECT_EQ(SessionOfRecordName("HIDDEN-WINDOWS-SESSION-7.DAT"), 7u);
  // Not a session's record: an older version's shared one, other files, damaged numbers.
  for (const char* other :
       {"hidden-windows.dat", "hidden-windows-2.dat", "hidelist.txt", "hidden-windows-session-.dat",
        "hidden-windows-session-3.dat.bak", "hidden-windows-session-3-3.dat",
        "hidden-windows-session-4294967296.dat", "hidden-windows-session-x.dat",
        "hidden-windows-session-99999999999999999999.dat"})
    EXPECT_EQ(SessionOfRecordName(other), std::nullopt) << other;
}

// A start removes exactly the records of sessions that have ended: never its own, never one
// of a session that still runs (its Velmora relies on it), never a file that is not a record.
TEST(SessionRecordNames, OnlyRecordsOfEndedSessionsAreRemoved) {
  const std::vector<std::string> names = {"hidden-windows-session-1.dat",
                                          "hidden-windows-session-2.dat",
                                          "hidden-windows-session-2-2.tmp",
                                          "hidden-windows-session-3-2.dat",
                                          "hidden-windows-session-5.dat",
                                          "hidden-windows.dat",
                                          "notes.txt"};
  const std::set<std::uint32_t> alive = {1, 3};
  std::vector<std::uint32_t> asked;
  const std::vector<std::string> ended = RecordsOfEndedSessions(names, 5, [&](std::uint32_t s) {
    asked.push_back(s);
    return alive.count(s) != 0;
  });
  EXPECT_EQ(ended, (std::vector<std::string>{"hidden-windows-session-2.dat",
                                             "hidden-windows-session-2-2.tmp"}));
  // Its own session (5) is not even asked about: it is alive by definition.
  for (const std::uint32_t s : asked) EXPECT_NE(s, 5u);
}

}  // namespace
}  // namespace velmora
