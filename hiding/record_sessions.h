// The record of hidden windows belongs to one log-on session. The same user may be logged on
// in several sessions at once (fast user switching, a remote session beside the console),
// all sharing one local application-data folder; each session's Velmora hides and restores
// only windows of its own session, so each keeps its record under a name that carries its
// session's number, and a start reads and removes only its own. A record whose session has
// ended (its windows ended with it) is removed by the next start in any session.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The names in the record's folder: the record, the second name it falls back to, and the
// temporary names of a replace, e.g. "hidden-windows-session-3.dat",
// "hidden-windows-session-3-2.dat", "hidden-windows-session-3.tmp",
// "hidden-windows-session-3-2.tmp".
struct SessionRecordNames {
  std::string record, fallback, temporary, fallbackTemporary;
};
SessionRecordNames RecordNamesOf(std::uint32_t session);

// The session whose record a file name is (any of the four names, in any case); nothing for
// any other file (an older version's "hidden-windows.dat" included).
std::optional<std::uint32_t> SessionOfRecordName(std::string_view name);

// Of the file names in the record's folder, those of records whose session has ended:
// sessions other than current for which alive says false.
std::vector<std::string> RecordsOfEndedSessions(const std::vector<std::string>& names,
                                                std::uint32_t current,
                                                const std::function<bool(std::uint32_t)>& alive);

// The system's log-on sessions, as the record needs them.
class LogonSessions {
 public:
  virtual ~LogonSessions() = default;
  // The session this process runs in.
  virtual std::uint32_t Current() = 0;
  // Whether the session exists now; true when that cannot be told, so that a record is
  // never removed on a guess.
  virtual bool Alive(std::uint32_t session) = 0;
};

}  // namespace velmora
