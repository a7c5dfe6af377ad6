// Timing of the program's own steps, only in a benchmark build (VELMORA_INSTRUMENT): each
// measured step appends "<name> <microseconds>" to the file named by VELMORA_TIMING_FILE.
// The shipped program measures nothing.
#pragma once

#ifdef VELMORA_INSTRUMENT

#include <windows.h>

#include <cstdio>

namespace velmora {

class StepTiming {
 public:
  explicit StepTiming(const char* name) : name_(name) { QueryPerformanceCounter(&start_); }
  StepTiming(const StepTiming&) = delete;
  StepTiming& operator=(const StepTiming&) = delete;
  void Rename(const char* name) { name_ = name; }
  ~StepTiming() {
    LARGE_INTEGER end, frequency;
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    // The file is written after the step's time is taken, so its cost is not measured.
    const double us = 1e6 * static_cast<double>(end.QuadPart - start_.QuadPart) /
                      static_cast<double>(frequency.QuadPart);
    char path[MAX_PATH];
    if (!GetEnvironmentVariableA("VELMORA_TIMING_FILE", path, sizeof path)) return;
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s %.1f\n", name_, us);
      std::fclose(f);
    }
  }

 private:
  const char* name_;
  LARGE_INTEGER start_;
};

}  // namespace velmora

#define VELMORA_TIMED_STEP(var, name) ::velmora::StepTiming var(name)
#define VELMORA_RENAME_STEP(var, name) var.Rename(name)

#else

#define VELMORA_TIMED_STEP(var, name) ((void)0)
#define VELMORA_RENAME_STEP(var, name) ((void)0)

#endif
