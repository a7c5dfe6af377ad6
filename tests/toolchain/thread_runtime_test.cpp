// The POSIX-threads subset of toolchain/thread_runtime.cpp, linked into this test as into the
// program, in place of the POSIX-threads runtime (which the link would refuse beside it): its
// mutexes exclude, a once runs once while the others wait for it, a key's destructor runs at a
// thread's end with that thread's value, newest key first; and the runtime's users over it, the library's
// exceptions and thread_local variables, work in several threads at once. Threads are the
// system's here, and the checks are plain: std::thread, and GoogleTest's own waits on
// std::condition_variable, would need the runtime that this replaces.
#include <pthread.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>


namespace {

LONG failures = 0;

#define CHECK(condition)                                                \
  do {                                                                  \
    if (!(condition)) {                                                 \
      std::printf("%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      InterlockedIncrement(&failures);                                  \
    }                                                                   \
  } while (0)

struct Start {
  const std::function<void(int)>* body;
  int index;
  HANDLE go;
};

DWORD WINAPI RunStart(void* p) {
  auto* start = static_cast<Start*>(p);
  WaitForSingleObject(start->go, INFINITE);
  (*start->body)(start->index);
  return 0;
}

// Runs body(i) on `count` system threads started together, and waits for all of them.
void RunThreads(int count, const std::function<void(int)>& body) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<Start> starts(count);
  std::vector<HANDLE> threads;
  for (int i = 0; i < count; ++i) {
    starts[i] = {&body, i, go};
    threads.push_back(CreateThread(nullptr, 0, RunStart, &starts[i], 0, nullptr));
    if (threads.back() == nullptr) std::abort();
  }
  SetEvent(go);
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(go);
}

void MutexesStaticallyOrExplicitlyInitialisedExclude() {
  pthread_mutex_t staticMutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_t madeMutex = 12345;
  CHECK(pthread_mutex_init(&madeMutex, nullptr) == 0);
  for (pthread_mutex_t* mutex : {&staticMutex, &madeMutex}) {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    long long counter = 0;
    RunThreads(8, [&](int) {
      for (int n = 0; n < 4000; ++n) {
        pthread_mutex_lock(mutex);
        if (inside.fetch_add(1) != 0) ++overlaps;
        const long long before = counter;
        if (n % 8 == 0) SwitchToThread();  // let another thread try the lock meanwhile
        counter = before + 1;
        inside.fetch_sub(1);
        pthread_mutex_unlock(mutex);
      }
    });
    CHECK(overlaps == 0);
    CHECK(counter == 8 * 4000);
  }
}

pthread_once_t onceFlag = PTHREAD_ONCE_INIT;
pthread_once_t innerOnceFlag = PTHREAD_ONCE_INIT;
LONG onceRuns = 0;
LONG innerRuns = 0;

void Inner() { InterlockedIncrement(&innerRuns); }

void SlowOnce() {
  InterlockedIncrement(&onceRuns);
  pthread_once(&innerOnceFlag, Inner);  // a once may run another
  Sleep(100);                           // the other threads arrive meanwhile
}

void AOnceRunsOnceAndTheOthersReturnOnlyAfterItHasRun() {
  std::vector<LONG> seen(8, -1);
  RunThreads(8, [&](int i) {
    pthread_once(&onceFlag, SlowOnce);
    seen[i] = innerRuns;  // the once, and so its inner once, has finished for every caller
  });
  CHECK(onceRuns == 1);
  CHECK(innerRuns == 1);
  for (const LONG v : seen) CHECK(v == 1);
}

SRWLOCK destroyedLock = SRWLOCK_INIT;
std::vector<std::intptr_t> destroyed;

void RecordDestroyed(void* value) {
  AcquireSRWLockExclusive(&destroyedLock);
  destroyed.push_back(reinterpret_cast<std::intptr_t>(value));
  ReleaseSRWLockExclusive(&destroyedLock);
}

void AKeyHoldsAValuePerThreadAndItsDestructorRunsAtEachThreadsEnd() {
  pthread_key_t key = 0;
  CHECK(pthread_key_create(&key, RecordDestroyed) == 0);
  CHECK(pthread_getspecific(key) == nullptr);
  std::vector<std::intptr_t> read(6, 0);
  // Threads 0 to 4 set a value of their own; thread 5 sets none and is not destroyed.
  RunThreads(6, [&](int i) {
    if (i < 5) {
      CHECK(pthread_setspecific(key, reinterpret_cast<void*>(std::intptr_t{100 + i})) == 0);
      Sleep(20);  // the others have set theirs meanwhile
    }
    read[i] = reinterpret_cast<std::intptr_t>(pthread_getspecific(key));
  });
  CHECK(read == (std::vector<std::intptr_t>{100, 101, 102, 103, 104, 0}));
  std::sort(destroyed.begin(), destroyed.end());
  CHECK(destroyed == (std::vector<std::intptr_t>{100, 101, 102, 103, 104}));
  CHECK(pthread_getspecific(key) == nullptr);  // this thread never set one
}

std::vector<char> order;

void DestroyedA(void*) { order.push_back('a'); }
void DestroyedB(void*) { order.push_back('b'); }
void DestroyedC(void*) { order.push_back('c'); }

// The library's thread-exit list makes its key after the emulated thread-local storage's,
// whose blocks hold the objects that the list destroys: the newer key's destructor runs first.
void DestructorsRunNewestKeyFirstAndNotForADeletedKey() {
  pthread_key_t a = 0;
  pthread_key_t b = 0;
  pthread_key_t c = 0;
  CHECK(pthread_key_create(&a, DestroyedA) == 0);
  CHECK(pthread_key_create(&b, DestroyedB) == 0);
  CHECK(pthread_key_create(&c, DestroyedC) == 0);
  CHECK(pthread_key_delete(b) == 0);
  RunThreads(1, [&](int) {
    for (pthread_key_t key : {a, b, c}) CHECK(pthread_setspecific(key, &order) == 0);
  });
  CHECK(order == (std::vector<char>{'c', 'a'}));
}

void ReadingAKeyKeepsTheThreadsLastError() {
  pthread_key_t key = 0;
  CHECK(pthread_key_create(&key, nullptr) == 0);
  CHECK(pthread_setspecific(key, &key) == 0);
  SetLastError(ERROR_FILE_NOT_FOUND);
  CHECK(pthread_getspecific(key) == &key);
  CHECK(GetLastError() == static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

thread_local int perThread = 0;

void ExceptionsAndThreadLocalsWorkInSeveralThreadsAtOnce() {
  std::vector<int> caught(8, 0);
  std::vector<int> own(8, 0);
  RunThreads(8, [&](int i) {
    perThread = i * 1000;
    for (int n = 0; n < 500; ++n) {
      try {
        throw std::runtime_error("thrown");
      } catch (const std::exception&) {
        ++caught[i];
        ++perThread;
      }
    }
    own[i] = perThread;
  });
  for (int i = 0; i < 8; ++i) {
    CHECK(caught[i] == 500);
    CHECK(own[i] == i * 1000 + 500);
  }
  CHECK(perThread == 0);
}

}  // namespace

int main() {
  MutexesStaticallyOrExplicitlyInitialisedExclude();
  AOnceRunsOnceAndTheOthersReturnOnlyAfterItHasRun();
  AKeyHoldsAValuePerThreadAndItsDestructorRunsAtEachThreadsEnd();
  DestructorsRunNewestKeyFirstAndNotForADeletedKey();
  ReadingAKeyKeepsTheThreadsLastError();
  ExceptionsAndThreadLocalsWorkInSeveralThreadsAtOnce();
  std::printf("%s\n", failures == 0 ? "all passed" : "FAILED");
  return failures == 0 ? 0 : 1;
}
