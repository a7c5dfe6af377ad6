// One Velmora per session at any moment. A start takes a named mutex in its session's namespace
// first of all: two starts a moment apart (the Run value at log-on and the user's own) cannot
// both become the running copy, whichever of them sets its window's title first. A start that
// finds the mutex held waits, for a bounded time, for the running copy's options window (found
// by class and title, as every version finds it) and hands over to it; a copy it cannot reach
// (another version, or one that hangs) is named, and the start ends beside it.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/handles.h"

namespace velmora {

// The mutex's name, the same in every version: "Local\" keeps it per session, as the running
// copy is.
constexpr wchar_t kOneCopyMutexName[] = L"Local\\Tarnwell.Velmora.OneCopy";
// How long a start waits for the running copy's options window to appear and answer.
constexpr DWORD kRunningCopyWaitMs = 10000;

struct RunningCopy {
  enum Kind {
    kNone,         // none runs: this start may run (velmora.exe then holds the mutex)
    kFound,        // one runs and answers: hand over to window
    kUnreachable,  // one runs but has no window of ours that answers within the wait
    kElevated,     // one runs with higher rights, which keep our messages from it
  };
  Kind kind = kNone;
  HWND window = nullptr;
  // For kUnreachable and kElevated: which copy runs ("process 1234, C:\...\velmora.exe,
  // titled ..."), as far as it can be told; UTF-8.
  std::string description;
};

// velmora.exe's hold on the mutex, from its start to its end: the system releases it when
// the process ends, however it ends, so a later start never waits on a copy that has gone.
class OneCopyLock {
 public:
  // Takes the mutex, or finds the copy that holds it, waiting at most waitMs for it to
  // answer; kNone means this process holds the mutex now.
  RunningCopy Acquire(DWORD waitMs = kRunningCopyWaitMs);

 private:
  win::UniqueHandle mutex_;
};

// For velmora.com, which never becomes the running copy: the running copy, waited for while
// one holds the mutex without a window yet.
RunningCopy FindRunningCopy(DWORD waitMs = kRunningCopyWaitMs);

// Whether the process that owns window runs at a higher integrity level than this one (a
// token that may not even be read counts as higher: same user and session, so only elevation
// keeps it from us).
bool RunsWithHigherRights(HWND window);

}  // namespace velmora
