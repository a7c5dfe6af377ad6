// A durable record of the windows a hide action is about to hide, so that a later start can
// show them again when the program ended without its shutdown steps (a crash, a kill).
//
// The record names each window by its handle and by the identity of the process that owns
// it: the process id together with that process's creation time. Handles and process ids
// are reused by the system; the pair (id, creation time) is not, so a window is shown again
// only if it still belongs to the very process that owned it when it was hidden.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace velmora {

struct RecordedWindow {
  std::uint64_t handle = 0;
  // 0 together with processCreationTime 0: the owner could not be identified when the record
  // was made. Such an entry is never restored.
  std::uint32_t processId = 0;
  // The owner's creation time as the system reports it (a FILETIME on Windows).
  std::uint64_t processCreationTime = 0;
  // The virtual desktop the window was on when it was hidden; all zero: not known (the current
  // one, or a system without virtual desktops). Read as all zero from records before version 4.
  DesktopId desktop{};
};

// An audio session the hide muted, so that a later start can unmute it: its process, told
// apart from a later process of the same id by the creation time, the session instance's
// identity as the audio system names it, and the identifier the audio system shares among
// every session of the same application on the same device. The system keeps a mute per
// application across restarts of the program and of Windows: the second identifier finds
// such a mute again in a process that did not exist when it was made.
struct RecordedSession {
  std::uint32_t processId = 0;
  std::uint64_t processCreationTime = 0;
  std::string id;
  std::string appSessionId = {};  // empty: not known (records of version 3)
};

struct HiddenRecord {
  // The boot session the record was made in: the system's boot time in whole seconds since a
  // fixed epoch. Compare two of them with SameBoot, never with ==.
  std::uint64_t bootId = 0;
  std::vector<RecordedWindow> windows;
  std::vector<RecordedSession> sessions = {};  // muted by the hide ("Mute hidden programs")
};

bool operator==(const RecordedWindow& a, const RecordedWindow& b);
bool operator==(const RecordedSession& a, const RecordedSession& b);
bool operator==(const HiddenRecord& a, const HiddenRecord& b);

// How far two boot ids may lie apart and still name the same boot. A boot id is computed as
// "now minus the time since boot", so it moves with every correction of the wall clock
// (drift of a few seconds a day over a session of weeks, plus the tick's own jitter). A
// wrong "same boot" costs nothing, because restoring also demands the exact process
// creation time, which a new boot never reproduces; a wrong "another boot" would leave
// windows hidden. Hence a generous tolerance.
constexpr std::uint64_t kSameBootToleranceSeconds = 10 * 60;

bool SameBoot(std::uint64_t a, std::uint64_t b);

// No desktop holds more windows than this; a record naming more is damaged.
constexpr std::size_t kMaxRecordedWindows = 65536;
// Nor more audio sessions than this, nor a session identity longer than this (in bytes).
constexpr std::size_t kMaxRecordedSessions = 4096;
constexpr std::size_t kMaxSessionIdBytes = 1024;

// The on-disk form, little-endian throughout:
//   header  magic "VMHW", u16 version, u16 reserved (0), u32 payload length,
//           u32 CRC-32 (IEEE, as zlib) of the payload
//   payload u64 bootId, u32 window count, then per window:
//           u64 handle, u32 processId, u64 processCreationTime
//           and, in version 1 only, u16 title length and the title's bytes (at most 255)
//           from version 4 on, 16 bytes: the window's virtual desktop (all zero: not known)
//           from version 3 on, then u32 session count, and per session:
//           u32 processId, u64 processCreationTime, u16 identity length, the identity's
//           bytes (UTF-8, at most kMaxSessionIdBytes), and from version 4 on, u16 length
//           and the bytes of the per-application identifier (UTF-8, at most
//           kMaxSessionIdBytes; length 0: none)
// Version 4 is written. Titles decide nothing at a restore, and a program that hides windows
// from view should leave no trace of them on disk, so they are no longer stored; a record
// of version 1 left by an older run is still read, its titles skipped. Records of versions 1
// and 2 hold no sessions; those of version 3 no per-application identifiers.
// At most kMaxRecordedWindows windows are written, the first ones, as many as are read back.
std::string EncodeHiddenRecord(const HiddenRecord& record);
// Any damage (short, long, wrong magic or version, checksum mismatch, counts or lengths that
// overrun the payload, more than kMaxRecordedWindows windows or kMaxRecordedSessions
// sessions, an identity longer than kMaxSessionIdBytes) yields nullopt. Never reads out
// of range, and never allocates more than the input can describe.
std::optional<HiddenRecord> DecodeHiddenRecord(std::string_view bytes);

