// A record of failures the user is not shown, for whoever watches the debugger's output:
// "Velmora: <what>: <the system's reason> (<code>)".
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/win.h"

namespace velmora::win {

inline void LogFailure(const char* what, DWORD error = GetLastError()) {
  // std::to_string, not to_wstring: the wide one formats through the C library's printf,
  // which would be the only reason the program carries it.
  const std::wstring line = L"Velmora: " + Utf8ToWide(what) + L": " +
                            Utf8ToWide(SystemErrorText(error)) + L" (" +
                            Utf8ToWide(std::to_string(error)) + L")\n";
  OutputDebugStringW(line.c_str());
}

}  // namespace velmora::win
