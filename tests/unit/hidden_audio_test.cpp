#include "audio/hidden_audio.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "hiding/hide_report.h"
#include "tests/unit/fake_desktop.h"

namespace velmora {
namespace {

// The system's mixer in memory: sessions by identity, with their mute state, and the calls.
struct FakeMixer : AudioSessions {
  struct State {
    std::uint32_t pid;
    bool muted = false;
    bool open = true;
    bool refuses = false;  // SetMute fails
  };
  std::map<std::string, State> sessions;
  bool watching = false;
  int lists = 0;
  std::vector<std::string> log;

  class Session : public AudioSession {
   public:
    Session(FakeMixer& mixer, std::string id, std::uint32_t pid, std::string shownId)
        : mixer_(mixer), key_(std::move(id)), pid_(pid), id_(std::move(shownId)) {}
    std::uint32_t ProcessId() const override { return pid_; }
    const std::string& Id() const override { return id_; }
    std::optional<bool> IsMuted() override {
      const State& s = mixer_.sessions.at(key_);
      return s.open ? std::optional<bool>(s.muted) : std::nullopt;
    }
    bool SetMuted(bool muted) override {
      State& s = mixer_.sessions.at(key_);
      if (!s.open || s.refuses) return false;
      s.muted = muted;
      mixer_.log.push_back((muted ? "mute " : "unmute ") + key_);
      return true;
    }

   private:
    FakeMixer& mixer_;
    std::string key_;
    std::uint32_t pid_;
    std::string id_;
  };

  // Sessions whose key starts with '?' have no identity the system can tell.
  std::vector<std::unique_ptr<AudioSession>> List() override {
    ++lists;
    std::vector<std::unique_ptr<AudioSession>> out;
    for (const auto& [key, s] : sessions)
      if (s.open)
        out.push_back(std::make_unique<Session>(*this, key, s.pid, key[0] == '?' ? "" : key));
    return out;
  }
  void WatchNewSessions(bool on) override { watching = on; }
};

struct FakeIdentity : ProcessIdentity {
  std::map<std::uint32_t, std::uint64_t> created;
  std::optional<std::uint32_t> WindowProcessId(WindowHandle) override { return std::nullopt; }
  std::optional<std::uint64_t> ProcessCreationTime(std::uint32_t pid) override {
    auto it = created.find(pid);
    return it == created.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
  }
};

TEST(HiddenAudio, MutesTheHiddenProgramsAndTheRestoreUnmutesOnlyWhatItMuted) {
  FakeMixer mixer;
  mixer.sessions = {{"video", {10}},
                    {"video-2", {10}},
                    {"music-muted-before", {10, true}},
                    {"other-program", {20}},
                    {"refusing", {10, false, true, true}}};
  HiddenAudio audio(mixer);

  EXPECT_EQ(audio.MuteProcesses({10, 0, 10}), 2);
  EXPECT_TRUE(mixer.watching);
  EXPECT_TRUE(mixer.sessions["video"].muted);
  EXPECT_TRUE(mixer.sessions["video-2"].muted);
  EXPECT_FALSE(mixer.sessions["other-program"].muted);
  EXPECT_FALSE(mixer.sessions["refusing"].muted);  // logged by the system's side; the hide goes on
  ASSERT_EQ(audio.MutedSessions().size(), 2u);
  EXPECT_EQ(audio.MutedSessions()[0].processId, 10u);

  // While hidden the user unmutes one session by hand: the restore leaves it as it is.
  mixer.sessions["video-2"].muted = false;
  audio.UnmuteAll();
  EXPECT_FALSE(mixer.sessions["video"].muted);
  EXPECT_TRUE(mixer.sessions["music-muted-before"].muted);
  EXPECT_FALSE(mixer.watching);
  EXPECT_EQ(mixer.log, (std::vector<std::string>{"mute video", "mute video-2", "unmute video"}));
  EXPECT_TRUE(audio.MutedSessions().empty());
  EXPECT_FALSE(audio.Active());
}

TEST(HiddenAudio, ASessionOpenedWhileHiddenIsMutedOnceAndUnmutedAtTheRestore) {
  FakeMixer mixer;
  mixer.sessions = {{"page", {10}}};
  HiddenAudio audio(mixer);
  audio.MuteProcesses({10});

  mixer.sessions["new-video"] = {10};
  mixer.sessions["stranger"] = {30};
  mixer.sessions["?no-identity"] = {10};  // cannot be told from one seen before: left alone
  EXPECT_EQ(audio.SessionsChanged(), 1);
  EXPECT_TRUE(mixer.sessions["new-video"].muted);
  EXPECT_FALSE(mixer.sessions["stranger"].muted);
  EXPECT_FALSE(mixer.sessions["?no-identity"].muted);
  // The user unmutes the new session: a later announcement does not mute it again.
  mixer.sessions["new-video"].muted = false;
  EXPECT_EQ(audio.SessionsChanged(), 0);
  EXPECT_FALSE(mixer.sessions["new-video"].muted);
  mixer.sessions["new-video"].muted = true;

  audio.UnmuteAll();
  EXPECT_FALSE(mixer.sessions["page"].muted);
  EXPECT_FALSE(mixer.sessions["new-video"].muted);
  // After the restore announcements change nothing.
  mixer.sessions["late"] = {10};
  EXPECT_EQ(audio.SessionsChanged(), 0);
  EXPECT_FALSE(mixer.sessions["late"].muted);
}

TEST(HiddenAudio, NoDeviceOrNoProcessMutesNothingAndDoesNotWatch) {
  FakeMixer mixer;  // no sessions: no device, or a system that lists none
  HiddenAudio audio(mixer);
  EXPECT_EQ(audio.MuteProcesses({10}), 0);
  audio.UnmuteAll();
  EXPECT_TRUE(mixer.log.empty());
  EXPECT_EQ(audio.MuteProcesses({0}), 0);  // owners that could not be told
  EXPECT_EQ(mixer.lists, 1);
  EXPECT_FALSE(mixer.watching);
}

TEST(HiddenAudio, ARecordLetALaterStartUnmuteOnlyTheSessionsOfTheSameProcesses) {
  const std::uint64_t boot = 13'300'000'000;
  FakeMixer mixer;
  mixer.sessions = {{"a", {10}}, {"b", {11}}, {"?c", {10}}, {"d", {12}}};
  FakeIdentity identity;
  identity.created = {{10, 500}, {11, 600}};  // 12: its creation time cannot be read
  HiddenAudio audio(mixer);
  audio.MuteProcesses({10, 11, 12});
  const std::vector<RecordedSession> recorded =
      RecordMutedSessions(audio.MutedSessions(), identity);
  EXPECT_EQ(recorded, (std::vector<RecordedSession>{{10, 500, "a"}, {11, 600, "b"}}));

  // The program was killed; at the next start process 11 is another one with the same id,
  // and "a" was unmuted and muted again by the user meanwhile (still muted: it is unmuted).
  mixer.sessions["b"].muted = true;
  identity.created[11] = 700;
  HiddenRecord record{boot, {}, recorded};
  EXPECT_EQ(UnmuteRecordedSessions(record, boot + 5, mixer, identity), 1);
  EXPECT_FALSE(mixer.sessions["a"].muted);
  EXPECT_TRUE(mixer.sessions["b"].muted);

  // A record of another boot unmutes nothing.
  mixer.sessions["a"].muted = true;
  EXPECT_EQ(UnmuteRecordedSessions(record, boot + 2 * kSameBootToleranceSeconds, mixer, identity),
            0);
  EXPECT_TRUE(mixer.sessions["a"].muted);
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
