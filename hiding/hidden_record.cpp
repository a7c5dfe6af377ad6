#include "hiding/hidden_record.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace velmora {
namespace {

constexpr char kMagic[4] = {'V', 'M', 'H', 'W'};
constexpr std::uint16_t kVersionWithTitles = 1;
constexpr std::uint16_t kVersionWithSessions = 3;
constexpr std::uint16_t kVersionWithDesktops = 4;
constexpr std::uint16_t kVersion = kVersionWithDesktops;
constexpr std::size_t kHeaderSize = 4 + 2 + 2 + 4 + 4;
constexpr std::size_t kPayloadHeaderSize = 8 + 4;
// handle, processId, processCreationTime
constexpr std::size_t kWindowSize = 8 + 4 + 8;
// Version 1 added a title length and the title, which the walk read into 255 bytes at most.
constexpr std::size_t kTitleLengthSize = 2;
constexpr std::size_t kMaxVersion1Title = 255;
// Version 4 added the window's virtual desktop.
constexpr std::size_t kDesktopSize = 16;
// processId, processCreationTime, identity length
constexpr std::size_t kSessionSize = 4 + 8 + 2;
// Version 4 added the per-application identifier's length.
constexpr std::size_t kAppSessionIdLengthSize = 2;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Fields are written byte by byte so the file reads the same on any host.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void U16(std::uint16_t v) { Put(v, 2); }
  void U32(std::uint32_t v) { Put(v, 4); }
  void U64(std::uint64_t v) { Put(v, 8); }
  void Bytes(std::string_view s) { out_.append(s.data(), s.size()); }

 private:
  void Put(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string& out_;
};

// Every read checks the remaining length first; after one failure all reads fail.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  std::size_t remaining() const { return in_.size() - pos_; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Get(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Get(4)); }
  std::uint64_t U64() { return Get(8); }
  std::string_view Bytes(std::size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return {};
    }
    std::string_view s = in_.substr(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  std::uint64_t Get(std::size_t size) {
    std::string_view s = Bytes(size);
    std::uint64_t v = 0;
    for (std::size_t i = s.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s[i]);
    return v;
  }
  std::string_view in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

std::optional<HiddenRecord> DecodePayload(std::string_view payload, std::uint16_t version) {
  const bool withTitles = version == kVersionWithTitles;
  const bool withDesktops = version >= kVersionWithDesktops;
  Reader in(payload);
  HiddenRecord record;
  record.bootId = in.U64();
  const std::uint32_t count = in.U32();
  const std::size_t leastPerWindow =
      kWindowSize + (withTitles ? kTitleLengthSize : 0) + (withDesktops ? kDesktopSize : 0);
  if (!in.ok() || count > kMaxRecordedWindows || count > in.remaining() / leastPerWindow)
    return std::nullopt;
  record.windows.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    RecordedWindow w;
    w.handle = in.U64();
    w.processId = in.U32();
    w.processCreationTime = in.U64();
    if (withDesktops) {
      const std::string_view desktop = in.Bytes(kDesktopSize);
      std::copy(desktop.begin(), desktop.end(), w.desktop.begin());
    }
    if (withTitles) {
      const std::uint16_t titleLength = in.U16();
      if (titleLength > kMaxVersion1Title) return std::nullopt;
      in.Bytes(titleLength);
    }
    if (!in.ok()) return std::nullopt;
    record.windows.push_back(w);
  }
  if (version >= kVersionWithSessions) {
    const std::size_t leastPerSession = kSessionSize + (withDesktops ? kAppSessionIdLengthSize : 0);
    const std::uint32_t sessions = in.U32();
    if (!in.ok() || sessions > kMaxRecordedSessions || sessions > in.remaining() / leastPerSession)
      return std::nullopt;
    record.sessions.reserve(sessions);
    for (std::uint32_t i = 0; i < sessions; ++i) {
      RecordedSession s;
      s.processId = in.U32();
      s.processCreationTime = in.U64();
      const std::uint16_t idLength = in.U16();
      if (idLength > kMaxSessionIdBytes) return std::nullopt;
      s.id = std::string(in.Bytes(idLength));
      if (withDesktops) {
        const std::uint16_t appIdLength = in.U16();
        if (appIdLength > kMaxSessionIdBytes) return std::nullopt;
        s.appSessionId = std::string(in.Bytes(appIdLength));
      }
      if (!in.ok()) return std::nullopt;
      record.sessions.push_back(std::move(s));
    }
  }
  // Bytes behind the last window mean the count and the payload disagree.
  if (in.remaining() != 0) return std::nullopt;
  return record;
}

}  // namespace