// The largest file a sound record of any version can be; a larger one is not even read.
std::size_t MaxHiddenRecordBytes();

// CRC-32 with the IEEE polynomial (reflected 0xEDB88320), as zlib and PNG compute it.
std::uint32_t Crc32(std::string_view bytes);

// Who owns a window, and when that process was created.
class ProcessIdentity {
 public:
  virtual ~ProcessIdentity() = default;
  // nullopt when the window is gone or its owner cannot be told.
  virtual std::optional<std::uint32_t> WindowProcessId(WindowHandle window) = 0;
  // nullopt when the process is gone or may not be queried.
  virtual std::optional<std::uint64_t> ProcessCreationTime(std::uint32_t processId) = 0;
};

// Where the record lives between runs.
class RecordStore {
 public:
  virtual ~RecordStore() = default;
  // Stores bytes as the record; false when that could not be done. It is called only when no
  // record is stored (the restore before removed it), so there is nothing to keep: a write cut
  // short by a crash may leave a partial record, which reads as damaged (its length and
  // checksum fail) and is removed at the next start. It must outlive this process, not the
  // system.
  virtual bool Write(const std::string& bytes) = 0;
  // nullopt when there is no record or it cannot be read.
  virtual std::optional<std::string> Read() = 0;
  // Removes the record (and any half-written one); no record is not an error.
  virtual void Remove() = 0;
};

// The record of the windows about to be hidden, in the given order. A window whose owner
// cannot be identified (process id or creation time unknown) is recorded with 0 and 0 and is
// therefore never restored from the record: without an identity, a reused handle cannot be
// told from the original window, and showing a stranger's hidden window is worse than
// leaving one of ours hidden. Each process is asked for its creation time once.
// Each window's owner is already known (processIds[i] owns windows[i]; 0 where it could not
// be told): only the creation times are asked, once per process.
HiddenRecord MakeHiddenRecord(const std::vector<WindowHandle>& windows,
                              const std::vector<std::uint32_t>& processIds, std::uint64_t bootId,
                              ProcessIdentity& identity);

// The recorded windows that may be shown again, in record order, each once: those of the
// current boot that still exist and still belong to the recorded process (same id, same
// creation time). Whether a window is visible right now does not matter: a program killed
// during a hide may have queued hides that land after this start looked, and a show queued
// behind them wins; showing a window that is visible changes nothing.
std::vector<WindowHandle> WindowsToRestore(const HiddenRecord& record, std::uint64_t currentBootId,
                                           Desktop& desktop, ProcessIdentity& identity);

// Shows again, without activating them, the windows of the record that may be (see
// WindowsToRestore), each back on its recorded virtual desktop where the system allows it.
void ShowRecordedWindows(const HiddenRecord& record, std::uint64_t currentBootId,
                         Desktop& desktop, ProcessIdentity& identity);

// At start-up: shows again, without activating them, the windows a record left behind names
// (see ShowRecordedWindows), then removes the record, whether it was sound, damaged or stale.
void RestoreFromLeftoverRecord(RecordStore& store, std::uint64_t currentBootId, Desktop& desktop,
                               ProcessIdentity& identity);

}  // namespace velmora
