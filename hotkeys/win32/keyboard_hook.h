// The system-wide low-level keyboard hook that recognises the two hot keys.
#pragma once

#include <windows.h>

namespace velmora {

LRESULT CALLBACK KeyboardHookProc(int code, WPARAM message, LPARAM event);

}  // namespace velmora