bool operator==(const RecordedWindow& a, const RecordedWindow& b) {
  return a.handle == b.handle && a.processId == b.processId &&
         a.processCreationTime == b.processCreationTime && a.desktop == b.desktop;
}

bool operator==(const RecordedSession& a, const RecordedSession& b) {
  return a.processId == b.processId && a.processCreationTime == b.processCreationTime &&
         a.id == b.id && a.appSessionId == b.appSessionId;
}

bool operator==(const HiddenRecord& a, const HiddenRecord& b) {
  return a.bootId == b.bootId && a.windows == b.windows && a.sessions == b.sessions;
}

bool SameBoot(std::uint64_t a, std::uint64_t b) {
  return (a > b ? a - b : b - a) <= kSameBootToleranceSeconds;
}

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::size_t MaxHiddenRecordBytes() {
  const std::size_t version1 =
      kMaxRecordedWindows * (kWindowSize + kTitleLengthSize + kMaxVersion1Title);
  const std::size_t version4 =
      kMaxRecordedWindows * (kWindowSize + kDesktopSize) + 4 +
      kMaxRecordedSessions * (kSessionSize + kAppSessionIdLengthSize + 2 * kMaxSessionIdBytes);
  return kHeaderSize + kPayloadHeaderSize + std::max(version1, version4);
}

std::string EncodeHiddenRecord(const HiddenRecord& record) {
  // One buffer, sized once: the header's length and checksum are filled in behind the payload.
  // The reader takes no more windows than a desktop can hold, so no more are written: a record
  // it would reject restores nothing at all.
  const std::size_t count = std::min(record.windows.size(), kMaxRecordedWindows);
  std::string out;
  out.reserve(kHeaderSize + kPayloadHeaderSize + count * (kWindowSize + kDesktopSize));
  Writer w(out);
  w.Bytes(std::string_view(kMagic, sizeof kMagic));
  w.U16(kVersion);
  w.U16(0);
  w.U32(0);  // payload length, below
  w.U32(0);  // checksum, below
  w.U64(record.bootId);
  w.U32(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const RecordedWindow& window = record.windows[i];
    w.U64(window.handle);
    w.U32(window.processId);
    w.U64(window.processCreationTime);
    w.Bytes(std::string_view(reinterpret_cast<const char*>(window.desktop.data()),
                             window.desktop.size()));
  }
  // Sessions beyond the limits are left out rather than making a record no start can read:
  // the windows matter more than the sound.
  std::vector<const RecordedSession*> sessions;
  for (const RecordedSession& s : record.sessions)
    if (s.id.size() <= kMaxSessionIdBytes && s.appSessionId.size() <= kMaxSessionIdBytes &&
        sessions.size() < kMaxRecordedSessions)
      sessions.push_back(&s);
  w.U32(static_cast<std::uint32_t>(sessions.size()));
  for (const RecordedSession* s : sessions) {
    w.U32(s->processId);
    w.U64(s->processCreationTime);
    w.U16(static_cast<std::uint16_t>(s->id.size()));
    w.Bytes(s->id);
    w.U16(static_cast<std::uint16_t>(s->appSessionId.size()));
    w.Bytes(s->appSessionId);
  }
  const std::string_view payload = std::string_view(out).substr(kHeaderSize);
  std::string lengthAndCrc;
  Writer tail(lengthAndCrc);
  tail.U32(static_cast<std::uint32_t>(payload.size()));
  tail.U32(Crc32(payload));
  out.replace(8, lengthAndCrc.size(), lengthAndCrc);
  return out;
}

