// Muting the programs of hidden windows ("Mute hidden programs"): which audio sessions a hide
// mutes, which of them its restore unmutes, and which a later start unmutes from the record.
// The audio system itself sits behind AudioSessions, the processes behind ProcessTree; their
// Windows forms are in audio/win32.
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
  // The identifier every session of the same application on the same device shares, under
  // which the system keeps the application's mute across restarts; empty when not told.
  virtual const std::string& AppSessionId() const = 0;
  // nullopt when the system could not tell.
  virtual std::optional<bool> IsMuted() = 0;
  // false when the system refused.
  virtual bool SetMuted(bool muted) = 0;
  // Whether someone else (the user, in the volume mixer) unmuted the session since this
  // program muted it: from then on its mute is theirs, whatever they did after.
  virtual bool UnmutedElsewhere() const = 0;
};

class AudioSessions {
 public:
  virtual ~AudioSessions() = default;
  // Every session of every active output device. A device or call that fails is left out (and
  // logged); no device at all gives an empty list.
  virtual std::vector<std::unique_ptr<AudioSession>> List() = 0;
  // While on, a session that opens on any output device, also one connected meanwhile, is
  // announced; the owner then calls HiddenAudio::SessionsChanged. Turned on before the first
  // listing, so that no session opens unseen between the two.
  virtual void WatchNewSessions(bool on) = 0;
};

// What the matching rule needs to know of a running process.
struct ProcessFacts {
  std::uint64_t created = 0;        // the creation time; never 0 for a process that could be asked
  std::uint32_t parentId = 0;       // as the system recorded it at the start: may name a process
                                    // that ended, its id since reused
  bool ownsVisibleWindow = false;   // a visible top-level window of its own
  bool isShell = false;             // the desktop's shell (explorer.exe)
  std::string appUserModelId = {};  // a packaged (Store) app's identity; empty for others
};

// The processes running now, as one consistent view.
class ProcessTree {
 public:
  virtual ~ProcessTree() = default;
  // nullopt when the process is gone or cannot be asked.
  virtual std::optional<ProcessFacts> Facts(std::uint32_t processId) = 0;
};

// A process told apart from a later one with the same id.
struct ProcessKey {
  std::uint32_t id = 0;
  std::uint64_t created = 0;
  friend bool operator==(const ProcessKey& a, const ProcessKey& b) {
    return a.id == b.id && a.created == b.created;
  }
};

// The programs a hide stands for: the processes that own the hidden windows (and, for a
// Store app's frame, the app's own process), and the Store apps by their identity, whose
// process the frame of a minimized app no longer shows.
struct HiddenPrograms {
  std::vector<ProcessKey> processes;
  std::vector<std::string> appUserModelIds = {};
  bool Empty() const { return processes.empty() && appUserModelIds.empty(); }
};

// Whether a process's sound is a hidden program's: it is a hidden program's process, a Store
// app of a hidden frame, or a descendant of a hidden program's process that shows no window
// of its own (a browser's audio or content process). The parent chain counts only while each
// parent was created before its child (a parent id the system recorded may since name
// another process); it never leads through a process with visible windows of its own (a game
// a hidden launcher started keeps its sound), nor down from the shell, from which every
// program the user started descends.
bool IsHiddenProgramProcess(std::uint32_t processId, const HiddenPrograms& hidden,
                            ProcessTree& processes);

// Where the sessions muted are recorded, so that a later start can unmute them. Record is
// handed what the record is to name from now on, all of it; false when it could not be
// written.
class MuteRecord {
 public:
  virtual ~MuteRecord() = default;
  virtual bool Record(const std::vector<RecordedSession>& sessions) = 0;
};

// What the hide muted, and what its restore and later starts must unmute. Every session is
// written into the record before it is muted, and leaves the record only once its unmute is
// done, so that the record names every session a kill may leave muted.
class HiddenAudio {
 public:
  using ProcessSnapshot = std::function<std::unique_ptr<ProcessTree>()>;
  HiddenAudio(AudioSessions& sessions, ProcessSnapshot processes, MuteRecord& record)
      : sessions_(sessions), processes_(std::move(processes)), record_(record) {}

  // The hide: starts watching for new sessions, then mutes every session of the hidden
  // programs that is not muted yet. A session that was muted already is left to the user:
  // the restore never unmutes it. Returns how many sessions it muted.
  int MuteProcesses(HiddenPrograms programs);
  // A session may have opened: mutes each new one of the hidden programs. Returns how many
  // it muted. Nothing happens outside a hide.
  int SessionsChanged();
  // The restore: unmutes the sessions the hide muted that are still muted; one the user
  // unmuted meanwhile, or unmuted and muted anew, is the user's and is left as it is. Then it
  // stops watching and forgets the hide. A session whose
  // unmute cannot be done (it has gone, the system refused) stays in the record, for the
  // next start.
  void UnmuteAll();
  // Sessions a run that ended during a hide left in the record. Every listed session of the
  // same application (the same per-application identifier; for an entry without one, the
  // same session of the same process) that is still muted is unmuted. An entry leaves the
  // record once that is done, or once its session is found unmuted; the others stay, and are
  // tried again at every restore. Returns how many sessions it unmuted.
  int UnmuteRecorded(const std::vector<RecordedSession>& sessions);

  bool Active() const { return active_; }
  // What the record names: the sessions muted and not yet unmuted, and the entries left to
  // unmute.
  std::vector<RecordedSession> Recorded() const;

 private:
  struct Entry {
    RecordedSession recorded;
    std::unique_ptr<AudioSession> session;  // null: from an earlier run, or gone
  };
  int MuteNew(bool hideStart);
  int UnmuteLeftovers();
  bool WriteRecord();

  AudioSessions& sessions_;
  ProcessSnapshot processes_;
  MuteRecord& record_;
  bool active_ = false;
  HiddenPrograms programs_;
  std::vector<Entry> entries_;
  // The identities of every session of the hidden programs seen since the hide began: each
  // is decided once.
  std::set<std::string> seen_;
};

}  // namespace velmora
