// The program's terminate handler (toolchain/terminate_handler.cpp), linked into this test as
// into the program: whatever ends the program, it tells a debugger what escaped and ends by
// abort(), never by running itself again. Each case runs in a child copy of this program that
// this one debugs, reading what the child tells its debugger. No GoogleTest: the child must
// end by the handler alone, with nothing of a test framework around it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

int failures = 0;

#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      std::printf("%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

class Escaped : public std::exception {
 public:
  const char* what() const noexcept override { return "the message of what escaped"; }
};

// What the child did: what it told its debugger, and its exit code.
struct Ending {
  std::string told;
  DWORD exitCode = 0;
  bool ended = false;
};

Ending RunChild(const char* how) {
  Ending ending;
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return ending;
  std::wstring line = L"\"" + std::wstring(self) + L"\" ";
  for (const char* c = how; *c; ++c) line += static_cast<wchar_t>(*c);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                      nullptr, nullptr, &startup, &process)) {
    std::printf("CreateProcess failed: %lu\n", GetLastError());
    return ending;
  }
  // The whole run is bounded: a handler that ran itself again would end in a stack overflow
  // (an exception the debugger sees first) or not at all.
  const DWORD deadline = GetTickCount() + 60000;
  while (!ending.ended) {
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(deadline - now) <= 0) break;
    DEBUG_EVENT event = {};
    if (!WaitForDebugEvent(&event, deadline - now)) break;
    DWORD continuation = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT: {
        const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
        if (!info.fUnicode && info.nDebugStringLength > 0) {
          std::string text(info.nDebugStringLength, '\0');
          SIZE_T read = 0;
          if (ReadProcessMemory(process.hProcess, info.lpDebugStringData, text.data(),
                                text.size(), &read)) {
            text.resize(std::strlen(text.c_str()));
            ending.told += text;
          }
        }
        break;
      }
      case EXCEPTION_DEBUG_EVENT:
        // The system's breakpoint at the start is the debugger's; anything else is the
        // child's own to handle (or to die of).
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          continuation = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        ending.exitCode = event.u.ExitProcess.dwExitCode;
        ending.ended = true;
        break;
      default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation);
  }
  if (!ending.ended) {
    std::printf("the child (%s) did not end within 60 s\n", how);
    TerminateProcess(process.hProcess, 1);
    DebugActiveProcessStop(process.dwProcessId);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ending;
}

// abort() ends the program with exit code 3.
constexpr DWORD kAborted = 3;
const std::string kPrefix = "Velmora: ended by an exception that nothing caught: ";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    // The child: each way of ending leaves main for the terminate handler.
    if (std::strcmp(argv[1], "standard") == 0) throw Escaped();
    if (std::strcmp(argv[1], "other") == 0) throw 42;
    if (std::strcmp(argv[1], "direct") == 0) std::terminate();
    return 2;
  }

  const struct {
    const char* how;
    const char* told;
  } cases[] = {
      {"standard", "the message of what escaped"},
      {"other", "not a standard exception"},
      {"direct", "none (terminate was called directly)"},
  };
  for (const auto& c : cases) {
    const Ending ending = RunChild(c.how);
    // A handler that ran itself again told its first line over and over: the start is enough.
    std::printf("%s: exit code %lu, told \"%s\"\n", c.how, ending.exitCode,
                ending.told.substr(0, 300).c_str());
    CHECK(ending.ended);
    CHECK(ending.exitCode == kAborted);
    CHECK(ending.told == kPrefix + c.told + "\n");
  }
  std::printf(failures ? "FAILED: %d\n" : "passed\n", failures);
  return failures ? 1 : 0;
}
