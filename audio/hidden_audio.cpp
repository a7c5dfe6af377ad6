#include "audio/hidden_audio.h"

#include <algorithm>
#include <map>

namespace velmora {

int HiddenAudio::MuteProcesses(const std::vector<std::uint32_t>& processIds) {
  UnmuteAll();  // a hide starts from a restored state; nothing from before may linger
  processes_.clear();
  for (std::uint32_t pid : processIds)
    if (pid != 0) processes_.insert(pid);
  if (processes_.empty()) return 0;
  active_ = true;
  const int muted = MuteNew(true);
  // Watching starts after the first listing: the system announces new sessions only to a
  // program that has listed them once.
  sessions_.WatchNewSessions(true);
  return muted;
}

int HiddenAudio::SessionsChanged() {
  if (!active_) return 0;
  return MuteNew(false);
}

int HiddenAudio::MuteNew(bool hideStart) {
  int count = 0;
  for (std::unique_ptr<AudioSession>& session : sessions_.List()) {
    if (processes_.count(session->ProcessId()) == 0) continue;
    const std::string& id = session->Id();
    // A session without an identity cannot be told from one seen before, so only the hide
    // itself takes it; later listings leave it alone.
    if (id.empty() ? !hideStart : !seen_.insert(id).second) continue;
    const std::optional<bool> muted = session->IsMuted();
    if (!muted || *muted) continue;  // muted before the hide: the user's choice
    if (!session->SetMuted(true)) continue;
    muted_.push_back(std::move(session));
    ++count;
  }
  return count;
}

void HiddenAudio::UnmuteAll() {
  if (active_) sessions_.WatchNewSessions(false);
  for (const std::unique_ptr<AudioSession>& session : muted_)
    if (session->IsMuted() == true) session->SetMuted(false);
  muted_.clear();
  seen_.clear();
  processes_.clear();
  active_ = false;
}

std::vector<HiddenAudio::Muted> HiddenAudio::MutedSessions() const {
  std::vector<Muted> out;
  for (const std::unique_ptr<AudioSession>& session : muted_)
    if (!session->Id().empty()) out.push_back({session->ProcessId(), session->Id()});
  return out;
}

std::vector<RecordedSession> RecordMutedSessions(const std::vector<HiddenAudio::Muted>& muted,
                                                 ProcessIdentity& identity) {
  std::map<std::uint32_t, std::optional<std::uint64_t>> created;
  std::vector<RecordedSession> out;
  for (const HiddenAudio::Muted& m : muted) {
    if (m.processId == 0 || m.id.empty()) continue;
    auto [it, added] = created.try_emplace(m.processId);
    if (added) it->second = identity.ProcessCreationTime(m.processId);
    if (!it->second || *it->second == 0) continue;
    out.push_back({m.processId, *it->second, m.id});
  }
  return out;
}

int UnmuteRecordedSessions(const HiddenRecord& record, std::uint64_t currentBootId,
                           AudioSessions& sessions, ProcessIdentity& identity) {
  if (record.sessions.empty() || !SameBoot(record.bootId, currentBootId)) return 0;
  std::map<std::uint32_t, std::optional<std::uint64_t>> created;
  int count = 0;
  for (const std::unique_ptr<AudioSession>& session : sessions.List()) {
    const auto named =
        std::find_if(record.sessions.begin(), record.sessions.end(), [&](const RecordedSession& r) {
          return r.processId == session->ProcessId() && !r.id.empty() && r.id == session->Id();
        });
    if (named == record.sessions.end()) continue;
    auto [it, added] = created.try_emplace(named->processId);
    if (added) it->second = identity.ProcessCreationTime(named->processId);
    if (it->second != named->processCreationTime) continue;
    if (session->IsMuted() == true && session->SetMuted(false)) ++count;
  }
  return count;
}

}  // namespace velmora
