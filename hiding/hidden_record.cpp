#include "hiding/hidden_record.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace velmora {
namespace {

constexpr char kMagic[4] = {'V', 'M', 'H', 'W'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderSize = 4 + 2 + 2 + 4 + 4;
// handle, processId, processCreationTime, title length: the least one window takes.
constexpr std::size_t kMinWindowSize = 8 + 4 + 8 + 2;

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

std::optional<HiddenRecord> DecodePayload(std::string_view payload) {
  Reader in(payload);
  HiddenRecord record;
  record.bootId = in.U64();
  const std::uint32_t count = in.U32();
  if (!in.ok() || count > in.remaining() / kMinWindowSize) return std::nullopt;
  record.windows.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    RecordedWindow w;
    w.handle = in.U64();
    w.processId = in.U32();
    w.processCreationTime = in.U64();
    const std::uint16_t titleLength = in.U16();
    const std::string_view title = in.Bytes(titleLength);
    if (!in.ok()) return std::nullopt;
    w.title.assign(title.data(), title.size());
    record.windows.push_back(std::move(w));
  }
  // Bytes behind the last window mean the count and the payload disagree.
  if (in.remaining() != 0) return std::nullopt;
  return record;
}

}  // namespace

bool operator==(const RecordedWindow& a, const RecordedWindow& b) {
  return a.handle == b.handle && a.processId == b.processId &&
         a.processCreationTime == b.processCreationTime && a.title == b.title;
}

bool operator==(const HiddenRecord& a, const HiddenRecord& b) {
  return a.bootId == b.bootId && a.windows == b.windows;
}

bool SameBoot(std::uint64_t a, std::uint64_t b) {
  return (a > b ? a - b : b - a) <= kSameBootToleranceSeconds;
}

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string EncodeHiddenRecord(const HiddenRecord& record) {
  std::size_t payloadSize = 8 + 4;
  for (const RecordedWindow& w : record.windows)
    payloadSize += kMinWindowSize + std::min(w.title.size(), kMaxRecordedTitle);

  std::string payload;
  payload.reserve(payloadSize);
  Writer body(payload);
  body.U64(record.bootId);
  body.U32(static_cast<std::uint32_t>(record.windows.size()));
  for (const RecordedWindow& w : record.windows) {
    const std::string_view title = std::string_view(w.title).substr(0, kMaxRecordedTitle);
    body.U64(w.handle);
    body.U32(w.processId);
    body.U64(w.processCreationTime);
    body.U16(static_cast<std::uint16_t>(title.size()));
    body.Bytes(title);
  }

  std::string out;
  out.reserve(kHeaderSize + payload.size());
  Writer header(out);
  header.Bytes(std::string_view(kMagic, sizeof kMagic));
  header.U16(kVersion);
  header.U16(0);
  header.U32(static_cast<std::uint32_t>(payload.size()));
  header.U32(Crc32(payload));
  out += payload;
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
  if (!in.ok() || magic != std::string_view(kMagic, sizeof kMagic) || version != kVersion ||
      reserved != 0 || payloadSize != in.remaining())
    return std::nullopt;
  const std::string_view payload = in.Bytes(payloadSize);
  if (Crc32(payload) != crc) return std::nullopt;
  return DecodePayload(payload);
}

HiddenRecord MakeHiddenRecord(const std::vector<WindowHandle>& windows,
                              const std::vector<std::string>& titles, std::uint64_t bootId,
                              ProcessIdentity& identity) {
  HiddenRecord record;
  record.bootId = bootId;
  record.windows.reserve(windows.size());
  // Many windows share few processes; opening each process once keeps a large hide cheap.
  std::unordered_map<std::uint32_t, std::optional<std::uint64_t>> creationTimes;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const WindowHandle window = windows[i];
    RecordedWindow w;
    w.handle = window;
    if (i < titles.size()) w.title = titles[i];
    const std::optional<std::uint32_t> pid = identity.WindowProcessId(window);
    if (pid && *pid != 0) {
      auto [it, added] = creationTimes.try_emplace(*pid);
      if (added) it->second = identity.ProcessCreationTime(*pid);
      if (it->second && *it->second != 0) {
        w.processId = *pid;
        w.processCreationTime = *it->second;
      }
    }
    record.windows.push_back(std::move(w));
  }
  return record;
}

std::vector<WindowHandle> WindowsToRestore(const HiddenRecord& record, std::uint64_t currentBootId,
                                           Desktop& desktop, ProcessIdentity& identity) {
  std::vector<WindowHandle> restore;
  if (!SameBoot(record.bootId, currentBootId)) return restore;
  std::unordered_set<WindowHandle> seen;
  for (const RecordedWindow& w : record.windows) {
    if (w.processId == 0 || w.processCreationTime == 0) continue;
    // A handle this build cannot even hold (a 64-bit value read by a 32-bit build) was never
    // one of its windows.
    const WindowHandle window = static_cast<WindowHandle>(w.handle);
    if (window == 0 || static_cast<std::uint64_t>(window) != w.handle) continue;
    if (!seen.insert(window).second) continue;
    if (!desktop.IsWindow(window) || desktop.IsWindowVisible(window)) continue;
    if (identity.WindowProcessId(window) != w.processId) continue;
    // Asked after the owner's id: should that process end and its id be reused meanwhile,
    // the creation time differs and the window is left alone.
    if (identity.ProcessCreationTime(w.processId) != w.processCreationTime) continue;
    restore.push_back(window);
  }
  return restore;
}

void RestoreFromLeftoverRecord(RecordStore& store, std::uint64_t currentBootId, Desktop& desktop,
                               ProcessIdentity& identity) {
  if (std::optional<std::string> bytes = store.Read()) {
    if (std::optional<HiddenRecord> record = DecodeHiddenRecord(*bytes)) {
      for (WindowHandle window : WindowsToRestore(*record, currentBootId, desktop, identity))
        desktop.ShowWindowNoActivate(window);
    }
  }
  // Also without a readable record: an unreadable file or a half-written one must not
  // outlive this start.
  store.Remove();
}

}  // namespace velmora
