// The few POSIX-threads functions that the compiler's runtime calls in this program, over the
// system's own locks and fibre-local storage. The C++ library's exception allocator locks a
// mutex; the emulated thread-local storage (behind the library's exception globals and the
// program's thread_local variables) makes one key, whose destructor frees a thread's block when
// the thread ends, under a once and a mutex; the 32-bit unwinder's table of frames does the
// same. Each of them would bring in the whole POSIX-threads runtime (threads, conditions,
// read-write locks, spin locks, its own thread-exit handling: some 26 KiB of a 64-bit build).
// A thread_local object with a destructor also brings the library's thread-exit list, which
// makes, reads and deletes a key of its own.
// Defined here, in the program's own objects, these functions are found before the runtime's,
// which is then left out; should anything need another of its functions, the link fails with
// both defining these: loud, never silent.
//
// The declarations and types are the runtime's (its header), which the library was compiled
// against: a mutex is one pointer-sized word whose static initialiser is all ones, a once flag
// is a long that starts at zero, a key is an unsigned number. A mutex word holds an SRW lock (whose unlocked state is
// zero) once it is first used. Keys are numbers into a per-thread block (below). Only the
// default mutex kind is given: nothing here asks for another.
#include <pthread.h>
#include <windows.h>

#include <cerrno>

namespace {

using Mutex = pthread_mutex_t;
using Once = pthread_once_t;
using Key = pthread_key_t;
using Destructor = void (*)(void*);

constexpr Mutex kStaticMutex = PTHREAD_MUTEX_INITIALIZER;

SRWLOCK* Lock(Mutex* mutex) {
  // The first user turns a statically initialised mutex into an unlocked SRW lock; an SRW lock
  // in use never holds all ones (it would take 2^28 or more shared holders).
  if (__atomic_load_n(mutex, __ATOMIC_ACQUIRE) == kStaticMutex) {
    Mutex expected = kStaticMutex;
    __atomic_compare_exchange_n(mutex, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  }
  return reinterpret_cast<SRWLOCK*>(mutex);
}

// A once flag: 0 not run, 1 running, 2 done. The function runs with no lock held, so that it
// may itself run another once.
enum : Once { kNotRun = 0, kRunning = 1, kDone = 2 };
SRWLOCK onceLock = SRWLOCK_INIT;
CONDITION_VARIABLE onceDone = CONDITION_VARIABLE_INIT;

// Keys: a thread's values sit in a block of its own, behind one fibre-local storage slot whose
// callback the system calls, with the block, when the thread ends. The callback runs the keys'
// destructors newest key first, so that the library's thread-exit list (whose key is made once
// a thread_local object needs destroying, after the emulated storage's key that holds the
// object) destroys the objects before their storage is freed. Like POSIX, it goes round again
// while a destructor set a value anew, at most kPasses times.
constexpr Key kMaxKeys = 8;
constexpr int kPasses = 4;
Destructor destructors[kMaxKeys];
bool keyInUse[kMaxKeys];
Key keysMade = 0;
SRWLOCK keysLock = SRWLOCK_INIT;
DWORD valuesSlot = FLS_OUT_OF_INDEXES;

struct Values {
  void* value[kMaxKeys];
};

void WINAPI ThreadEnded(void* block) {
  auto* values = static_cast<Values*>(block);
  for (int pass = 0; pass < kPasses; ++pass) {
    bool ran = false;
    for (Key key = kMaxKeys; key-- > 0;) {
      void* value = values->value[key];
      if (value == nullptr) continue;
      values->value[key] = nullptr;
      AcquireSRWLockShared(&keysLock);
      const Destructor destructor = keyInUse[key] ? destructors[key] : nullptr;
      ReleaseSRWLockShared(&keysLock);
      if (destructor != nullptr) {
        destructor(value);
        ran = true;
      }
    }
    if (!ran) break;
  }
  FlsSetValue(valuesSlot, nullptr);
  HeapFree(GetProcessHeap(), 0, values);
}

Values* ThreadValues(bool make) {
  auto* values = static_cast<Values*>(FlsGetValue(valuesSlot));
  if (values == nullptr && make) {
    values = static_cast<Values*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Values)));
    if (values != nullptr && !FlsSetValue(valuesSlot, values)) {
      HeapFree(GetProcessHeap(), 0, values);
      values = nullptr;
    }
  }
  return values;
}

}  // namespace

extern "C" {

int pthread_mutex_init(Mutex* mutex, const pthread_mutexattr_t* attributes) {
  if (attributes != nullptr) return EINVAL;  // only the default kind is given
  *mutex = 0;
  return 0;
}

int pthread_mutex_destroy(Mutex*) { return 0; }

int pthread_mutex_lock(Mutex* mutex) {
  AcquireSRWLockExclusive(Lock(mutex));
  return 0;
}

int pthread_mutex_unlock(Mutex* mutex) {
  ReleaseSRWLockExclusive(Lock(mutex));
  return 0;
}

int pthread_once(Once* once, void (*function)(void)) {
  if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == kDone) return 0;
  AcquireSRWLockExclusive(&onceLock);
  while (*once == kRunning) SleepConditionVariableSRW(&onceDone, &onceLock, INFINITE, 0);
  if (*once == kDone) {
    ReleaseSRWLockExclusive(&onceLock);
    return 0;
  }
  *once = kRunning;
  ReleaseSRWLockExclusive(&onceLock);
  function();
  AcquireSRWLockExclusive(&onceLock);
  __atomic_store_n(once, kDone, __ATOMIC_RELEASE);
  ReleaseSRWLockExclusive(&onceLock);
  WakeAllConditionVariable(&onceDone);
  return 0;
}

int pthread_key_create(Key* key, Destructor destructor) {
  AcquireSRWLockExclusive(&keysLock);
  if (valuesSlot == FLS_OUT_OF_INDEXES) valuesSlot = FlsAlloc(ThreadEnded);
  const bool made = valuesSlot != FLS_OUT_OF_INDEXES && keysMade < kMaxKeys;
  if (made) {
    destructors[keysMade] = destructor;
    keyInUse[keysMade] = true;
    *key = keysMade++;
  }
  ReleaseSRWLockExclusive(&keysLock);
  return made ? 0 : EAGAIN;
}

int pthread_key_delete(Key key) {
  if (key >= kMaxKeys) return EINVAL;
  AcquireSRWLockExclusive(&keysLock);
  keyInUse[key] = false;
  ReleaseSRWLockExclusive(&keysLock);
  return 0;
}

void* pthread_getspecific(Key key) {
  // Reading a thread-local variable between a system call and GetLastError must not change
  // the error it reads.
  const DWORD error = GetLastError();
  const Values* values = key < kMaxKeys ? ThreadValues(false) : nullptr;
  SetLastError(error);
  return values != nullptr ? values->value[key] : nullptr;
}

int pthread_setspecific(Key key, const void* value) {
  if (key >= kMaxKeys) return EINVAL;
  const DWORD error = GetLastError();
  Values* values = ThreadValues(value != nullptr);
  SetLastError(error);
  if (values != nullptr) values->value[key] = const_cast<void*>(value);
  return values != nullptr || value == nullptr ? 0 : ENOMEM;
}

}  // extern "C"
