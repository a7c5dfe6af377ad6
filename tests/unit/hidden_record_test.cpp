#include "hiding/hidden_record.h"

#include <gtest/gtest.h>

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

std::string AllByteValues() {
  std::string s(256, '\0');
  for (int i = 0; i < 256; ++i) s[i] = static_cast<char>(i);
  return s;
}

std::string Le(std::uint64_t v, int size) {
  std::string s;
  for (int i = 0; i < size; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string WindowBytes(std::uint64_t handle, std::uint32_t pid, std::uint64_t created,
                        std::string_view title, std::uint16_t titleLength) {
  return Le(handle, 8) + Le(pid, 4) + Le(created, 8) + Le(titleLength, 2) + std::string(title);
}

// A valid header around any payload, so that the checks behind the checksum are reached.
std::string Sealed(const std::string& payload) {
  return "VMHW" + Le(1, 2) + Le(0, 2) + Le(payload.size(), 4) + Le(Crc32(payload), 4) + payload;
}

std::string SmallRecord() {
  return EncodeHiddenRecord({7, {{0x1234, 42, 99, "Inbox"}, {0x5678, 43, 100, ""}}});
}

// ---- Encoding and decoding ------------------------------------------------------------------

TEST(HiddenRecordFormatTest, RoundTripsEverySet) {
  HiddenRecord many{kBoot, {}};
  for (std::uint32_t i = 0; i < 2000; ++i) {
    many.windows.push_back({0x10000 + 4ull * i, 1000 + i % 37, 0x01DA000000000000ull + i,
                            i % 10 == 0 ? std::string() : "Window " + std::to_string(i)});
  }
  const std::string bytes = AllByteValues();
  const struct {
    const char* name;
    HiddenRecord record;
  } cases[] = {
      {"empty", {0, {}}},
      {"one", {kBoot, {{0xA1B2, 4242, 0x01DA1234567890ABull, "Inbox - Mail"}}}},
      {"extreme values", {~0ull, {{~0ull, ~0u, ~0ull, "x"}, {1, 1, 1, ""}}}},
      {"2,000 windows", many},
      {"titles with every byte value",
       {kBoot,
        {{1, 2, 3, bytes},
         {4, 5, 6, std::string(bytes.rbegin(), bytes.rend())},
         {7, 8, 9, std::string(1, '\0')}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<HiddenRecord> decoded = DecodeHiddenRecord(EncodeHiddenRecord(c.record));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->bootId, c.record.bootId);
    ASSERT_EQ(decoded->windows.size(), c.record.windows.size());
    for (std::size_t i = 0; i < c.record.windows.size(); ++i)
      ASSERT_TRUE(decoded->windows[i] == c.record.windows[i]) << "window " << i;
  }
}

// Records outlive the program that wrote them, so the bytes themselves must not drift.
TEST(HiddenRecordFormatTest, WritesTheDocumentedLittleEndianLayout) {
  const std::string payload =
      Le(0x0102030405060708, 8) + Le(1, 4) + WindowBytes(0xA1B2, 42, 0x01D9ABCDEF012345, "Mail", 4);
  const std::string expected =
      std::string("VMHW\x01\x00\x00\x00", 8) + Le(payload.size(), 4) + Le(0x38E47664, 4) + payload;
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);  // the standard check value
  EXPECT_EQ(Crc32(payload), 0x38E47664u);      // computed independently (zlib)
  EXPECT_EQ(EncodeHiddenRecord({0x0102030405060708, {{0xA1B2, 42, 0x01D9ABCDEF012345, "Mail"}}}),
            expected);
}

TEST(HiddenRecordFormatTest, CutsTitlesThatTheLengthFieldCannotHold) {
  const std::string longTitle(70000, 'a');
  const std::optional<HiddenRecord> decoded =
      DecodeHiddenRecord(EncodeHiddenRecord({kBoot, {{1, 2, 3, longTitle}, {4, 5, 6, "next"}}}));
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->windows.size(), 2u);
  EXPECT_EQ(decoded->windows[0].title, longTitle.substr(0, kMaxRecordedTitle));
  EXPECT_EQ(decoded->windows[1].title, "next");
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
      {"version 2", withVersion(2)},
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
      // Whatever is accepted must be the one encoding of what it decodes to.
      EXPECT_EQ(EncodeHiddenRecord(*sealed), Sealed(bytes)) << "round " << round;
    }
  }
}

