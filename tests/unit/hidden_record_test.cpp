#include "hiding/hidden_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>

#include "fake_desktop.h"

namespace velmora {
namespace {

using testing::FakeDesktop;
using testing::FakeWindow;

constexpr std::uint64_t kBoot = 13'350'000'000;  // seconds since 1601, some day in 2024

// Owners of the fake desktop's windows. FakeWindow::processId 0 stands for an owner the
// system will not tell; a process id missing from creationTimes is one that cannot be opened.
class FakeProcesses : public ProcessIdentity {
 public:
  explicit FakeProcesses(FakeDesktop& desktop) : desktop_(desktop) {}
  std::map<std::uint32_t, std::uint64_t> creationTimes;
  std::map<std::uint32_t, int> creationTimeQueries;

  std::optional<std::uint32_t> WindowProcessId(WindowHandle window) override {
    const FakeWindow* w = desktop_.Find(window);
    if (w == nullptr || w->processId == 0) return std::nullopt;
    return w->processId;
  }
  std::optional<std::uint64_t> ProcessCreationTime(std::uint32_t processId) override {
    ++creationTimeQueries[processId];
    auto it = creationTimes.find(processId);
    if (it == creationTimes.end()) return std::nullopt;
    return it->second;
  }

 private:
  FakeDesktop& desktop_;
};

class FakeStore : public RecordStore {
 public:
  std::optional<std::string> bytes;
  bool readable = true;

