#include "audio/hidden_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "hiding/hide_report.h"
#include "tests/unit/fake_desktop.h"

namespace velmora {
namespace {

struct FakeRecord;

// The system's mixer in memory: sessions by identity, with their mute state, and the calls.
struct FakeMixer : AudioSessions {
  struct State {
    std::uint32_t pid;
    bool muted = false;
    bool open = true;
    bool refuses = false;           // SetMute fails
    std::string app = {};           // the per-application identifier; empty: "app-<pid>"
    bool unmutedElsewhere = false;  // the user unmuted it in the mixer
  };
  std::map<std::string, State> sessions;
  bool watching = false;
  int lists = 0;
  std::vector<std::string> log;
  // Where every mute must already be recorded: a kill right after any SetMute must leave
  // no session muted that the record does not name.
  const FakeRecord* record = nullptr;
  std::vector<std::string> mutedUnrecorded;

  class Session : public AudioSession {
   public:
    Session(FakeMixer& mixer, std::string key, const State& s)
        : mixer_(mixer),
          key_(std::move(key)),
          pid_(s.pid),
          id_(key_[0] == '?' ? "" : key_),
          app_(s.app.empty() ? "app-" + std::to_string(s.pid) : s.app) {}
    std::uint32_t ProcessId() const override { return pid_; }
    const std::string& Id() const override { return id_; }
    const std::string& AppSessionId() const override { return app_; }
    std::optional<bool> IsMuted() override {
      const State& s = mixer_.sessions.at(key_);
      return s.open ? std::optional<bool>(s.muted) : std::nullopt;
    }
    bool SetMuted(bool muted) override;
    bool UnmutedElsewhere() const override { return mixer_.sessions.at(key_).unmutedElsewhere; }

   private:
    FakeMixer& mixer_;
    std::string key_;
    std::uint32_t pid_;
    std::string id_;
    std::string app_;
  };