std::optional<HiddenRecord> DecodeHiddenRecord(std::string_view bytes) {
  Reader in(bytes);
  const std::string_view magic = in.Bytes(sizeof kMagic);
  const std::uint16_t version = in.U16();
  const std::uint16_t reserved = in.U16();
  const std::uint32_t payloadSize = in.U32();
  const std::uint32_t crc = in.U32();
  // The exact length catches a truncated or appended file before the checksum is even read.
  if (!in.ok() || magic != std::string_view(kMagic, sizeof kMagic) ||
      version < kVersionWithTitles || version > kVersion || reserved != 0 ||
      payloadSize != in.remaining())
    return std::nullopt;
  const std::string_view payload = in.Bytes(payloadSize);
  if (Crc32(payload) != crc) return std::nullopt;
  return DecodePayload(payload, version);
}

namespace {

// Many windows share few processes: each process is opened once per record made or read.
class CreationTimes {
 public:
  explicit CreationTimes(ProcessIdentity& identity) : identity_(identity) {}
  std::optional<std::uint64_t> Of(std::uint32_t processId) {
    auto [it, added] = times_.try_emplace(processId);
    if (added) it->second = identity_.ProcessCreationTime(processId);
    return it->second;
  }

 private:
  ProcessIdentity& identity_;
  std::unordered_map<std::uint32_t, std::optional<std::uint64_t>> times_;
};

}  // namespace

HiddenRecord MakeHiddenRecord(const std::vector<WindowHandle>& windows,
                              const std::vector<std::uint32_t>& processIds, std::uint64_t bootId,
                              ProcessIdentity& identity) {
  HiddenRecord record;
  record.bootId = bootId;
  record.windows.reserve(windows.size());
  CreationTimes creationTimes(identity);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    RecordedWindow w;
    w.handle = windows[i];
    const std::uint32_t pid = i < processIds.size() ? processIds[i] : 0;
    if (pid != 0) {
      const std::optional<std::uint64_t> created = creationTimes.Of(pid);
      if (created && *created != 0) {
        w.processId = pid;
        w.processCreationTime = *created;
      }
    }
    record.windows.push_back(w);
  }
  return record;
}

std::vector<WindowHandle> WindowsToRestore(const HiddenRecord& record, std::uint64_t currentBootId,
                                           Desktop& desktop, ProcessIdentity& identity) {
  std::vector<WindowHandle> restore;
  if (!SameBoot(record.bootId, currentBootId)) return restore;
  std::unordered_set<WindowHandle> seen;
  CreationTimes creationTimes(identity);
  for (const RecordedWindow& w : record.windows) {
    if (w.processId == 0 || w.processCreationTime == 0) continue;
    // A handle this build cannot even hold (a 64-bit value read by a 32-bit build) was never
    // one of its windows.
    const WindowHandle window = static_cast<WindowHandle>(w.handle);
    if (window == 0 || static_cast<std::uint64_t>(window) != w.handle) continue;
    if (!seen.insert(window).second) continue;
    if (!desktop.IsWindow(window)) continue;
    if (identity.WindowProcessId(window) != w.processId) continue;
    // Asked after the owner's id: should that process end and its id be reused meanwhile,
    // the creation time differs and the window is left alone.
    if (creationTimes.Of(w.processId) != w.processCreationTime) continue;
    restore.push_back(window);
  }
  return restore;
}

void ShowRecordedWindows(const HiddenRecord& record, std::uint64_t currentBootId,
                         Desktop& desktop, ProcessIdentity& identity) {
  std::unordered_map<WindowHandle, DesktopId> desktops;
  for (const RecordedWindow& w : record.windows)
    if (w.desktop != DesktopId{}) desktops.emplace(static_cast<WindowHandle>(w.handle), w.desktop);
  for (WindowHandle window : WindowsToRestore(record, currentBootId, desktop, identity)) {
    desktop.ShowWindowNoActivate(window, 0);
    const auto on = desktops.find(window);
    if (on != desktops.end()) desktop.MoveToDesktop(window, on->second);
  }
}

void RestoreFromLeftoverRecord(RecordStore& store, std::uint64_t currentBootId, Desktop& desktop,
                               ProcessIdentity& identity) {
  if (std::optional<std::string> bytes = store.Read()) {
    if (std::optional<HiddenRecord> record = DecodeHiddenRecord(*bytes))
      ShowRecordedWindows(*record, currentBootId, desktop, identity);
  }
  // Also without a readable record: an unreadable file or a half-written one must not
  // outlive this start.
  store.Remove();
}

}  // namespace velmora
