// How the C++ library reports a thread, lock or condition variable that the system refuses
// (no thread can be started, say), in this program. The library's own std::__throw_system_error
// builds a std::system_error, whose object brings the error categories, both string
// implementations (std::system_error's message is a copy-on-write string) and the random
// device: some 60 KiB of a 64-bit build. Defined here, in the program's own objects, it is
// found before the library's, which is then left out; should anything else of that object be
// needed, the link fails with both defining it: loud, never silent.
//
// It is thrown as an exception the error box and the hook's guard catch as std::exception,
// with the system's error number in its message. Linked into velmora.exe only: test programs
// use more of the library's threads support than the program does.
#include <cstddef>
#include <exception>

namespace {

class SystemRefusal : public std::exception {
 public:
  explicit SystemRefusal(int error) noexcept {
    const char prefix[] = "The system refused a thread or a lock (error ";
    std::size_t n = 0;
    for (const char c : prefix)
      if (c) message_[n++] = c;
    char digits[12];
    int count = 0;
    unsigned value = error < 0 ? 0u - static_cast<unsigned>(error) : static_cast<unsigned>(error);
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (error < 0) message_[n++] = '-';
    while (count > 0) message_[n++] = digits[--count];
    message_[n++] = ')';
    message_[n] = '\0';
  }
  const char* what() const noexcept override { return message_; }

 private:
  char message_[64] = {};
};

}  // namespace

namespace std {

void __throw_system_error(int error) { throw SystemRefusal(error); }

}  // namespace std
