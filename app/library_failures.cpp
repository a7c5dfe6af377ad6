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
// errors changes, to one that no code catches by name. The formatted messages keep their
// format ("... (which is %zu) ..."), as the library's would without its formatter.
//
// If the library ever grows a function here that this file lacks and the program uses, the
// link fails with both objects defining the others: the failure is loud, never silent.
#include <exception>
#include <new>
#include <typeinfo>

namespace {

class LibraryFailure : public std::exception {
 public:
  explicit LibraryFailure(const char* message) noexcept : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_;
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
void __throw_out_of_range_fmt(const char* format, ...) { throw LibraryFailure(format); }
void __throw_runtime_error(const char* message) { throw LibraryFailure(message); }
void __throw_range_error(const char* message) { throw LibraryFailure(message); }
void __throw_overflow_error(const char* message) { throw LibraryFailure(message); }
void __throw_underflow_error(const char* message) { throw LibraryFailure(message); }

}  // namespace std