  // Sessions whose key starts with '?' have no instance identity the system can tell.
  std::vector<std::unique_ptr<AudioSession>> List() override {
    ++lists;
    std::vector<std::unique_ptr<AudioSession>> out;
    for (const auto& [key, s] : sessions)
      if (s.open) out.push_back(std::make_unique<Session>(*this, key, s));
    return out;
  }
  void WatchNewSessions(bool on) override {
    watching = on;
    log.push_back(on ? "watch" : "unwatch");
  }
};

struct FakeRecord : MuteRecord {
  std::vector<RecordedSession> names;
  bool fails = false;
  int writes = 0;
  bool Record(const std::vector<RecordedSession>& sessions) override {
    if (fails) return false;
    ++writes;
    names = sessions;
    return true;
  }
  bool Names(const std::string& id) const {
    return std::any_of(names.begin(), names.end(),
                       [&](const RecordedSession& r) { return r.id == id; });
  }
};

bool FakeMixer::Session::SetMuted(bool muted) {
  State& s = mixer_.sessions.at(key_);
  if (!s.open || s.refuses) return false;
  if (muted && mixer_.record && !mixer_.record->Names(id_)) mixer_.mutedUnrecorded.push_back(key_);
  s.muted = muted;
  mixer_.log.push_back((muted ? "mute " : "unmute ") + key_);
  return true;
}

// Running processes in memory.
struct FakeProcesses : ProcessTree {
  std::map<std::uint32_t, ProcessFacts> facts;
  std::optional<ProcessFacts> Facts(std::uint32_t pid) override {
    auto it = facts.find(pid);
    return it == facts.end() ? std::nullopt : std::optional<ProcessFacts>(it->second);
  }
};

// ---- Which processes' sound is a hidden program's -------------------------------------------

// Each row: the processes running (id, creation time, parent, windows of its own, shell,
// Store app identity), what the hide stands for, and a session's process.
TEST(HiddenProgramMatch, ProcessesAndTheirDescendantsWithoutWindowsOfTheirOwn) {
  struct Proc {
    std::uint32_t pid;
    std::uint64_t created;
    std::uint32_t parent;
    bool windows = false;
    bool shell = false;
    std::string app = "";
  };
  const struct {
    const char* name;
    std::vector<Proc> running;
    HiddenPrograms hidden;
    std::uint32_t session;
    bool muted;
  } rows[] = {
      {"the hidden window's own process", {{10, 100, 1, true}}, {{{10, 100}}}, 10, true},
      {"another program", {{10, 100, 1, true}, {20, 90, 1, true}}, {{{10, 100}}}, 20, false},
      {"a windowless child (a browser's audio service)",
       {{10, 100, 1, true}, {11, 110, 10}},
       {{{10, 100}}},
       11,
       true},
      {"a windowless grandchild (a content process's helper)",
       {{10, 100, 1, true}, {11, 110, 10}, {12, 120, 11}},
       {{{10, 100}}},
       12,
       true},
      {"a child with a window of its own (a game from a launcher)",
       {{10, 100, 1, true}, {11, 110, 10, true}},
       {{{10, 100}}},
       11,
       false},
      {"below a child with windows of its own",
       {{10, 100, 1, true}, {11, 110, 10, true}, {12, 120, 11}},
       {{{10, 100}}},
       12,
       false},
      {"a 'child' created before its parent: the parent's id was reused",
       {{10, 100, 1, true}, {11, 90, 10}},
       {{{10, 100}}},
       11,
       false},
      {"a parent created at the same moment is no parent",
       {{10, 100, 1, true}, {11, 100, 10}},
       {{{10, 100}}},
       11,
       false},
      {"a parent that has gone", {{11, 110, 10}}, {{{10, 100}}}, 11, false},
      {"the hidden process's id reused by a later process",
       {{10, 200, 1, true}},
       {{{10, 100}}},
       10,
       false},
      {"the child of a reused id", {{10, 200, 1, true}, {11, 210, 10}}, {{{10, 100}}}, 11, false},
      {"the shell's own sound, its window hidden", {{5, 50, 1, true, true}}, {{{5, 50}}}, 5, true},
      {"never down from the shell", {{5, 50, 1, true, true}, {11, 110, 5}}, {{{5, 50}}}, 11, false},
      {"nor through it",
       {{5, 50, 3, true, true}, {3, 30, 0}, {11, 110, 5}},
       {{{3, 30}}},
       11,
       false},
      {"a Store app by its identity, its frame minimized",
       {{40, 400, 2, false, false, "Maker.Player_x!App"}},
       {{}, {"Maker.Player_x!App"}},
       40,
       true},
      {"another Store app",
       {{40, 400, 2, false, false, "Maker.Other_x!App"}},
       {{}, {"Maker.Player_x!App"}},
       40,
       false},
      {"a process that cannot be asked", {{10, 100, 1, true}}, {{{10, 100}}}, 11, false},
      {"a process of its own parent", {{11, 110, 11}}, {{{10, 100}}}, 11, false},
      {"no session process", {{10, 100, 1, true}}, {{{0, 0}}}, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeProcesses processes;
    for (const Proc& p : row.running)
      processes.facts[p.pid] = {p.created, p.parent, p.windows, p.shell, p.app};
    EXPECT_EQ(IsHiddenProgramProcess(row.session, row.hidden, processes), row.muted);
  }
}

// ---- Muting and unmuting --------------------------------------------------------------------

class HiddenAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { mixer.record = &record; }
  std::unique_ptr<HiddenAudio> Audio() {
    return std::make_unique<HiddenAudio>(
        mixer, [this] { return std::make_unique<FakeProcesses>(processes); }, record);
  }
  void Run(std::uint32_t pid, std::uint64_t created, std::uint32_t parent = 1,
           bool windows = false) {
    processes.facts[pid] = {created, parent, windows, false, ""};
  }
  static HiddenPrograms Hidden(std::vector<ProcessKey> keys) { return {std::move(keys), {}}; }

  FakeMixer mixer;
  FakeRecord record;
  FakeProcesses processes;
};

TEST_F(HiddenAudioTest, MutesTheHiddenProgramsAndTheRestoreUnmutesOnlyWhatItMuted) {
  Run(10, 100, 1, true);
  Run(11, 110, 10);  // its windowless child
  Run(20, 200, 1, true);
  mixer.sessions = {{"video", {10}},
                    {"audio-service", {11}},
                    {"music-muted-before", {10, true}},
                    {"other-program", {20}},
                    {"refusing", {10, false, true, true}}};
  auto audio = Audio();

  EXPECT_EQ(audio->MuteProcesses(Hidden({{10, 100}, {0, 0}})), 2);
  EXPECT_TRUE(mixer.watching);
  EXPECT_EQ(mixer.log.front(), "watch");  // before the listing: nothing opens unseen between
  EXPECT_TRUE(mixer.sessions["video"].muted);
  EXPECT_TRUE(mixer.sessions["audio-service"].muted);
  EXPECT_FALSE(mixer.sessions["other-program"].muted);
  EXPECT_FALSE(mixer.sessions["refusing"].muted);  // logged by the system's side; the hide goes on
  EXPECT_TRUE(mixer.mutedUnrecorded.empty());
  // The refused one was recorded before the mute was tried, and left the record after.
  EXPECT_EQ(record.names, (std::vector<RecordedSession>{{11, 110, "audio-service", "app-11"},
                                                        {10, 100, "video", "app-10"}}));
  EXPECT_EQ(audio->Recorded(), record.names);

  // While hidden the user unmutes one session by hand: the restore leaves it as it is.
  mixer.sessions["audio-service"].muted = false;
  mixer.sessions["audio-service"].unmutedElsewhere = true;
  mixer.log.clear();
  audio->UnmuteAll();
  EXPECT_FALSE(mixer.sessions["video"].muted);
  EXPECT_TRUE(mixer.sessions["music-muted-before"].muted);
  EXPECT_FALSE(mixer.watching);
  EXPECT_EQ(mixer.log, (std::vector<std::string>{"unmute video", "unwatch"}));
  EXPECT_TRUE(record.names.empty());
  EXPECT_TRUE(audio->Recorded().empty());
  EXPECT_FALSE(audio->Active());
}

TEST_F(HiddenAudioTest, ASessionOpenedWhileHiddenIsMutedOnceAndUnmutedAtTheRestore) {
  Run(10, 100, 1, true);
  Run(30, 300);
  mixer.sessions = {{"page", {10}}};
  auto audio = Audio();
  audio->MuteProcesses(Hidden({{10, 100}}));

  Run(12, 120, 10);  // a child started during the hide
  mixer.sessions["new-video"] = {12};
  mixer.sessions["stranger"] = {30};
  mixer.sessions["?no-identity"] = {10};  // cannot be told from one seen before: left alone
  EXPECT_EQ(audio->SessionsChanged(), 1);
  EXPECT_TRUE(mixer.sessions["new-video"].muted);
  EXPECT_FALSE(mixer.sessions["stranger"].muted);
  EXPECT_FALSE(mixer.sessions["?no-identity"].muted);
  EXPECT_TRUE(mixer.mutedUnrecorded.empty());
  EXPECT_TRUE(record.Names("new-video"));
  // The user unmutes the new session: a later announcement does not mute it again.
  mixer.sessions["new-video"].muted = false;
  mixer.sessions["new-video"].unmutedElsewhere = true;
  EXPECT_EQ(audio->SessionsChanged(), 0);
  EXPECT_FALSE(mixer.sessions["new-video"].muted);
  // They mute it anew: it is theirs, and the restore leaves it muted.
  mixer.sessions["new-video"].muted = true;

  audio->UnmuteAll();
  EXPECT_FALSE(mixer.sessions["page"].muted);
  EXPECT_TRUE(mixer.sessions["new-video"].muted);
  EXPECT_TRUE(record.names.empty());
  // After the restore announcements change nothing.
  mixer.sessions["late"] = {10};
  EXPECT_EQ(audio->SessionsChanged(), 0);
  EXPECT_FALSE(mixer.sessions["late"].muted);
}

TEST_F(HiddenAudioTest, NoDeviceOrNoProcessMutesNothingAndDoesNotWatch) {
  auto audio = Audio();  // no sessions: no device, or a system that lists none
  EXPECT_EQ(audio->MuteProcesses(Hidden({{10, 100}})), 0);
  audio->UnmuteAll();
  EXPECT_EQ(mixer.log, (std::vector<std::string>{"watch", "unwatch"}));
  mixer.log.clear();
  EXPECT_EQ(audio->MuteProcesses(Hidden({{0, 0}})), 0);  // owners that could not be told
  EXPECT_EQ(mixer.lists, 1);
  EXPECT_TRUE(mixer.log.empty());
  EXPECT_EQ(record.writes, 0);
}

// The record leads: what cannot be recorded is not muted, and a session leaves the record
// only once its unmute is done.
TEST_F(HiddenAudioTest, TheRecordLeadsEveryMuteAndFollowsOnlyADoneUnmute) {
  Run(10, 100, 1, true);
  mixer.sessions = {{"video", {10}}, {"call", {10, false, true, false, "{dev}|call.exe"}}};
  auto audio = Audio();
  record.fails = true;
  EXPECT_EQ(audio->MuteProcesses(Hidden({{10, 100}})), 0);
  EXPECT_FALSE(mixer.sessions["video"].muted);
  audio->UnmuteAll();

  record.fails = false;
  EXPECT_EQ(audio->MuteProcesses(Hidden({{10, 100}})), 2);
  // The call's process ends during the hide: its session cannot be unmuted, and the system
  // keeps the application's mute for its next session. It stays in the record.
  mixer.sessions["call"].open = false;
  audio->UnmuteAll();
  EXPECT_FALSE(mixer.sessions["video"].muted);
  EXPECT_EQ(record.names, (std::vector<RecordedSession>{{10, 100, "call", "{dev}|call.exe"}}));
  // Its application's next session, muted by the system, is unmuted at the next restore.
  mixer.sessions["call-again"] = {10, true, true, false, "{dev}|call.exe"};
  audio->MuteProcesses({});
  audio->UnmuteAll();
  EXPECT_FALSE(mixer.sessions["call-again"].muted);
  EXPECT_TRUE(record.names.empty());
}

// A run ended during a hide (killed, or the system went down): the next start unmutes the
// sessions of the recorded applications, also in new processes, also after a reboot.
TEST_F(HiddenAudioTest, AStartUnmutesTheRecordedApplicationsAlsoInANewProcess) {
  Run(50, 900);  // the player, started again: a new process
  Run(51, 910);
  mixer.sessions = {{"player-again", {50, true, true, false, "{dev}|player.exe"}},
                    {"muted-by-user", {51, true, true, false, "{dev}|other.exe"}},
                    {"old-instance", {51, true}},
                    {"unmuted-meanwhile", {51, false, true, false, "{dev}|chat.exe"}}};
  auto audio = Audio();
  const std::vector<RecordedSession> left = {
      {40, 400, "gone-instance", "{dev}|player.exe"},
      {41, 410, "", "{dev}|not-running.exe"},
      {51, 910, "old-instance", ""},  // an older record's entry: the same process
      {51, 999, "old-instance", ""},  // the same id, another process: not this one
      {42, 420, "x", "{dev}|chat.exe"}};
  record.names = left;
  EXPECT_EQ(audio->UnmuteRecorded(left), 2);
  EXPECT_FALSE(mixer.sessions["player-again"].muted);
  EXPECT_FALSE(mixer.sessions["old-instance"].muted);
  EXPECT_TRUE(mixer.sessions["muted-by-user"].muted);  // never recorded
  // Done, or found unmuted, leaves the record; what is not running stays for a later try.
  EXPECT_EQ(record.names, (std::vector<RecordedSession>{{41, 410, "", "{dev}|not-running.exe"},
                                                        {51, 999, "old-instance", ""}}));
  EXPECT_EQ(audio->Recorded(), record.names);
}

TEST(NotHiddenReport, NamesTheWindowsStillVisibleAfterTheHide) {
  testing::FakeDesktop desktop;
  desktop.Add(1, "Player");
  desktop.Add(2, "Admin console");
  desktop.Add(3, "Notes", false);
  desktop.Add(4, "Mail");
  desktop.Add(5, "Chat");
  desktop.Add(6, "Closed").exists = false;

  EXPECT_FALSE(ReportWindowsNotHidden({3, 6}, desktop).has_value());
  EXPECT_FALSE(ReportWindowsNotHidden({}, desktop).has_value());

  const std::optional<NotHiddenReport> one = ReportWindowsNotHidden({3, 2, 6}, desktop);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->Line(), u"1 window could not be hidden: Admin console");
  EXPECT_EQ(one->headline, u"1 window could not be hidden");
  EXPECT_EQ(one->BalloonText(), u"Admin console");

  const std::optional<NotHiddenReport> many = ReportWindowsNotHidden({1, 2, 3, 4, 5}, desktop);
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->count, 4);
  EXPECT_EQ(many->Line(), u"4 windows could not be hidden: Player, Admin console, Mail, ...");
  EXPECT_EQ(many->BalloonText(), u"Player\nAdmin console\nMail\n...");
}

}  // namespace
}  // namespace velmora
