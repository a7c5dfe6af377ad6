// How the C++ library reports the failures of its containers and strings in this program. The
// library raises them through the std::__throw_* functions, which it keeps together in one
// object; that object builds std::logic_error and its kin, whose messages are copy-on-write
// strings, and so brings a second copy of the string code (and the library's random device)
// into the program: some 50 KiB of a 32-bit build. Defined here, in the program's own
// objects, these functions are found before the library's, which is then left out.
//
// Every one of these is a fault (an index past the end, a size past max_size()) or memory
// running out. They are thrown as before, so the window procedure or hook that ran the failing
// step catches them and shows the error box with the message; only the type of the logic
// errors changes, to one that no code catches by name. The messages are the library's own,
// with its formatted ones filled in as its own small formatter does (%s, %zu, %%).
//
// If the library ever grows a function here that this file lacks and the program uses, the
// link fails with both objects defining the others: the failure is loud, never silent.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

// Carries its message in itself, so that making and copying it never allocates.
class LibraryFailure : public std::exception {
 public:
  explicit LibraryFailure(const char* message) noexcept { Append(message); }
  LibraryFailure(const char* format, std::va_list arguments) noexcept {
    for (const char* f = format; *f && length_ < kCapacity; ++f) {
      if (f[0] != '%') {
        Append(f[0]);
      } else if (f[1] == 's') {
        Append(va_arg(arguments, const char*));
        ++f;
      } else if (f[1] == 'z' && f[2] == 'u') {
        AppendNumber(va_arg(arguments, std::size_t));
        f += 2;
      } else if (f[1] == '%') {
        Append('%');
        ++f;
      } else {
        Append('%');
      }
    }
  }
  const char* what() const noexcept override { return message_; }

 private:
  static constexpr std::size_t kCapacity = 255;
  void Append(char c) noexcept {
    if (length_ < kCapacity) message_[length_++] = c;
    message_[length_] = '\0';
  }
  void Append(const char* text) noexcept {
    for (; text && *text; ++text) Append(*text);
  }
  void AppendNumber(std::size_t n) noexcept {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) Append(digits[--count]);
  }

  char message_[kCapacity + 1] = {};
  std::size_t length_ = 0;
};

}  // namespace

namespace std {

void __throw_bad_exception() { throw std::bad_exception(); }
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_bad_cast() { throw std::bad_cast(); }
void __throw_bad_typeid() { throw std::bad_typeid(); }
void __throw_logic_error(const char* message) { throw LibraryFailure(message); }
void __throw_domain_error(const char* message) { throw LibraryFailure(message); }
void __throw_invalid_argument(const char* message) { throw LibraryFailure(message); }
void __throw_length_error(const char* message) { throw LibraryFailure(message); }
void __throw_out_of_range(const char* message) { throw LibraryFailure(message); }
void __throw_out_of_range_fmt(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const LibraryFailure failure(format, arguments);
  va_end(arguments);
  throw failure;
}
void __throw_runtime_error(const char* message) { throw LibraryFailure(message); }
void __throw_range_error(const char* message) { throw LibraryFailure(message); }
void __throw_overflow_error(const char* message) { throw LibraryFailure(message); }
void __throw_underflow_error(const char* message) { throw LibraryFailure(message); }

}  // namespace std