  bool Write(const std::string& b) override {
    bytes = b;
    return true;
  }
  std::optional<std::string> Read() override { return readable ? bytes : std::nullopt; }
  void Remove() override { bytes.reset(); }
};

std::string Le(std::uint64_t v, int size) {
  std::string s;
  for (int i = 0; i < size; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string WindowBytes(std::uint64_t handle, std::uint32_t pid, std::uint64_t created) {
  return Le(handle, 8) + Le(pid, 4) + Le(created, 8);
}

// A window as version 1 stored it, with its title.
std::string Version1WindowBytes(std::uint64_t handle, std::uint32_t pid, std::uint64_t created,
                                std::string_view title, std::uint16_t titleLength) {
  return WindowBytes(handle, pid, created) + Le(titleLength, 2) + std::string(title);
}

// A valid header around any payload, so that the checks behind the checksum are reached.
std::string Sealed(const std::string& payload, std::uint16_t version = 2) {
  return "VMHW" + Le(version, 2) + Le(0, 2) + Le(payload.size(), 4) + Le(Crc32(payload), 4) +
         payload;
}

std::string SessionBytes(std::uint32_t pid, std::uint64_t created, std::string_view id) {
  return Le(pid, 4) + Le(created, 8) + Le(id.size(), 2) + std::string(id);
}

// From version 4 on: a window with its virtual desktop, and a session with its per-application
// identifier.
std::string Version4WindowBytes(std::uint64_t handle, std::uint32_t pid, std::uint64_t created,
                                const DesktopId& desktop = {}) {
  return WindowBytes(handle, pid, created) +
         std::string(reinterpret_cast<const char*>(desktop.data()), desktop.size());
}
std::string Version4SessionBytes(std::uint32_t pid, std::uint64_t created, std::string_view id,
                                 std::string_view appId = {}) {
  return SessionBytes(pid, created, id) + Le(appId.size(), 2) + std::string(appId);
}

DesktopId Desktop(std::uint8_t first) {
  DesktopId id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(first + i);
  return id;
}

std::string SmallRecord() {
  return EncodeHiddenRecord({7, {{0x1234, 42, 99}, {0x5678, 43, 100}}, {{42, 99, "{s}|42"}}});
}

// ---- Encoding and decoding ------------------------------------------------------------------

TEST(HiddenRecordFormatTest, RoundTripsEverySet) {
  HiddenRecord many{kBoot, {}};
  for (std::uint32_t i = 0; i < 2000; ++i)
    many.windows.push_back({0x10000 + 4ull * i, 1000 + i % 37, 0x01DA000000000000ull + i});
  HiddenRecord most{kBoot, std::vector<RecordedWindow>(kMaxRecordedWindows, {1, 2, 3})};
  HiddenRecord tooMany = most;
  tooMany.windows.push_back({4, 5, 6});
  const struct {
    const char* name;
    HiddenRecord record;
    std::optional<HiddenRecord> readBack;  // nothing: the record itself
  } cases[] = {
      {"empty", {0, {}}, {}},
      {"one", {kBoot, {{0xA1B2, 4242, 0x01DA1234567890ABull}}}, {}},
      {"extreme values", {~0ull, {{~0ull, ~0u, ~0ull}, {1, 1, 1}}}, {}},
      {"windows on other virtual desktops",
       {kBoot, {{1, 2, 3, Desktop(0x10)}, {4, 5, 6}, {7, 8, 9, Desktop(0xF0)}}},
       {}},
      {"2,000 windows", many, {}},
      {"as many windows as a desktop can hold", most, {}},
      {"more than that: the first ones, as many as are read", tooMany, most},
      {"muted sessions, one with an empty and one with the longest identity",
       {kBoot,
        {{1, 42, 99, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFF}}},
        {{42, 99, "{0.0.0.00000000}.{a}|#%b{c}|1%b42", "{0.0.0.00000000}.{a}|#%b{c}"},
         {43, 100, "", ""},
         {44, 101, std::string(kMaxSessionIdBytes, '\xE9'), std::string(kMaxSessionIdBytes, 'a')}}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<HiddenRecord> decoded = DecodeHiddenRecord(EncodeHiddenRecord(c.record));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == c.readBack.value_or(c.record));
  }
}

// Records outlive the program that wrote them, so the bytes themselves must not drift. The
// record names no window by its title.
TEST(HiddenRecordFormatTest, WritesTheDocumentedLittleEndianLayoutWithoutTitles) {
  const std::string desktop = "0123456789abcdef";
  const std::string payload = Le(0x0102030405060708, 8) + Le(1, 4) +
                              WindowBytes(0xA1B2, 42, 0x01D9ABCDEF012345) + desktop + Le(1, 4) +
                              SessionBytes(42, 0x01D9ABCDEF012345, "s|42") + Le(3, 2) + "app";
  const std::string expected = std::string("VMHW\x04\x00\x00\x00", 8) + Le(payload.size(), 4) +
                               Le(Crc32(payload), 4) + payload;
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);  // the standard check value
  RecordedWindow window{0xA1B2, 42, 0x01D9ABCDEF012345};
  std::copy(desktop.begin(), desktop.end(), window.desktop.begin());
  EXPECT_EQ(
      EncodeHiddenRecord({0x0102030405060708, {window}, {{42, 0x01D9ABCDEF012345, "s|42", "app"}}}),
      expected);
  // Sessions past the limits are left out, never written as a record no start could read.
  HiddenRecord tooMuch{kBoot,
                       {},
                       {{1, 2, std::string(kMaxSessionIdBytes + 1, 'x')},
                        {1, 2, "id", std::string(kMaxSessionIdBytes + 1, 'x')}}};
  tooMuch.sessions.resize(kMaxRecordedSessions + 2, {3, 4, "id"});
  const std::optional<HiddenRecord> cut = DecodeHiddenRecord(EncodeHiddenRecord(tooMuch));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->sessions.size(), kMaxRecordedSessions);
  EXPECT_TRUE(cut->sessions.front() == (RecordedSession{3, 4, "id"}));
}

// A record of the version before, with sessions but no desktops and no per-application
// identifiers, is still read: both come back empty.
TEST(HiddenRecordFormatTest, ReadsTheVersionBeforeWithSessions) {
  const std::string payload = Le(kBoot, 8) + Le(1, 4) + WindowBytes(0xA1B2, 42, 99) + Le(1, 4) +
                              SessionBytes(42, 99, "s|42");
  const std::optional<HiddenRecord> old = DecodeHiddenRecord(Sealed(payload, 3));
  ASSERT_TRUE(old.has_value());
  EXPECT_TRUE(*old == (HiddenRecord{kBoot, {{0xA1B2, 42, 99}}, {{42, 99, "s|42", ""}}}));
}

// A record left by an older run, which stored each window's title, is still read; the titles
// are skipped.
TEST(HiddenRecordFormatTest, ReadsTheOlderFormatWithTitles) {
  const std::string payload = Le(kBoot, 8) + Le(3, 4) +
                              Version1WindowBytes(0xA1B2, 42, 0x01D9ABCDEF012345, "Inbox - Mail", 12) +
                              Version1WindowBytes(0x5678, 43, 100, "", 0) +
                              Version1WindowBytes(0x9ABC, 44, 101, std::string(255, '\xE9'), 255);
  const std::optional<HiddenRecord> old = DecodeHiddenRecord(Sealed(payload, 1));
  ASSERT_TRUE(old.has_value());
  const HiddenRecord expected{kBoot, {{0xA1B2, 42, 0x01D9ABCDEF012345}, {0x5678, 43, 100},
                                      {0x9ABC, 44, 101}}};
  EXPECT_TRUE(*old == expected);
  // Written again, it takes the new form, which reads back the same.
  EXPECT_EQ(EncodeHiddenRecord(*old).substr(4, 2), Le(4, 2));
  EXPECT_TRUE(DecodeHiddenRecord(EncodeHiddenRecord(*old)) == expected);
  // The old form's titles never ran past 255 bytes: a longer one is damage.
  EXPECT_FALSE(DecodeHiddenRecord(
                   Sealed(Le(kBoot, 8) + Le(1, 4) + Version1WindowBytes(1, 2, 3, std::string(256, 'a'), 256), 1))
                   .has_value());
}

// A record of version 3 (no desktops, sessions without an application identifier) is still
// read, its windows' desktops and its sessions' application identifiers not known.
TEST(HiddenRecordFormatTest, ReadsVersion3AndTheApplicationIdentifiersOfVersion4) {
  const std::string boot = Le(kBoot, 8);
  const HiddenRecord expected{kBoot, {{0xA1B2, 42, 99}}, {{42, 99, "s|42"}}};
  const std::optional<HiddenRecord> version3 = DecodeHiddenRecord(Sealed(
      boot + Le(1, 4) + WindowBytes(0xA1B2, 42, 99) + Le(1, 4) + SessionBytes(42, 99, "s|42"), 3));
  ASSERT_TRUE(version3.has_value());
  EXPECT_TRUE(*version3 == expected);
  const std::optional<HiddenRecord> version4 =
      DecodeHiddenRecord(Sealed(boot + Le(1, 4) + Version4WindowBytes(0xA1B2, 42, 99) + Le(1, 4) +
                                    Version4SessionBytes(42, 99, "s|42", "{app-session}"),
                                4));
  ASSERT_TRUE(version4.has_value());
  HiddenRecord withAppId = expected;
  withAppId.sessions[0].appSessionId = "{app-session}";
  EXPECT_TRUE(*version4 == withAppId);
}

TEST(HiddenRecordFormatTest, RejectsEveryTruncationAndExtension) {
  const std::string good = SmallRecord();
  ASSERT_TRUE(DecodeHiddenRecord(good).has_value());
  for (std::size_t length = 0; length < good.size(); ++length)
    EXPECT_FALSE(DecodeHiddenRecord(good.substr(0, length)).has_value()) << "length " << length;
  EXPECT_FALSE(DecodeHiddenRecord(good + '\0').has_value());
}

TEST(HiddenRecordFormatTest, RejectsEveryDamagedByte) {
  const std::string good = SmallRecord();
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ mask);
      EXPECT_FALSE(DecodeHiddenRecord(bad).has_value()) << "byte " << i << " mask " << +mask;
    }
  }
}

