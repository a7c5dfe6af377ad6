// What the program does when an exception escapes everything, which is a fault: every window
// procedure, the keyboard hook and the start-up catch what they run. It tells a debugger what
// escaped and ends the program, as the C++ library's own handler does. That handler writes to
// standard error, which a Windows program does not have, and brings the library's name
// demangler (some 45 KiB, with the formatted printing it uses) into the program. The library
// takes its handler by this name, as its default and after set_terminate(nullptr); defined
// here, in the program's own objects, it is found before the library's, which is then left
// out with the demangler.
//
// It asks the library's own question, the type of the exception being handled, and throws
// that exception again to read its message, as the library's handler does: std::exception_ptr
// would bring the library's exception-pointer object for this alone.
#include <windows.h>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  OutputDebugStringA("Velmora: ended by an exception that nothing caught: ");
  if (abi::__cxa_current_exception_type()) {
    try {
      throw;
    } catch (const std::exception& e) {
      OutputDebugStringA(e.what());
    } catch (...) {
      OutputDebugStringA("not a standard exception");
    }
  } else {
    OutputDebugStringA("none (terminate was called directly)");
  }
  OutputDebugStringA("\n");
  std::abort();
}

}  // namespace __gnu_cxx