// These payloads carry a valid checksum, so only the parser's own bounds stand in the way.
TEST(HiddenRecordFormatTest, RejectsPayloadsWhoseCountsOverrunThem) {
  const std::string boot = Le(kBoot, 8);
  const std::string window = WindowBytes(0x1234, 42, 99, "Inbox", 5);
  const std::optional<HiddenRecord> control = DecodeHiddenRecord(Sealed(boot + Le(1, 4) + window));
  ASSERT_TRUE(control.has_value());
  EXPECT_TRUE(*control == (HiddenRecord{kBoot, {{0x1234, 42, 99, "Inbox"}}}));

  const struct {
    const char* name;
    std::string payload;
  } cases[] = {
      {"no payload", ""},
      {"no count", boot},
      {"count of four billion", boot + Le(0xFFFFFFFF, 4) + window},
      {"one window short", boot + Le(2, 4) + window},
      {"one window too many", boot + Le(1, 4) + window + window},
      {"title longer than what is left", boot + Le(1, 4) + WindowBytes(1, 2, 3, "Inbox", 300)},
      {"title shorter than what is left", boot + Le(1, 4) + WindowBytes(1, 2, 3, "Inbox", 4)},
      {"window cut inside its fields", boot + Le(1, 4) + window.substr(0, 10)},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(DecodeHiddenRecord(Sealed(c.payload)).has_value()) << c.name;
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

TEST_F(HiddenRecordMatchTest, RestoresOnlyHiddenWindowsOfTheRecordedProcess) {
  const struct {
    const char* name;
    FakeWindow now;  // handle 0: nothing on the desktop
    RecordedWindow recorded;
    bool restored;
  } cases[] = {
      {"hidden, same process", {1, "Mail", false, true, 100}, {1, 100, 5000, "Mail"}, true},
      {"window gone", {2, "Chat", false, false, 100}, {2, 100, 5000, "Chat"}, false},
      {"never on this desktop", {}, {3, 100, 5000, "Old"}, false},
      {"handle reused by another process", {4, "x", false, true, 200}, {4, 100, 5000, ""}, false},
      {"same id, process started anew", {5, "x", false, true, 300}, {5, 300, 6999, ""}, false},
      {"already visible", {6, "Notes", true, true, 100}, {6, 100, 5000, "Notes"}, false},
      {"owner can no longer be opened", {7, "x", false, true, 400}, {7, 400, 8000, ""}, false},
      {"owner unknown then and now", {8, "x", false, true, 0}, {8, 0, 0, ""}, false},
      {"creation time unknown then, 0 now", {9, "x", false, true, 600}, {9, 600, 0, ""}, false},
      {"second process, hidden", {10, "Doc", false, true, 200}, {10, 200, 6000, "Doc"}, true},
      {"listed twice", {}, {1, 100, 5000, "Mail"}, false},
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

  const HiddenRecord record = MakeHiddenRecord(
      {3, 1, 2, 4, 5}, {"Chat", "Inbox", "Draft", "Elevated", "Exiting"}, kBoot, processes);
  const HiddenRecord expected{kBoot,
                              {{3, 200, 6000, "Chat"},
                               {1, 100, 5000, "Inbox"},
                               {2, 100, 5000, "Draft"},
                               {4, 0, 0, "Elevated"},
                               {5, 0, 0, "Exiting"}}};
  EXPECT_TRUE(record == expected);
  // One query per process, however many windows it owns.
  EXPECT_EQ(processes.creationTimeQueries,
            (std::map<std::uint32_t, int>{{100, 1}, {200, 1}, {500, 1}}));

  for (WindowHandle h : {3, 1, 2, 4, 5}) desktop.HideWindow(h);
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
  const std::string sound = EncodeHiddenRecord(
      {kBoot, {{1, 100, 5000, "Mail"}, {2, 100, 5000, "Old chat"}, {3, 100, 5000, "Visible"}}});
  const std::string stale = EncodeHiddenRecord({kBoot - 86400, {{1, 100, 5000, "Mail"}}});

  const struct {
    const char* name;
    std::optional<std::string> stored;
    bool readable;
    std::vector<std::string> shows;
  } cases[] = {
      {"no record", std::nullopt, true, {}},
      {"sound record", sound, true, {"show 1"}},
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
