// The Windows side of the matching rule of "Mute hidden programs": the running processes as
// one snapshot, and the programs that hidden windows stand for.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/hidden_audio.h"
#include "hiding/hidden_record.h"

namespace velmora {

// The processes running now (the system's process snapshot), with the windows shown at this
// moment. Each process is asked for its creation time and Store app identity only when the
// rule asks about it, once.
std::unique_ptr<ProcessTree> TakeProcessSnapshot();

// The programs behind the windows about to be hidden: each window's owner as the record names
// it (owners[i] for windows[i], with its creation time; an owner that could not be identified
// stands for nothing), and for the frame of a Store app ("ApplicationFrameWindow") the app's
// identity, and the process of its core window while the frame holds one (a minimized app's
// core window leaves the frame).
HiddenPrograms HiddenProgramsOf(const std::vector<WindowHandle>& windows,
                                const std::vector<RecordedWindow>& owners,
                                ProcessIdentity& identity);

// A packaged app's identity (its AppUserModelID), UTF-8; empty for a process outside a
// package, or where the system cannot tell (before Windows 8).
std::string AppUserModelIdOfProcess(HANDLE process);

}  // namespace velmora
