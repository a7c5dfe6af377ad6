#include "audio/hidden_audio.h"

#include <algorithm>

namespace velmora {

namespace {
// Far deeper than any real chain of processes; only a damaged view could go on longer.
constexpr int kMaxChain = 64;
}  // namespace

bool IsHiddenProgramProcess(std::uint32_t processId, const HiddenPrograms& hidden,
                            ProcessTree& processes) {
  if (processId == 0) return false;
  std::optional<ProcessFacts> facts = processes.Facts(processId);
  if (!facts || facts->created == 0) return false;
  if (!facts->appUserModelId.empty() &&
      std::find(hidden.appUserModelIds.begin(), hidden.appUserModelIds.end(),
                facts->appUserModelId) != hidden.appUserModelIds.end())
    return true;
  std::uint32_t id = processId;
  for (int depth = 0; depth < kMaxChain; ++depth) {
    // Every program the user starts descends from the shell: its own sound is its own, and
    // nothing below it is.
    if (id != processId && facts->isShell) return false;
    const ProcessKey key{id, facts->created};
    if (std::find(hidden.processes.begin(), hidden.processes.end(), key) != hidden.processes.end())
      return true;
    // A process that shows windows of its own is a program of its own.
    if (facts->ownsVisibleWindow) return false;
    const std::uint32_t parentId = facts->parentId;
    if (parentId == 0 || parentId == id) return false;
    std::optional<ProcessFacts> parent = processes.Facts(parentId);
    // The recorded parent ended and its id went to a later process: the chain ends here.
    if (!parent || parent->created == 0 || parent->created >= facts->created) return false;
    id = parentId;
    facts = std::move(parent);
  }
  return false;
}

int HiddenAudio::MuteProcesses(HiddenPrograms programs) {
  UnmuteAll();  // a hide starts from a restored state; nothing from before may linger
  programs_ = std::move(programs);
  programs_.processes.erase(std::remove_if(programs_.processes.begin(), programs_.processes.end(),
                                           [](const ProcessKey& k) { return k.id == 0; }),
                            programs_.processes.end());
  if (programs_.Empty()) return 0;
  active_ = true;
  // Watching starts before the listing: a session that opens in between is then announced
  // rather than missed.
  sessions_.WatchNewSessions(true);
  return MuteNew(true);
}

int HiddenAudio::SessionsChanged() {
  if (!active_) return 0;
  return MuteNew(false);
}

int HiddenAudio::MuteNew(bool hideStart) {
  std::unique_ptr<ProcessTree> processes = processes_();
  if (!processes) return 0;
  const std::size_t before = entries_.size();
  for (std::unique_ptr<AudioSession>& session : sessions_.List()) {
    const std::uint32_t pid = session->ProcessId();
    if (!IsHiddenProgramProcess(pid, programs_, *processes)) continue;
    const std::string& id = session->Id();
    // A session without an identity cannot be told from one seen before, so only the hide
    // itself takes it; later listings leave it alone.
    if (id.empty() ? !hideStart : !seen_.insert(id).second) continue;
    // One that could not be named in the record could not be unmuted after a kill.
    if (id.empty() && session->AppSessionId().empty()) continue;
    const std::optional<bool> muted = session->IsMuted();
    if (!muted || *muted) continue;  // muted before the hide: the user's choice
    const std::optional<ProcessFacts> facts = processes->Facts(pid);
    RecordedSession recorded{pid, facts ? facts->created : 0, id, session->AppSessionId()};
    entries_.push_back({std::move(recorded), std::move(session)});
  }
  if (entries_.size() == before) return 0;
  // Recorded first: a kill at any moment from here on leaves no mute the record does not name.
  if (!WriteRecord()) {
    entries_.resize(before);
    return 0;
  }
  std::vector<Entry> kept;
  for (std::size_t i = before; i < entries_.size(); ++i)
    if (entries_[i].session->SetMuted(true)) kept.push_back(std::move(entries_[i]));
  const int count = static_cast<int>(kept.size());
  const bool refused = entries_.size() - before != kept.size();
  entries_.resize(before);
  for (Entry& e : kept) entries_.push_back(std::move(e));
  if (refused) WriteRecord();  // the record names no session left as the user had it
  return count;
}

void HiddenAudio::UnmuteAll() {
  bool changed = false;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->session) {
      ++it;
      continue;
    }
    // The user's since they unmuted it: left as they set it.
    if (it->session->UnmutedElsewhere()) {
      it = entries_.erase(it);
      changed = true;
      continue;
    }
    const std::optional<bool> muted = it->session->IsMuted();
    // Unmuted meanwhile (by the user), or unmuted now: done. Gone, or refused: left in the
    // record, for the system keeps the application's mute for its next session.
    if (muted == false || (muted == true && it->session->SetMuted(false))) {
      it = entries_.erase(it);
      changed = true;
    } else {
      it->session.reset();
      ++it;
    }
  }
  if (active_) sessions_.WatchNewSessions(false);
  seen_.clear();
  programs_ = {};
  active_ = false;
  if (UnmuteLeftovers() == 0 && changed) WriteRecord();
}

