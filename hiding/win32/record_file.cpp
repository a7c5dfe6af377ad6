#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // PROCESS_QUERY_LIMITED_INFORMATION, GetTickCount64
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include "hiding/win32/record_file.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>
#include <wtsapi32.h>

#include <algorithm>
#include <memory>

#include "platform/win32/file_io.h"
#include "platform/win32/handles.h"
#include "platform/win32/log.h"
#include "platform/win32/win.h"

namespace velmora {
namespace {

using win::UniqueHandle;
using win::OwnFile;

}  // namespace

std::wstring HiddenRecordFile::DefaultFolder() {
  // Allocated by the system, so a profile folder of any length fits.
  wchar_t* path = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) {
    CoTaskMemFree(path);
    return std::wstring();
  }
  std::wstring folder = std::wstring(path) + L"\\Velmora";
  CoTaskMemFree(path);
  return folder;
}

HiddenRecordFile::HiddenRecordFile() : HiddenRecordFile(DefaultFolder()) {}

HiddenRecordFile::HiddenRecordFile(std::wstring folder)
    : HiddenRecordFile(std::move(folder), Win32LogonSessions().Current()) {}

HiddenRecordFile::HiddenRecordFile(std::wstring folder, std::uint32_t session)
    : folder_(std::move(folder)), session_(session) {}

std::wstring HiddenRecordFile::Named(const std::string& name) const {
  return folder_ + L"\\" + win::Utf8ToWide(name);
}

std::wstring HiddenRecordFile::RecordPath() const { return Named(RecordNamesOf(session_).record); }

std::wstring HiddenRecordFile::FallbackPath() const {
  return Named(RecordNamesOf(session_).fallback);
}

namespace {
// The names an older version used for every session.
constexpr wchar_t kSharedRecord[] = L"\\hidden-windows.dat";
constexpr wchar_t kSharedFallback[] = L"\\hidden-windows-2.dat";
constexpr wchar_t kSharedTemporary[] = L"\\hidden-windows.tmp";
constexpr wchar_t kSharedFallbackTemporary[] = L"\\hidden-windows-2.tmp";

// Makes the folder and its parents. SHCreateDirectoryExW stops at MAX_PATH characters.
bool MakeFolders(const std::wstring& folder) {
  if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
    return true;
  if (GetLastError() != ERROR_PATH_NOT_FOUND) return false;
  const std::size_t slash = folder.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash == 0 || folder[slash - 1] == L':') return false;
  return MakeFolders(folder.substr(0, slash)) &&
         (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}
}  // namespace

void HiddenRecordFile::RemoveRecordsOfEndedSessions(LogonSessions& sessions) {
  if (folder_.empty()) return;
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder_ + L"\\hidden-windows-session-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.push_back(win::WideToUtf8(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::string& name :
       RecordsOfEndedSessions(names, session_, [&](std::uint32_t s) { return sessions.Alive(s); }))
    DeleteFileW(Named(name).c_str());
}

