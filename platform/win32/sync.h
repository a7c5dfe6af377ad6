// The system's own thread, lock and condition variable, each behind a small owner. The program
// uses these rather than the C++ library's thread classes: a wait for a thread can then be
// bounded (a thread stuck in a system call must not keep the program from ending), and the
// program carries no threads library of its own.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "platform/win32/handles.h"

namespace velmora::win {

// A slim reader/writer lock, taken exclusively. Needs no cleanup.
class SrwLock {
 public:
  SrwLock() = default;
  SrwLock(const SrwLock&) = delete;
  SrwLock& operator=(const SrwLock&) = delete;
  void Lock() { AcquireSRWLockExclusive(&lock_); }
  void Unlock() { ReleaseSRWLockExclusive(&lock_); }
  SRWLOCK* Native() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

// Holds the lock for its own lifetime.
class Locked {
 public:
  explicit Locked(SrwLock& lock) : lock_(lock) { lock_.Lock(); }
  ~Locked() { lock_.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SrwLock& lock_;
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
  void WakeAll() { WakeAllConditionVariable(&cv_); }
  // Releases the lock (held by the caller) while it waits; false when the limit passed first.
  // It may also return early for no reason: callers test their condition again.
  bool Wait(SrwLock& lock, DWORD limitMs = INFINITE) {
    return SleepConditionVariableSRW(&cv_, lock.Native(), limitMs, 0) != FALSE;
  }

 private:
  CONDITION_VARIABLE cv_ = CONDITION_VARIABLE_INIT;
};

// A thread of the system running one function. Destroying the owner closes the handle and
// does not wait: whoever needs the thread gone waits with Wait first.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&&) = default;
  Thread& operator=(Thread&&) = default;

  // false (with the system's error in GetLastError) when no thread could be made.
  bool Start(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    HANDLE thread = CreateThread(nullptr, 0, &Thread::Main, owned.get(), 0, nullptr);
    if (!thread) return false;
    owned.release();  // the thread's now
    handle_.reset(thread);
    return true;
  }
  bool Started() const { return handle_ != nullptr; }
  // true once the thread has ended; false when the limit passed first.
  bool Wait(DWORD limitMs) const {
    return !handle_ || WaitForSingleObject(handle_.get(), limitMs) == WAIT_OBJECT_0;
  }

 private:
  static DWORD WINAPI Main(void* param) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(param));
    (*body)();
    return 0;
  }
  UniqueHandle handle_;
};

}  // namespace velmora::win
