// The few POSIX-threads functions that the compiler's runtime calls in this program, over the
// system's own locks and fibre-local storage. The C++ library's exception allocator locks a
// mutex; the emulated thread-local storage (behind the library's exception globals and the
// program's thread_local variables) makes one key, whose destructor frees a thread's block when
// the thread ends, under a once and a mutex; the 32-bit unwinder's table of frames does the
// same. Each of them would bring in the whole POSIX-threads runtime (threads, conditions,
// read-write locks, spin locks, its own thread-exit handling: some 26 KiB of a 64-bit build).
// Defined here, in the program's own objects, these functions are found before the runtime's,
// which is then left out; should anything need another of its functions, the link fails with
// both defining these: loud, never silent.
//
// The declarations and types are the runtime's (its header), which the library was compiled
// against: a mutex is one pointer-sized word whose static initialiser is all ones, a once flag
// is a long that starts at zero, a key is an unsigned number. A mutex word holds an SRW lock (whose unlocked state is
// zero) once it is first used. Keys are fibre-local storage slots: the system calls a slot's
// callback with the thread's value when the thread ends, which is when a key's destructor is
// to run. Only the default mutex kind is given: nothing here asks for another.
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

// The destructors of the keys made so far, each called by a callback of its own (the system
// gives the callback only the value, not the slot).
constexpr int kMaxKeys = 8;
Destructor destructors[kMaxKeys];
long keysMade = 0;

template <int index>
void WINAPI RunDestructor(void* value) {
  // The POSIX rule: a destructor runs only for a thread whose value is set.
  if (value != nullptr && destructors[index] != nullptr) destructors[index](value);
}

template <int... index>
struct Callbacks {
  static constexpr PFLS_CALLBACK_FUNCTION table[] = {&RunDestructor<index>...};
};
using KeyCallbacks = Callbacks<0, 1, 2, 3, 4, 5, 6, 7>;
static_assert(sizeof(KeyCallbacks::table) / sizeof(KeyCallbacks::table[0]) == kMaxKeys);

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
  const long index = __atomic_fetch_add(&keysMade, 1, __ATOMIC_ACQ_REL);
  if (index >= kMaxKeys) return EAGAIN;
  destructors[index] = destructor;
  const DWORD slot = FlsAlloc(KeyCallbacks::table[index]);
  if (slot == FLS_OUT_OF_INDEXES) return EAGAIN;
  *key = slot;
  return 0;
}

void* pthread_getspecific(Key key) {
  // Reading a thread-local variable between a system call and GetLastError must not change
  // the error it reads.
  const DWORD error = GetLastError();
  void* value = FlsGetValue(key);
  SetLastError(error);
  return value;
}

int pthread_setspecific(Key key, const void* value) {
  return FlsSetValue(key, const_cast<void*>(value)) ? 0 : ENOMEM;
}

}  // extern "C"
