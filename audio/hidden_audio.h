// Muting the programs of hidden windows ("Mute hidden programs"): which audio sessions a hide
// mutes, which of them its restore unmutes, and which a later start unmutes from the record.
// The audio system itself sits behind AudioSessions; its Windows form is audio/win32.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hiding/hidden_record.h"

namespace velmora {

// One audio session of a program, as the system's mixer lists it.
class AudioSession {
 public:
  virtual ~AudioSession() = default;
  virtual std::uint32_t ProcessId() const = 0;
  // The identity of this session instance, unique while the system runs; empty when the
  // system could not tell it.
  virtual const std::string& Id() const = 0;
  // nullopt when the system could not tell.
  virtual std::optional<bool> IsMuted() = 0;
  // false when the system refused.
  virtual bool SetMuted(bool muted) = 0;
};

class AudioSessions {
 public:
  virtual ~AudioSessions() = default;
  // Every session of every active output device. A device or call that fails is left out (and
  // logged); no device at all gives an empty list.
  virtual std::vector<std::unique_ptr<AudioSession>> List() = 0;
  // While on, a session that opens anywhere is announced later on the program's own thread
  // (the Windows form posts a message); the owner then calls HiddenAudio::SessionsChanged.
  virtual void WatchNewSessions(bool on) = 0;
};

// What the hide muted, for the record, and what its restore must unmute.
class HiddenAudio {
 public:
  explicit HiddenAudio(AudioSessions& sessions) : sessions_(sessions) {}

  // The hide: mutes every session of the given processes that is not muted yet and starts
  // watching for new ones. A session that was muted already is left to the user: the restore
  // never unmutes it. Returns how many sessions it muted.
  int MuteProcesses(const std::vector<std::uint32_t>& processIds);
  // A session may have opened: mutes each new one of the hidden processes. Returns how many
  // it muted. Nothing happens outside a hide.
  int SessionsChanged();
  // The restore: unmutes the sessions the hide muted that are still muted (one the user
  // unmuted meanwhile, or muted anew, is the user's), stops watching, forgets the hide.
  void UnmuteAll();

  bool Active() const { return active_; }
  // The sessions muted and not yet unmuted, with a known identity (for the record).
  struct Muted {
    std::uint32_t processId;
    std::string id;
  };
  std::vector<Muted> MutedSessions() const;

 private:
  int MuteNew(bool hideStart);

  AudioSessions& sessions_;
  bool active_ = false;
  std::set<std::uint32_t> processes_;
  std::vector<std::unique_ptr<AudioSession>> muted_;
  // The identities of every session of the hidden processes seen since the hide began: each
  // is decided once.
  std::set<std::string> seen_;
};

// The record's form of the muted sessions: each process told apart by its creation time. A
// session whose process cannot be identified, or that has no identity, is left out: it could
// not be told from a stranger's at a later start.
std::vector<RecordedSession> RecordMutedSessions(const std::vector<HiddenAudio::Muted>& muted,
                                                 ProcessIdentity& identity);

// At start-up, from a record a killed run left: unmutes each session the record names that
// is still there and still muted, of the very process that owned it (same id, same creation
// time, same boot). Returns how many it unmuted.
int UnmuteRecordedSessions(const HiddenRecord& record, std::uint64_t currentBootId,
                           AudioSessions& sessions, ProcessIdentity& identity);

}  // namespace velmora