int HiddenAudio::UnmuteRecorded(const std::vector<RecordedSession>& sessions) {
  for (const RecordedSession& s : sessions) {
    if (s.appSessionId.empty() && s.id.empty()) continue;
    const bool known = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const Entry& e) { return e.recorded == s; });
    if (!known) entries_.push_back({s, nullptr});
  }
  return UnmuteLeftovers();
}

int HiddenAudio::UnmuteLeftovers() {
  const bool any = std::any_of(entries_.begin(), entries_.end(),
                               [](const Entry& e) { return e.session == nullptr; });
  if (!any) return 0;
  std::unique_ptr<ProcessTree> processes = processes_();
  std::vector<std::unique_ptr<AudioSession>> listed = sessions_.List();
  // Per leftover entry: whether a session of it was seen, and whether one could not be
  // unmuted.
  std::vector<std::pair<bool, bool>> outcome(entries_.size());
  int count = 0;
  for (std::unique_ptr<AudioSession>& session : listed) {
    // A session this hide muted is not a leftover's, whatever application it belongs to.
    const bool mutedNow = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.session && !session->Id().empty() && e.session->Id() == session->Id();
    });
    if (mutedNow) continue;
    std::optional<bool> muted;
    bool asked = false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.session) continue;
      const RecordedSession& r = e.recorded;
      bool match = false;
      if (!r.appSessionId.empty()) {
        match = session->AppSessionId() == r.appSessionId;
      } else if (!r.id.empty() && session->Id() == r.id && session->ProcessId() == r.processId) {
        // An entry of an older record: the very session of the very process, nothing else.
        const std::optional<ProcessFacts> facts =
            processes ? processes->Facts(r.processId) : std::nullopt;
        match = facts && facts->created == r.processCreationTime;
      }
      if (!match) continue;
      if (!asked) {
        asked = true;
        muted = session->IsMuted();
        if (muted == true) {
          if (session->SetMuted(false)) {
            ++count;
            muted = false;
          }
        }
      }
      outcome[i].first = true;
      if (muted != false) outcome[i].second = true;
    }
  }
  std::vector<Entry> left;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto [seen, failed] = outcome[i];
    if (!seen || failed) left.push_back(std::move(entries_[i]));
  }
  const bool changed = left.size() != entries_.size();
  entries_ = std::move(left);
  if (changed) WriteRecord();
  return count;
}

std::vector<RecordedSession> HiddenAudio::Recorded() const {
  std::vector<RecordedSession> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(e.recorded);
  return out;
}

bool HiddenAudio::WriteRecord() { return record_.Record(Recorded()); }

}  // namespace velmora
