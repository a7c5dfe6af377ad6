// The Windows side of the record of hidden windows: the file it lives in, the owner of a
// window, and the boot session.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hiding/hidden_record.h"
#include "hiding/record_sessions.h"

namespace velmora {

// "hidden-windows-session-<N>.dat" in a folder, by default %LOCALAPPDATA%\Velmora, where N is
// the log-on session's number (hiding/record_sessions.h). Paths are kept wide so that a
// profile folder outside the ANSI code page still works, and of any length.
class HiddenRecordFile : public RecordStore {
 public:
  // The user's local application-data folder for Velmora; empty when it cannot be found, and
  // then every operation fails quietly.
  static std::wstring DefaultFolder();

  // The record of this process's session.
  HiddenRecordFile();
  explicit HiddenRecordFile(std::wstring folder);
  HiddenRecordFile(std::wstring folder, std::uint32_t session);

  // Removes the records (and their temporary files) of other sessions that have ended.
  void RemoveRecordsOfEndedSessions(LogonSessions& sessions);

  // Writes the record under its name in one write (see RecordStore::Write). Creates the
  // folder (and its parents) if needed. Where the record's name cannot be written (something
  // that is not a file stands there, say), the record goes under a second name beside it,
  // which Read also knows, so that restart safety does not hang on one path.
  bool Write(const std::string& bytes) override;
  // Puts bytes in place of the record the last Write made (or the one a previous run left),
  // under the same name: written beside it first and then renamed over it, so that a kill at
  // any moment leaves the old record or the new one, never none. False (the old record
  // stays) when that could not be done.
  bool Replace(const std::string& bytes);
  // nullopt when the file is missing, unreadable or larger than any record can be. Where this
  // session has none, the record an older version kept for every session is read (it
  // restores only windows that still belong to the process that owned them, so no other
  // session's).
  std::optional<std::string> Read() override;
  // Deletes the record under either name, and the temporary files that an interrupted write
  // (or one of an older version, which renamed a temporary file over the record) left; the
  // older version's record too.
  void Remove() override;

  const std::wstring& Folder() const { return folder_; }
  std::wstring RecordPath() const;
  std::wstring FallbackPath() const;

  // After a Write: whether the record went under the second name, and, when the record's own
  // name could not be written, the message that tells the user why (UTF-8).
  bool UsedFallback() const { return usedFallback_; }
  std::string ProblemText() const;

 private:
  bool WriteAt(const std::wstring& path, const std::string& bytes, DWORD& error);
  void RemoveFallback();
  std::wstring Named(const std::string& name) const;
  std::wstring folder_;
  std::uint32_t session_ = 0;
  // Whether a record may stand under the second name: one was written there, or could not be
  // removed. Only then does a write under the record's own name have to remove it.
  bool fallbackMayExist_ = true;
  bool usedFallback_ = false;
  bool written_ = false;
  DWORD error_ = 0;
};

class Win32ProcessIdentity : public ProcessIdentity {
 public:
  std::optional<std::uint32_t> WindowProcessId(WindowHandle window) override;
  // The creation time as a FILETIME value (100 ns units since 1601).
  std::optional<std::uint64_t> ProcessCreationTime(std::uint32_t processId) override;
};

// The log-on sessions of the system (Remote Desktop Services' list).
class Win32LogonSessions : public LogonSessions {
 public:
  std::uint32_t Current() override;
  bool Alive(std::uint32_t session) override;

 private:
  std::optional<std::vector<std::uint32_t>> alive_;  // asked once
};

// The system's boot time in whole seconds since 1601: now minus the milliseconds since boot.
// The tick count runs on through sleep and hibernation, so the value stays put for a whole boot
// session, apart from corrections of the wall clock (see SameBoot).
std::uint64_t CurrentBootId();

}  // namespace velmora
