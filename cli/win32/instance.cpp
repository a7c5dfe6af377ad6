#include "cli/win32/instance.h"

// after windows.h, which they need
#include <tlhelp32.h>

#include <optional>

#include "cli/command_line.h"
#include "cli/win32/hand_over.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {

constexpr DWORD kPollMs = 50;

// The process's integrity level (the last sub-authority of its label); nothing when its
// token may not be read. accessDenied tells why.
std::optional<DWORD> IntegrityLevel(HANDLE process, bool* accessDenied = nullptr) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) {
    if (accessDenied) *accessDenied = GetLastError() == ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  const win::UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::string buffer(size, '\0');
  if (!GetTokenInformation(token.get(), TokenIntegrityLevel, buffer.data(), size, &size))
    return std::nullopt;
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
  const PUCHAR count = GetSidSubAuthorityCount(label->Label.Sid);
  if (!count || *count == 0) return std::nullopt;
  return *GetSidSubAuthority(label->Label.Sid, *count - 1);
}

std::wstring ProcessImagePath(DWORD processId) {
  const win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  std::wstring path(512, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
      path.resize(size);
      return path;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    path.resize(path.size() * 4);
  }
  return {};
}

std::string DescribeProcess(DWORD processId, const std::wstring& title = {}) {
  std::string text = "process " + std::to_string(processId);
  const std::wstring path = ProcessImagePath(processId);
  if (!path.empty()) text += ", " + win::WideToUtf8(path);
  if (!title.empty()) text += ", titled \"" + win::WideToUtf8(title) + "\"";
  return text;
}

// The copy that holds the mutex when it shows no window of ours: its options window under
// another title (another version), or else a velmora.exe of this session other than this
// process.
std::string DescribeHolder() {
  if (HWND other = FindWindowW(kOptionsClass, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(other, &pid);
    if (pid != GetCurrentProcessId())
      return DescribeProcess(pid, std::wstring(win::AsWide(win::HwndGetText(other))));
  }
  DWORD ownSession = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &ownSession);
  const win::UniqueHandle snapshot = win::OwnFile(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return {};
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    DWORD session = 0;
    if (entry.th32ProcessID != GetCurrentProcessId() &&
        lstrcmpiW(entry.szExeFile, L"velmora.exe") == 0 &&
        ProcessIdToSessionId(entry.th32ProcessID, &session) && session == ownSession)
      return DescribeProcess(entry.th32ProcessID);
  }
  return {};
}

RunningCopy Describe(RunningCopy::Kind kind, HWND window) {
  RunningCopy copy;
  copy.kind = kind;
  if (window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    copy.description = DescribeProcess(pid, std::wstring(win::AsWide(win::HwndGetText(window))));
  } else {
    copy.description = DescribeHolder();
  }
  return copy;
}

// Waits for the copy that holds the mutex (or, without one, for nothing): its options window
// answering, or the mutex coming free because that copy ended. keep: a mutex that comes
// free is kept (velmora.exe), or given back at once (velmora.com). refused: this process may
// not even open the mutex, which a copy with higher rights made.
RunningCopy Locate(HANDLE mutex, bool keep, bool refused, DWORD waitMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const ULONGLONG elapsed = GetTickCount64() - start;
    if (HWND window = FindRunningVelmora()) {
      // A window that does not answer within the wait belongs to a copy that hangs; one that
      // is not responding at all is given up on at once.
      const DWORD left = elapsed < waitMs ? static_cast<DWORD>(waitMs - elapsed) : 0;
      DWORD_PTR result = 0;
      SetLastError(0);
      if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                              std::max<DWORD>(left, 1000), &result))
        return {RunningCopy::kFound, window, {}};
      const DWORD error = GetLastError();
      if (refused || error == ERROR_ACCESS_DENIED || RunsWithHigherRights(window))
        return Describe(RunningCopy::kElevated, window);
      return Describe(RunningCopy::kUnreachable, window);
    }
    if (mutex) {
      const DWORD taken = WaitForSingleObject(mutex, 0);
      // Abandoned: the copy that held it ended without letting go (it was killed), and this
      // start may run.
      if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) {
        if (!keep) ReleaseMutex(mutex);
        return {};
      }
    } else if (!refused) {
      return {};  // no mutex: nothing runs
    }
    if (elapsed >= waitMs)
      return Describe(refused ? RunningCopy::kElevated : RunningCopy::kUnreachable, nullptr);
    Sleep(kPollMs);
  }
}

}  // namespace

RunningCopy OneCopyLock::Acquire(DWORD waitMs) {
  mutex_.reset(CreateMutexW(nullptr, FALSE, kOneCopyMutexName));
  const bool refused = !mutex_ && GetLastError() == ERROR_ACCESS_DENIED;
  if (!mutex_ && !refused) {
    // Without the mutex (the system refused it for another reason) the start goes on as
    // before it existed, by the window alone.
    if (HWND window = FindRunningVelmora()) return {RunningCopy::kFound, window, {}};
    return {};
  }
  RunningCopy copy = Locate(mutex_.get(), true, refused, waitMs);
  if (copy.kind != RunningCopy::kNone) mutex_.reset();
  return copy;
}

RunningCopy FindRunningCopy(DWORD waitMs) {
  const win::UniqueHandle mutex(
      OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kOneCopyMutexName));
  const bool refused = !mutex && GetLastError() == ERROR_ACCESS_DENIED;
  return Locate(mutex.get(), false, refused, waitMs);
}

bool RunsWithHigherRights(HWND window) {
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(window, &pid) || pid == 0) return false;
  const win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  bool denied = false;
  const std::optional<DWORD> running = IntegrityLevel(process.get(), &denied);
  if (!running) return denied;
  const std::optional<DWORD> own = IntegrityLevel(GetCurrentProcess());
  return RefusedForRights(0, own, running);
}

}  // namespace velmora
