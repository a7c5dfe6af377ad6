// The guards of function-local statics (toolchain/static_guards.cpp, linked into this test as
// into the program): each static is made once, by one thread, while the others wait for it;
// making one may make another; a constructor that throws leaves the next caller to try again.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::atomic<int> slowMade{0};

struct Slow {
  Slow() {
    ++slowMade;
    Sleep(100);  // long enough for the other threads to arrive meanwhile
    value = 42;
  }
  int value = 0;
};

int SlowValue() {
  static Slow slow;
  return slow.value;
}

TEST(StaticGuards, ThreadsArrivingTogetherMakeTheStaticOnceAndAllSeeItMade) {
  std::vector<int> seen(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = SlowValue(); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(slowMade, 1);
  for (const int v : seen) EXPECT_EQ(v, 42);
}

int Inner() {
  static const int inner = 7;
  static int made = inner + 1;
  return made;
}

int Outer() {
  static int outer = Inner() * 2;  // made while its own guard is held by this thread
  return outer;
}

TEST(StaticGuards, MakingOneStaticMayMakeAnother) { EXPECT_EQ(Outer(), 16); }

int attempts = 0;

struct FailsFirst {
  FailsFirst() {
    if (++attempts == 1) throw std::runtime_error("first attempt");
  }
};

void UseFailsFirst() { static FailsFirst once; }

TEST(StaticGuards, AConstructorThatThrowsLeavesTheNextCallerToTryAgain) {
  EXPECT_ANY_THROW(UseFailsFirst());
  EXPECT_NO_THROW(UseFailsFirst());
  EXPECT_NO_THROW(UseFailsFirst());
  EXPECT_EQ(attempts, 2);
}

}  // namespace
