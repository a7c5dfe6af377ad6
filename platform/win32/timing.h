// Timing of the program's own steps, only in a benchmark build (VELMORA_INSTRUMENT): each
// measured step appends "<name> <microseconds>" to the file named by VELMORA_TIMING_FILE, and
// each reported figure "<name> <value>". The shipped program measures nothing.
#pragma once

#ifdef VELMORA_INSTRUMENT

#include <windows.h>

#include <cstdio>
#include <string>

namespace velmora {

// Figures are kept in memory while a measured step runs and written to the file named by
// VELMORA_TIMING_FILE once the outermost step has ended, so that no step pays for the file of
// another: a hide's record step, say, must not delay the hides that follow it.
// Each thread keeps its own. The keyboard hook's thread writes none inside its callback: it
// holds its figures until its message loop flushes them (deferred).
struct TimingState {
  int depth = 0;          // measured steps under way
  bool deferred = false;  // written only by FlushFigures(true)
  std::string pending;    // "<name> <value>" lines not written yet
};

inline TimingState& Timing() {
  thread_local TimingState state;
  return state;
}

inline void FlushFigures(bool force = false) {
  TimingState& state = Timing();
  if (state.depth > 0 || state.pending.empty() || (state.deferred && !force)) return;
  // Two threads append whole lines, one after the other. A system lock, not std::mutex, so
  // that no build of the program needs the library's threads runtime for it.
  static SRWLOCK file = SRWLOCK_INIT;
  AcquireSRWLockExclusive(&file);
  char path[MAX_PATH];
  if (GetEnvironmentVariableA("VELMORA_TIMING_FILE", path, sizeof path)) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fputs(state.pending.c_str(), f);
      std::fclose(f);
    }
  }
  ReleaseSRWLockExclusive(&file);
  state.pending.clear();
}

// Notes "<name> <value>"; written at once outside any measured step.
inline void AppendFigure(const char* name, double value) {
  char line[128];
  std::snprintf(line, sizeof line, "%s %.1f\n", name, value);
  Timing().pending += line;
  FlushFigures();
}

// Microseconds since start, from the performance counter.
inline double MicrosecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER end, frequency;
  QueryPerformanceCounter(&end);
  QueryPerformanceFrequency(&frequency);
  return 1e6 * static_cast<double>(end.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

class StepTiming {
 public:
  explicit StepTiming(const char* name) : name_(name) {
    ++Timing().depth;
    QueryPerformanceCounter(&start_);
  }
  StepTiming(const StepTiming&) = delete;
  StepTiming& operator=(const StepTiming&) = delete;
  void Rename(const char* name) { name_ = name; }
  ~StepTiming() {
    const double us = MicrosecondsSince(start_);
    --Timing().depth;
    AppendFigure(name_, us);
  }

 private:
  const char* name_;
  LARGE_INTEGER start_;
};

}  // namespace velmora

#define VELMORA_TIMED_STEP(var, name) ::velmora::StepTiming var(name)
#define VELMORA_RENAME_STEP(var, name) var.Rename(name)
#define VELMORA_COUNT(name, value) ::velmora::AppendFigure(name, static_cast<double>(value))
// Notes the moment, as microseconds of the performance counter, which all processes share.
#define VELMORA_MARK(name) \
  ::velmora::AppendFigure(name, ::velmora::MicrosecondsSince(LARGE_INTEGER{}))

#else

#define VELMORA_TIMED_STEP(var, name) ((void)0)
#define VELMORA_RENAME_STEP(var, name) ((void)0)
#define VELMORA_COUNT(name, value) ((void)0)
#define VELMORA_MARK(name) ((void)0)

#endif
