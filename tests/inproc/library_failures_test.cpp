// The C++ library's container failures, as the program raises them (toolchain/library_failures.cpp
// is linked into this test as into the program): each still arrives as an exception that the
// error box and the hook's guard catch as std::exception, with the library's message.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

std::string MessageOf(void (*fail)()) {
  try {
    fail();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "nothing thrown";
}

TEST(LibraryFailures, ArriveAsStandardExceptionsWithTheLibrarysMessage) {
  struct Case {
    void (*fail)();
    const char* message;
  };
  const Case cases[] = {
      {[] { (void)std::wstring(L"ab").at(2); }, "basic_string::at"},
      {[] { (void)std::wstring(L"ab").substr(3); },
       "basic_string::substr: __pos (which is 3) > this->size() (which is 2)"},
      {[] { (void)std::vector<int>(1).at(1); }, "vector::_M_range_check"},
      {[] {
         std::vector<int> v;
         v.reserve(v.max_size() + 1);
       },
       "vector::reserve"},
  };
  for (const Case& c : cases)
    EXPECT_NE(MessageOf(c.fail).find(c.message), std::string::npos) << MessageOf(c.fail);
}

// An allocation that cannot be had stays std::bad_alloc (only the logic errors change type):
// here the allocator is asked for more than the address space holds.
TEST(LibraryFailures, RunningOutOfMemoryIsStillBadAlloc) {
  std::allocator<int> allocator;
  const std::size_t tooMany = std::allocator_traits<std::allocator<int>>::max_size(allocator) + 1;
  EXPECT_THROW((void)allocator.allocate(tooMany), std::bad_alloc);
}

}  // namespace
