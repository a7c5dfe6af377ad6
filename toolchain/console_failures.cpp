// How velmora.com ends on the C++ library's failures. The companion is built without C++
// exceptions, which keeps the library's exception support (and with it the threads library it
// locks with) out of a program of a few KiB. What the library would raise (memory running
// out, a size past max_size(), which is a fault) therefore ends the program here, after one
// line on standard error, with an exit code that no switch returns. Defined in the program's
// own objects, these functions are found before the library's, which are then left out with
// everything they bring; a function the library grows that this file lacks makes the link
// fail loudly, as in velmora.exe.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr UINT kExitLibraryFailure = 255;

[[noreturn]] void Fail(const char* what) {
  const char prefix[] = "velmora: ";
  DWORD written = 0;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error && error != INVALID_HANDLE_VALUE) {
    WriteFile(error, prefix, sizeof prefix - 1, &written, nullptr);
    WriteFile(error, what, static_cast<DWORD>(std::strlen(what)), &written, nullptr);
    WriteFile(error, "\r\n", 2, &written, nullptr);
  }
  ExitProcess(kExitLibraryFailure);
}

}  // namespace

// The library's operator new raises bad_alloc itself, bringing the exception support along.
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  Fail("out of memory");
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace std {

void __throw_bad_exception() { Fail("bad exception"); }
void __throw_bad_alloc() { Fail("out of memory"); }
void __throw_bad_array_new_length() { Fail("bad array new length"); }
void __throw_bad_cast() { Fail("bad cast"); }
void __throw_bad_typeid() { Fail("bad typeid"); }
void __throw_logic_error(const char* message) { Fail(message); }
void __throw_domain_error(const char* message) { Fail(message); }
void __throw_invalid_argument(const char* message) { Fail(message); }
void __throw_length_error(const char* message) { Fail(message); }
void __throw_out_of_range(const char* message) { Fail(message); }
void __throw_out_of_range_fmt(const char* format, ...) { Fail(format); }
void __throw_runtime_error(const char* message) { Fail(message); }
void __throw_range_error(const char* message) { Fail(message); }
void __throw_overflow_error(const char* message) { Fail(message); }
void __throw_underflow_error(const char* message) { Fail(message); }

}  // namespace std

namespace __gnu_cxx {

// The library's default terminate handler brings its name demangler along.
void __verbose_terminate_handler() { Fail("ended by std::terminate"); }

}  // namespace __gnu_cxx
