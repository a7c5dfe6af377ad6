// The start-up's relocation of data imported from DLLs without a declaration that says so
// (the linker's auto-import), which the MinGW start-up code always calls. The program imports
// no data at all, only functions, and it is linked with auto-import refused
// (--disable-auto-import, cmake/win32.cmake), so that such an import fails the link instead of
// needing this: there is never anything to relocate. The runtime's own relocator, with the
// walk of the image's sections it uses and its error reporting, is some 3 KiB of a 32-bit
// build. Defined here, in the program's own objects, it is found before the runtime's, which
// is then left out.
extern "C" void _pei386_runtime_relocator() {}
