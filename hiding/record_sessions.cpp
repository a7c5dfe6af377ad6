#include "hiding/record_sessions.h"

#include <cctype>

namespace velmora {

namespace {
constexpr std::string_view kPrefix = "hidden-windows-session-";
}  // namespace

SessionRecordNames RecordNamesOf(std::uint32_t session) {
  const std::string base = std::string(kPrefix) + std::to_string(session);
  return {base + ".dat", base + "-2.dat", base + ".tmp", base + "-2.tmp"};
}

std::optional<std::uint32_t> SessionOfRecordName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  std::size_t i = kPrefix.size();
  std::uint64_t session = 0;
  const std::size_t digits = i;
  while (i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i]))) {
    session = session * 10 + static_cast<std::uint64_t>(lower[i] - '0');
    if (session > 0xFFFFFFFFu) return std::nullopt;
    ++i;
  }
  if (i == digits || i - digits > 10) return std::nullopt;
  const std::string_view rest = std::string_view(lower).substr(i);
  if (rest != ".dat" && rest != "-2.dat" && rest != ".tmp" && rest != "-2.tmp") return std::nullopt;
  return static_cast<std::uint32_t>(session);
}

std::vector<std::string> RecordsOfEndedSessions(const std::vector<std::string>& names,
                                                std::uint32_t current,
                                                const std::function<bool(std::uint32_t)>& alive) {
  std::vector<std::string> ended;
  for (const std::string& name : names) {
    const std::optional<std::uint32_t> session = SessionOfRecordName(name);
    if (session && *session != current && !alive(*session)) ended.push_back(name);
  }
  return ended;
}

}  // namespace velmora