TEST(HiddenRecordFormatTest, RejectsForeignAndGarbageBytes) {
  const std::string good = SmallRecord();
  auto withVersion = [&](std::uint16_t version) {
    return good.substr(0, 4) + Le(version, 2) + good.substr(6);
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "hidden windows\r\n"},
      {"zeros", std::string(64, '\0')},
      {"version 0", withVersion(0)},
      {"version 5", withVersion(5)},
      {"magic of another kind", "VMHX" + good.substr(4)},
      {"magic in lower case", "vmhw" + good.substr(4)},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeHiddenRecord(c.bytes).has_value()) << c.name;

  std::mt19937 random(20240601);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 512, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    EXPECT_FALSE(DecodeHiddenRecord(bytes).has_value()) << "round " << round;
    // Behind a sound header the random payload fails the checksum; sealed, it reaches the
    // parser itself. Either way it must be refused without a stray read (the sanitizers watch).
    EXPECT_FALSE(DecodeHiddenRecord(good.substr(0, 8) + bytes).has_value()) << "round " << round;
    if (bytes.size() >= 12) bytes.replace(8, 4, Le(random() % 4, 4));
    const std::optional<HiddenRecord> sealed = DecodeHiddenRecord(Sealed(bytes));
    if (sealed) {
      // Whatever is accepted must be the one encoding of what it decodes to. (A record of
      // version 2 is written back as version 4: no desktop known for any window, no sessions.)
      std::string written = bytes.substr(0, 12);
      for (std::size_t at = 12; at < bytes.size(); at += 20)
        written += bytes.substr(at, 20) + std::string(16, '\0');
      EXPECT_EQ(EncodeHiddenRecord(*sealed), Sealed(written + Le(0, 4), 4)) << "round " << round;
    }
  }
}

