// The system's threads preparing a long hide list in parts, one part on each processor.
#pragma once

#include <windows.h>

#include <algorithm>
#include <new>

#include "hiding/hide_list.h"
#include "platform/win32/handles.h"

namespace velmora {

class SystemListWorkers : public HideList::Workers {
 public:
  // More parts than this gain little: each one costs every title a look-up more.
  static constexpr std::size_t kMostParts = 4;

  std::size_t Count() const override {
    return std::clamp<std::size_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS), 1, kMostParts);
  }

  void RunAll(std::size_t count, Task task, void* context) override {
    struct Run {
      Task task;
      void* context;
      std::size_t k;
      bool failed;
      static DWORD WINAPI Main(void* param) {
        Run& run = *static_cast<Run*>(param);
        // Preparing a list fails only when memory runs out; that is told once all have ended.
        try {
          run.task(run.context, run.k);
        } catch (...) {
          run.failed = true;
        }
        return 0;
      }
    };
    // Beyond the parts this runs at once, the rest run here, in turn.
    Run runs[kMostParts];
    win::UniqueHandle threads[kMostParts];
    const std::size_t together = std::min(count, kMostParts);
    for (std::size_t k = 1; k < together; ++k) {
      runs[k] = {task, context, k, false};
      threads[k].reset(CreateThread(nullptr, 0, &Run::Main, &runs[k], 0, nullptr));
      if (!threads[k]) Run::Main(&runs[k]);  // no thread: here, in turn
    }
    bool failed = false;
    for (std::size_t k = 0; k < count; k += k == 0 ? together : 1) {
      Run here{task, context, k, false};
      Run::Main(&here);
      failed |= here.failed;
    }
    for (std::size_t k = 1; k < together; ++k) {
      if (threads[k]) WaitForSingleObject(threads[k].get(), INFINITE);
      failed |= runs[k].failed;
    }
    if (failed) throw std::bad_alloc();
  }
};

}  // namespace velmora
