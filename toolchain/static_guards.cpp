// The guards of function-local statics, over the system's own lock and condition variable.
// The library's own (its guard object) waits through the POSIX-threads runtime, whose thread,
// condition and read-write lock code it alone brings into the program: some 25 KiB of a 64-bit
// build, for a few statics initialised once. Defined here, in the program's own objects, these
// functions are found before the library's, which is then left out. Should the library's
// object be needed for anything else, the link fails with both defining them: loud, never
// silent.
//
// The rules are the C++ ABI's: the guard's first byte is non-zero once the static is made
// (the compiler tests it before calling here); acquire returns 1 to the one thread that is to
// make it, and 0 once it is made, after waiting while another thread makes it; release marks
// it made, abort (its constructor threw) lets the next caller try again. No lock is held
// while a static is made, so that making one may make others.
#include <windows.h>

#include <cstdint>

namespace {

SRWLOCK guardLock = SRWLOCK_INIT;
CONDITION_VARIABLE guardDone = CONDITION_VARIABLE_INIT;

unsigned char* Made(std::int64_t* guard) { return reinterpret_cast<unsigned char*>(guard); }
unsigned char* Making(std::int64_t* guard) { return reinterpret_cast<unsigned char*>(guard) + 1; }

}  // namespace

extern "C" {

int __cxa_guard_acquire(std::int64_t* guard) {
  if (__atomic_load_n(Made(guard), __ATOMIC_ACQUIRE)) return 0;
  AcquireSRWLockExclusive(&guardLock);
  for (;;) {
    if (__atomic_load_n(Made(guard), __ATOMIC_RELAXED)) {
      ReleaseSRWLockExclusive(&guardLock);
      return 0;
    }
    if (!*Making(guard)) {
      *Making(guard) = 1;
      ReleaseSRWLockExclusive(&guardLock);
      return 1;
    }
    SleepConditionVariableSRW(&guardDone, &guardLock, INFINITE, 0);
  }
}

void __cxa_guard_release(std::int64_t* guard) {
  AcquireSRWLockExclusive(&guardLock);
  *Making(guard) = 0;
  __atomic_store_n(Made(guard), 1, __ATOMIC_RELEASE);
  ReleaseSRWLockExclusive(&guardLock);
  WakeAllConditionVariable(&guardDone);
}

void __cxa_guard_abort(std::int64_t* guard) {
  AcquireSRWLockExclusive(&guardLock);
  *Making(guard) = 0;
  ReleaseSRWLockExclusive(&guardLock);
  WakeAllConditionVariable(&guardDone);
}

}  // extern "C"