// These payloads carry a valid checksum, so only the parser's own bounds stand in the way.
TEST(HiddenRecordFormatTest, RejectsPayloadsWhoseCountsOverrunThemOrExceedADesktop) {
  const std::string boot = Le(kBoot, 8);
  const std::string window = WindowBytes(0x1234, 42, 99);
  const std::optional<HiddenRecord> control = DecodeHiddenRecord(Sealed(boot + Le(1, 4) + window));
  ASSERT_TRUE(control.has_value());
  EXPECT_TRUE(*control == (HiddenRecord{kBoot, {{0x1234, 42, 99}}}));

  std::string tooMany = boot + Le(kMaxRecordedWindows + 1, 4);
  for (std::size_t i = 0; i <= kMaxRecordedWindows; ++i) tooMany += window;
  const std::string oldWindow = Version1WindowBytes(0x1234, 42, 99, "Inbox", 5);
  const struct {
    const char* name;
    std::string payload;
    std::uint16_t version;
  } cases[] = {
      {"no payload", "", 2},
      {"no count", boot, 2},
      {"count of four billion", boot + Le(0xFFFFFFFF, 4) + window, 2},
      {"one window short", boot + Le(2, 4) + window, 2},
      {"one window too many", boot + Le(1, 4) + window + window, 2},
      {"window cut inside its fields", boot + Le(1, 4) + window.substr(0, 10), 2},
      {"more windows than a desktop holds", tooMany, 2},
      {"old form: title longer than what is left",
       boot + Le(1, 4) + Version1WindowBytes(1, 2, 3, "Inbox", 300), 1},
      {"old form: title shorter than what is left",
       boot + Le(1, 4) + Version1WindowBytes(1, 2, 3, "Inbox", 4), 1},
      {"old form read as new", boot + Le(1, 4) + oldWindow, 2},
      {"new form read as old", boot + Le(1, 4) + window, 1},
      {"sessions: none counted in version 3", boot + Le(1, 4) + window, 3},
      {"sessions behind a version 2 record", boot + Le(1, 4) + window + Le(0, 4), 2},
      {"sessions: one short", boot + Le(0, 4) + Le(2, 4) + SessionBytes(1, 2, "a"), 3},
      {"sessions: identity longer than what is left",
       boot + Le(0, 4) + Le(1, 4) + Le(1, 4) + Le(2, 8) + Le(9, 2) + "abc", 3},
      {"sessions: identity over the limit",
       boot + Le(0, 4) + Le(1, 4) + SessionBytes(1, 2, std::string(kMaxSessionIdBytes + 1, 'a')),
       3},
      {"version 4: desktop cut short", boot + Le(1, 4) + window + std::string(15, '\0'), 4},
      {"version 4: window read without its desktop", boot + Le(1, 4) + window + Le(0, 4), 4},
      {"version 4: session without its application identifier",
       boot + Le(0, 4) + Le(1, 4) + SessionBytes(1, 2, "a"), 4},
      {"version 4: application identifier over the limit",
       boot + Le(0, 4) + Le(1, 4) +
           Version4SessionBytes(1, 2, "a", std::string(kMaxSessionIdBytes + 1, 'a')),
       4},
      {"version 3 read as version 4",
       boot + Le(1, 4) + window + Le(1, 4) + SessionBytes(1, 2, "abcdefghijklmnop"), 4},
      {"sessions: more than the limit",
       boot + Le(0, 4) + Le(kMaxRecordedSessions + 1, 4) +
           [] {
             std::string all;
             for (std::size_t i = 0; i <= kMaxRecordedSessions; ++i) all += SessionBytes(1, 2, "");
             return all;
           }(),
       3},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(DecodeHiddenRecord(Sealed(c.payload, c.version)).has_value()) << c.name;
  // The largest sound file of either form stays within the size that is read at all.
  EXPECT_LE(EncodeHiddenRecord({kBoot, std::vector<RecordedWindow>(kMaxRecordedWindows)}).size(),
            MaxHiddenRecordBytes());
  HiddenRecord fullest{kBoot, std::vector<RecordedWindow>(kMaxRecordedWindows)};
  fullest.sessions.assign(kMaxRecordedSessions, {1, 2, std::string(kMaxSessionIdBytes, 'a'),
                                                 std::string(kMaxSessionIdBytes, 'b')});
  EXPECT_LE(EncodeHiddenRecord(fullest).size(), MaxHiddenRecordBytes());
  EXPECT_EQ(MaxHiddenRecordBytes(), 28u + kMaxRecordedWindows * (20u + 2u + 255u));
}

// ---- Boot sessions --------------------------------------------------------------------------

TEST(HiddenRecordBootTest, ToleratesClockCorrectionsButNotAnotherBoot) {
  constexpr std::uint64_t tolerance = kSameBootToleranceSeconds;
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t a, b;
    bool same;
  } cases[] = {
      {kBoot, kBoot, true},
      {kBoot, kBoot + tolerance, true},
      {kBoot + tolerance, kBoot, true},
      {kBoot, kBoot + tolerance + 1, false},
      {kBoot + tolerance + 1, kBoot, false},
      {kBoot, kBoot + 86400, false},
      {0, top, false},
      {top, 0, false},
      {top, top - 1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameBoot(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

// ---- Matching a record against the desktop ---------------------------------------------------

class HiddenRecordMatchTest : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  FakeProcesses processes{desktop};

  void SetUp() override {
    processes.creationTimes = {{100, 5000}, {200, 6000}, {300, 7000}, {600, 0}};
  }

  FakeWindow& AddWindow(WindowHandle handle, std::string title, bool visible, unsigned processId) {
    FakeWindow& w = desktop.Add(handle, std::move(title), visible);
    w.processId = processId;
    return w;
  }
};

TEST_F(HiddenRecordMatchTest, RestoresEveryRecordedWindowOfTheRecordedProcess) {
  const struct {
    const char* name;
    FakeWindow now;  // handle 0: nothing on the desktop
    RecordedWindow recorded;
    bool restored;
  } cases[] = {
      {"hidden, same process", {1, "Mail", false, true, 100}, {1, 100, 5000}, true},
      {"window gone", {2, "Chat", false, false, 100}, {2, 100, 5000}, false},
      {"never on this desktop", {}, {3, 100, 5000}, false},
      {"handle reused by another process", {4, "x", false, true, 200}, {4, 100, 5000}, false},
      {"same id, process started anew", {5, "x", false, true, 300}, {5, 300, 6999}, false},
      // Visible now, but a hide the dead program queued may still land: shown all the same.
      {"visible now", {6, "Notes", true, true, 100}, {6, 100, 5000}, true},
      {"owner can no longer be opened", {7, "x", false, true, 400}, {7, 400, 8000}, false},
      {"owner unknown then and now", {8, "x", false, true, 0}, {8, 0, 0}, false},
      {"creation time unknown then, 0 now", {9, "x", false, true, 600}, {9, 600, 0}, false},
      {"second process, hidden", {10, "Doc", false, true, 200}, {10, 200, 6000}, true},
      {"listed twice", {}, {1, 100, 5000}, false},
  };
  HiddenRecord record{kBoot, {}};
  std::vector<WindowHandle> expected;
  for (const auto& c : cases) {
    if (c.now.handle != 0) desktop.windows.push_back(c.now);
    record.windows.push_back(c.recorded);
    if (c.restored) expected.push_back(c.recorded.handle);
  }

  // Handles number the rows, so a wrong handle in the result names its case.
  EXPECT_EQ(WindowsToRestore(record, kBoot + 5, desktop, processes), expected);
  EXPECT_TRUE(desktop.log.empty());  // deciding changes no window
  for (const auto& [pid, queries] : processes.creationTimeQueries)
    EXPECT_EQ(queries, 1) << "process " << pid << " is asked once";

  EXPECT_EQ(WindowsToRestore(record, kBoot + kSameBootToleranceSeconds + 1, desktop, processes),
            std::vector<WindowHandle>{})
      << "a record from another boot restores nothing";
}

TEST_F(HiddenRecordMatchTest, RecordsEachWindowsOwnerAndRestoresThemAfterARoundTrip) {
  AddWindow(1, "Inbox", true, 100);
  AddWindow(2, "Draft", true, 100);
  AddWindow(3, "Chat", true, 200);
  AddWindow(4, "Elevated", true, 0);
  AddWindow(5, "Exiting", true, 500);
  AddWindow(6, "Other", true, 100);

  const std::vector<WindowHandle> windows = {3, 1, 2, 4, 5};
  std::vector<std::uint32_t> owners;
  for (const WindowHandle w : windows) owners.push_back(processes.WindowProcessId(w).value_or(0));
  const HiddenRecord record = MakeHiddenRecord(windows, owners, kBoot, processes);
  const HiddenRecord expected{
      kBoot, {{3, 200, 6000}, {1, 100, 5000}, {2, 100, 5000}, {4, 0, 0}, {5, 0, 0}}};
  EXPECT_TRUE(record == expected);
  // One query per process, however many windows it owns.
  EXPECT_EQ(processes.creationTimeQueries,
            (std::map<std::uint32_t, int>{{100, 1}, {200, 1}, {500, 1}}));

  for (WindowHandle h : {3, 1, 2, 4, 5}) desktop.HideWindow(h, 0);
  processes.creationTimes[500] = 9000;  // whatever it reports now, it was not identified then
  const std::optional<HiddenRecord> decoded = DecodeHiddenRecord(EncodeHiddenRecord(record));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(WindowsToRestore(*decoded, kBoot, desktop, processes),
            (std::vector<WindowHandle>{3, 1, 2}));
}

// ---- Start-up after a run that ended without its shutdown steps -----------------------------

TEST_F(HiddenRecordMatchTest, LeftoverRecordShowsOnlyMatchingWindowsAndIsAlwaysRemoved) {
  AddWindow(1, "Mail", false, 100);
  AddWindow(2, "Reused", false, 200);
  AddWindow(3, "Visible", true, 100);
  const std::string sound =
      EncodeHiddenRecord({kBoot, {{1, 100, 5000}, {2, 100, 5000}, {3, 100, 5000}}});
  const std::string stale = EncodeHiddenRecord({kBoot - 86400, {{1, 100, 5000}}});
  const std::string onDesktops =
      EncodeHiddenRecord({kBoot, {{1, 100, 5000, Desktop(16)}, {3, 100, 5000, Desktop(32)}}});

  const struct {
    const char* name;
    std::optional<std::string> stored;
    bool readable;
    std::vector<std::string> shows;
  } cases[] = {
      {"no record", std::nullopt, true, {}},
      {"sound record", sound, true, {"show 1", "show 3"}},
      // Each window is put back on its desktop; the system refuses another process's window.
      {"windows on other desktops",
       onDesktops,
       true,
       {"show 1", "move 1 to desktop 16", "show 3", "move 3 to desktop 32"}},
      {"truncated record", sound.substr(0, sound.size() - 1), true, {}},
      {"garbage", std::string("MZ\x90\0\x03\0\0\0", 8), true, {}},
      {"empty file", std::string(), true, {}},
      {"record from an earlier boot", stale, true, {}},
      {"record that cannot be read", sound, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.windows[0].visible = false;
    desktop.log.clear();
    FakeStore store;
    store.bytes = c.stored;
    store.readable = c.readable;

    RestoreFromLeftoverRecord(store, kBoot, desktop, processes);
    EXPECT_EQ(desktop.log, c.shows);
    EXPECT_FALSE(store.bytes.has_value()) << "the record must not outlive this start";
  }
}

}  // namespace
}  // namespace velmora
