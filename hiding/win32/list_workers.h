// The system's threads preparing a long hide list in parts, one part on each processor.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "hiding/hide_list.h"
#include "platform/win32/sync.h"

namespace velmora {

class SystemListWorkers : public HideList::Workers {
 public:
  // More parts than this gain little: each one costs every title a look-up more.
  static constexpr std::size_t kMostParts = 4;

  std::size_t Count() const override {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return std::clamp<std::size_t>(system.dwNumberOfProcessors, 1, kMostParts);
  }

  void RunAll(std::size_t count, const std::function<void(std::size_t)>& task) override {
    // Preparing a list fails only when memory runs out; that is told once all have ended.
    std::atomic<bool> failed{false};
    const auto run = [&](std::size_t k) {
      try {
        task(k);
      } catch (...) {
        failed = true;
      }
    };
    std::vector<win::Thread> threads(count > 0 ? count - 1 : 0);
    for (std::size_t k = 1; k < count; ++k)
      if (!threads[k - 1].Start([&run, k] { run(k); })) run(k);  // no thread: here, in turn
    if (count > 0) run(0);
    for (const win::Thread& thread : threads) thread.Wait(INFINITE);
    if (failed) throw std::bad_alloc();
  }
};

}  // namespace velmora