bool HiddenRecordFile::WriteAt(const std::wstring& path, const std::string& bytes, DWORD& error) {
  auto create = [&] {
    return OwnFile(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  UniqueHandle file = create();
  // The folder is made (with its parents) only the first time it is missing.
  if (!file && GetLastError() == ERROR_PATH_NOT_FOUND && MakeFolders(folder_)) file = create();
  if (!file) {
    error = GetLastError();
    return false;
  }
  // No flush to the disk: the record only has to outlive this process, and written data
  // does as soon as WriteFile returns. It is worth nothing after the system itself goes
  // down (the hidden windows' programs end with it, and a record from an earlier boot is
  // ignored), while a flush would keep the keyboard hook waiting on the disk.
  error = win::WriteAll(file.get(), bytes);
  if (error == 0) return true;
  file.reset();
  DeleteFileW(path.c_str());
  return false;
}

// Written straight under its name, in one write: a restore removes the record, so none is
// there to keep when a hide writes the next one, and a write cut short (the process killed
// between creating the file and writing it, before any window was hidden) leaves a record
// that reads as damaged, which the next start removes.
bool HiddenRecordFile::Write(const std::string& bytes) {
  usedFallback_ = false;
  written_ = false;
  error_ = 0;
  if (folder_.empty()) {
    error_ = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (WriteAt(RecordPath(), bytes, error_)) {
    // A record under the second name is stale now; Read would not even look at it while
    // this one is there, but it must not outlive it.
    if (fallbackMayExist_) RemoveFallback();
    written_ = true;
    return true;
  }
  DWORD fallbackError = 0;
  usedFallback_ = WriteAt(FallbackPath(), bytes, fallbackError);
  fallbackMayExist_ = fallbackMayExist_ || usedFallback_;
  written_ = usedFallback_;
  return written_;
}

bool HiddenRecordFile::Replace(const std::string& bytes) {
  const std::wstring target = usedFallback_ ? FallbackPath() : RecordPath();
  // The temporary names are those Remove clears, should a kill leave one behind.
  const SessionRecordNames names = RecordNamesOf(session_);
  const std::wstring temporary = Named(usedFallback_ ? names.fallbackTemporary : names.temporary);
  DWORD error = 0;
  if (WriteAt(temporary, bytes, error) &&
      MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    return written_ = true;
  win::LogFailure("recording the muted audio sessions");
  DeleteFileW(temporary.c_str());
  return false;
}

std::string HiddenRecordFile::ProblemText() const {
  if (error_ == 0) return {};
  std::string text = "Cannot create file \"" + win::WideToUtf8(RecordPath()) + "\". " +
                     win::SystemErrorText(error_) + ". ";
  text += written_ ? "The windows hidden now are recorded in \"" + win::WideToUtf8(FallbackPath()) +
                         "\" instead"
                   : "If Velmora ends unexpectedly, the windows hidden now stay hidden";
  return text;
}

std::optional<std::string> HiddenRecordFile::Read() {
  if (folder_.empty()) return std::nullopt;
  for (const std::wstring& path :
       {RecordPath(), FallbackPath(), folder_ + kSharedRecord, folder_ + kSharedFallback}) {
    UniqueHandle file = OwnFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) continue;
    const std::optional<std::uint64_t> size = win::FileSize(file.get());
    if (!size || *size > MaxHiddenRecordBytes())
      return std::string();  // no sound record is that large: read as damaged, and removed
    // A record that shrank under us reads short, and the decoder sees it damaged.
    return win::ReadUpTo(file.get(), static_cast<std::size_t>(*size));
  }
  return std::nullopt;
}

void HiddenRecordFile::RemoveFallback() {
  const bool removed = DeleteFileW(FallbackPath().c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
                       GetLastError() == ERROR_PATH_NOT_FOUND;
  fallbackMayExist_ = !removed;
}

void HiddenRecordFile::Remove() {
  if (folder_.empty()) return;
  DeleteFileW(RecordPath().c_str());
  RemoveFallback();
  // What an interrupted Replace left.
  const SessionRecordNames names = RecordNamesOf(session_);
  DeleteFileW(Named(names.temporary).c_str());
  DeleteFileW(Named(names.fallbackTemporary).c_str());
  // The record an older version kept for every session, read by Read where this session
  // has none, and what an interrupted write of it left.
  for (const wchar_t* name :
       {kSharedRecord, kSharedFallback, kSharedTemporary, kSharedFallbackTemporary})
    DeleteFileW((folder_ + name).c_str());
}

std::optional<std::uint32_t> Win32ProcessIdentity::WindowProcessId(WindowHandle window) {
  DWORD processId = 0;
  if (GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &processId) == 0 || processId == 0)
    return std::nullopt;
  return static_cast<std::uint32_t>(processId);
}

std::optional<std::uint64_t> Win32ProcessIdentity::ProcessCreationTime(std::uint32_t processId) {
  // The limited right is granted even for most elevated processes, unlike the full one.
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return std::nullopt;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
  const std::uint64_t time =
      (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  if (time == 0) return std::nullopt;
  return time;
}

std::uint32_t Win32LogonSessions::Current() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

bool Win32LogonSessions::Alive(std::uint32_t session) {
  if (!alive_) {
    WTS_SESSION_INFOW* list = nullptr;
    DWORD count = 0;
    if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count)) {
      win::LogFailure("listing the log-on sessions");
      return true;
    }
    alive_.emplace();
    for (DWORD i = 0; i < count; ++i) alive_->push_back(list[i].SessionId);
    WTSFreeMemory(list);
  }
  for (const std::uint32_t s : *alive_)
    if (s == session) return true;
  return false;
}

std::uint64_t CurrentBootId() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t nowUnits =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const std::uint64_t sinceBootUnits = static_cast<std::uint64_t>(GetTickCount64()) * 10000;
  const std::uint64_t bootUnits = nowUnits > sinceBootUnits ? nowUnits - sinceBootUnits : 0;
  return bootUnits / 10'000'000;
}

}  // namespace velmora
