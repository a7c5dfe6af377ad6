# The Windows program and its end-to-end tests, which run under Wine.
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static")
# The same sources give the same programs: no link time in the PE header (its time stamp
# stays 0, as does the checksum, which Windows checks only for drivers).
add_link_options(-Wl,--no-insert-timestamp)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

# A release build is small: each function and object in a section of its own, the sections
# that nothing uses left out at link time, no symbols, and code made for size (the program
# waits on the system, never on its own code).
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections -s)
  # The 32-bit program unwinds by DWARF tables; only what an exception passes through needs
  # one, not every function as for a debugger or a profiler (which the 64-bit program's
  # system unwinding has anyway).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_compile_options(-fno-asynchronous-unwind-tables)
  endif()
endif()

# A benchmark build times the program's own steps (platform/win32/timing.h); the shipped
# program is never built with it.
option(VELMORA_INSTRUMENT "Build the benchmark build, which times its own steps" OFF)
if(VELMORA_INSTRUMENT)
  add_compile_definitions(VELMORA_INSTRUMENT)
endif()

file(GLOB VELMORA_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/app/*.cpp
  ${CMAKE_SOURCE_DIR}/ui/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/win32/*.cpp
  ${CMAKE_SOURCE_DIR}/*/win32/*.cpp)
list(FILTER VELMORA_WIN32_SOURCES EXCLUDE REGEX
  "/app/(main|console_main)\\.cpp$")

# Everything but the entry point, so that test programs can link the window code too.
add_library(velmora_win32 STATIC ${VELMORA_WIN32_SOURCES})
target_include_directories(velmora_win32 PUBLIC ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(velmora_win32 PUBLIC velmora_core
  comctl32 shell32 gdi32 user32 advapi32 psapi ole32 oleaut32 uuid windowscodecs shlwapi
  wtsapi32)

add_executable(velmora WIN32 app/main.cpp toolchain/terminate_handler.cpp toolchain/library_failures.cpp
  toolchain/system_errors.cpp toolchain/static_guards.cpp toolchain/thread_runtime.cpp
  toolchain/shared_pointers.cpp toolchain/pseudo_relocations.cpp
  resources/velmora.rc)
target_include_directories(velmora PRIVATE ${CMAKE_BINARY_DIR}/generated)
# The entry point is wWinMain: the program is Unicode throughout. It imports functions only,
# never data, so the linker's auto-import of data is refused: such an import fails the link
# rather than needing the start-up's relocator (toolchain/pseudo_relocations.cpp).
target_link_options(velmora PRIVATE -municode -Wl,--disable-auto-import)
target_link_libraries(velmora PRIVATE velmora_win32)
# The program asks no object its type (no dynamic_cast, no typeid): without run-time type
# information it holds none for its classes, its std::function targets and its COM objects,
# only for the types it throws, which the compiler still describes for the handlers that
# catch them (11.5 KiB of the i686 program, 13 KiB of the x86_64 one). The test programs keep
# theirs and link these objects as they are. What the library's shared objects ask instead of
# typeid is answered in toolchain/shared_pointers.cpp.
foreach(target velmora_core velmora_win32 velmora)
  target_compile_options(${target} PRIVATE -fno-rtti)
endforeach()
set_target_properties(velmora PROPERTIES OUTPUT_NAME velmora)
set_source_files_properties(resources/velmora.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/resources/velmora.manifest;${CMAKE_SOURCE_DIR}/resources/version_info.rc")

# The shipped program is optimised across its objects at link time (functions inlined or
# dropped across files, one copy of what several files instantiate). The objects keep their
# ordinary code beside (fat objects), which the test programs link (-fno-lto, below). One
# partition: GCC 12 stops with an internal error when this program is split into several.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  foreach(target velmora_core velmora_win32 velmora)
    target_compile_options(${target} PRIVATE -flto -ffat-lto-objects)
  endforeach()
  target_link_options(velmora PRIVATE -flto -flto-partition=one)
endif()

# velmora.com, the console companion that shells wait for: it hands its switch to the running
# Velmora as velmora.exe does, from the same sources (the command line and the hand-over), and
# starts velmora.exe where one must start. Those sources are compiled again here without C++
# exceptions, which none of them uses: that leaves the library's exception support and the
# threads library out, and the program small (toolchain/console_failures.cpp).
add_executable(velmora_console app/console_main.cpp toolchain/console_failures.cpp
  cli/command_line.cpp cli/win32/hand_over.cpp cli/win32/instance.cpp platform/text.cpp
  resources/velmora_console.rc)
target_compile_options(velmora_console PRIVATE -fno-exceptions)
target_include_directories(velmora_console PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_options(velmora_console PRIVATE -municode)
target_link_libraries(velmora_console PRIVATE shell32 user32 advapi32)
# Its own name for the import library that the linker writes beside every MinGW program,
# which would otherwise be velmora.exe's (libvelmora.dll.a).
set_target_properties(velmora_console PROPERTIES OUTPUT_NAME velmora SUFFIX .com
  ARCHIVE_OUTPUT_NAME velmora_console)
set_source_files_properties(resources/velmora_console.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/resources/velmora_console.manifest;${CMAKE_SOURCE_DIR}/resources/version_info.rc")

# The installer's PATH editor (packaging/path-entry), which the installer and the uninstaller
# run from their plug-in folder: NSIS's own strings are too short for a long PATH.
add_executable(velmora_path_entry packaging/path-entry/path_entry.cpp
  packaging/path-entry/path_entry.rc)
target_include_directories(velmora_path_entry PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(velmora_path_entry PRIVATE -municode)
target_link_libraries(velmora_path_entry PRIVATE user32 advapi32)
set_target_properties(velmora_path_entry PROPERTIES OUTPUT_NAME path-entry)
set_source_files_properties(packaging/path-entry/path_entry.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/packaging/path-entry/path_entry.manifest")

# The replacements of toolchain/ are linked into both programs (the library's demangler and
# failure functions left out): checked on the built programs.
add_test(NAME Toolchain.ReplacementsLinked
  COMMAND ${VELMORA_PYTHON} ${CMAKE_SOURCE_DIR}/tests/toolchain/check_toolchain.py programs
    $<TARGET_FILE:velmora> $<TARGET_FILE:velmora_console>)

# The shipped program does not grow unnoticed. Measured on the release build that ships (a
# debug build is no measure). 300 KiB on either architecture; the i686 program, with its
# DWARF unwind tables and the unwinder that reads them, is the larger, 5 KiB below it
# (docs/PERFORMANCE.md, "Size, taken back").
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(VELMORA_SIZE_CEILING 307200)  # 300 KiB
  add_test(NAME Toolchain.ProgramSize
    COMMAND ${VELMORA_PYTHON} ${CMAKE_SOURCE_DIR}/tests/toolchain/check_toolchain.py size
      ${VELMORA_SIZE_CEILING} $<TARGET_FILE:velmora>)
endif()

# The help file, beside the program, compiled from resources/help where a CHM compiler is
# installed (scripts/setup installs one). The pages are copied with the version put in for
# @PROJECT_VERSION@ (configure_file, again whenever a page or the version changes).
find_program(VELMORA_CHMCMD chmcmd)
if(VELMORA_CHMCMD)
  file(GLOB VELMORA_HELP_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/help/*)
  set(VELMORA_HELP_WORK ${CMAKE_BINARY_DIR}/help)
  set(VELMORA_HELP_FILE "${CMAKE_BINARY_DIR}/Velmora Help.chm")
  set(VELMORA_HELP_SOURCES)
  foreach(page ${VELMORA_HELP_PAGES})
    get_filename_component(name ${page} NAME)
    configure_file(${page} ${VELMORA_HELP_WORK}/${name} @ONLY)
    list(APPEND VELMORA_HELP_SOURCES ${VELMORA_HELP_WORK}/${name})
  endforeach()
  add_custom_command(OUTPUT "${VELMORA_HELP_FILE}"
    COMMAND ${VELMORA_CHMCMD} velmora.hhp
    COMMAND ${CMAKE_COMMAND} -E copy "${VELMORA_HELP_WORK}/Velmora Help.chm" "${VELMORA_HELP_FILE}"
    WORKING_DIRECTORY ${VELMORA_HELP_WORK}
    DEPENDS ${VELMORA_HELP_SOURCES}
    COMMENT "Compiling the help file"
    VERBATIM)
  add_custom_target(velmora_help ALL DEPENDS "${VELMORA_HELP_FILE}")
else()
  message(STATUS "No CHM compiler (chmcmd): the help file is not built")
endif()

if(VELMORA_INSTRUMENT)
  add_executable(velmora_bench_targets bench/wine/targets.cpp)
  add_executable(velmora_bench_minimal bench/wine/minimal_hider.cpp)
  target_link_libraries(velmora_bench_minimal PRIVATE shell32)
  target_include_directories(velmora_bench_minimal PRIVATE ${CMAKE_SOURCE_DIR})
  add_executable(velmora_wine_bench bench/wine/wine_bench.cpp tests/e2e/harness.cpp)
  target_include_directories(velmora_wine_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(velmora_wine_bench PRIVATE user32 gdi32 advapi32 psapi)
  add_dependencies(velmora_wine_bench velmora velmora_bench_targets velmora_bench_minimal)
endif()

# The end-to-end tests need GoogleTest's sources (Debian's libgtest-dev when cross-building).
if(NOT EXISTS ${GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(STATUS "GoogleTest sources not found: building velmora.exe only")
  return()
endif()

# GoogleTest for the Windows side, built with the same compiler.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB VELMORA_E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.cpp)
add_executable(velmora_e2e ${VELMORA_E2E_SOURCES})
target_link_libraries(velmora_e2e PRIVATE velmora_win32 GTest::gtest_main user32 gdi32 advapi32 shell32 comctl32 psapi)
target_include_directories(velmora_e2e PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(velmora_e2e PRIVATE VELMORA_EXE_NAME="velmora.exe")
# Target windows in processes of their own, for the tests that need other programs.
add_executable(velmora_test_targets WIN32 tests/targets/targets.cpp)
target_link_options(velmora_test_targets PRIVATE -municode)
target_link_libraries(velmora_test_targets PRIVATE shell32 ole32 uuid)
add_dependencies(velmora_e2e velmora velmora_console velmora_test_targets)
# Each test runs as its own ctest entry under Wine; the list is read from the program when
# ctest runs, inside the test run's Wine prefix.
include(GoogleTest)
gtest_discover_tests(velmora_e2e DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 300)

# In-process tests of the window code: the program's own windows created inside the test,
# with the program's own handling of the library's failures.
file(GLOB VELMORA_WIN32_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/inproc/*.cpp)
add_executable(velmora_win32_tests ${VELMORA_WIN32_TEST_SOURCES} toolchain/library_failures.cpp
  toolchain/static_guards.cpp
  resources/velmora.rc)
target_link_libraries(velmora_win32_tests PRIVATE velmora_win32 GTest::gtest_main)
gtest_discover_tests(velmora_win32_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 120)
# The test programs link the ordinary code of the program's objects, not their link-time
# optimisation (which only the shipped program needs).
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  target_link_options(velmora_e2e PRIVATE -fno-lto)
  target_link_options(velmora_win32_tests PRIVATE -fno-lto)
endif()

# The POSIX-threads functions that toolchain/thread_runtime.cpp gives the program, tested in a
# program of their own without GoogleTest: a program that links them cannot link the runtime
# they replace, which std::thread and GoogleTest's own waits need.
add_executable(velmora_thread_runtime_test tests/toolchain/thread_runtime_test.cpp
  toolchain/thread_runtime.cpp)
add_test(NAME Toolchain.ThreadRuntime COMMAND velmora_thread_runtime_test)
set_tests_properties(Toolchain.ThreadRuntime PROPERTIES TIMEOUT 120)

# The program's terminate handler, in a program that ends by it in child copies of itself
# and reads, as their debugger, what they tell.
add_executable(velmora_terminate_handler_test tests/toolchain/terminate_handler_test.cpp
  toolchain/terminate_handler.cpp)
add_test(NAME Toolchain.TerminateHandler COMMAND velmora_terminate_handler_test)
set_tests_properties(Toolchain.TerminateHandler PROPERTIES TIMEOUT 240)

# The packages that scripts/package makes, tested under Wine: installers, uninstallers and the
# portable zip by a test program (each test in a fresh Wine prefix, through
# scripts/wine-fresh-prefix), the programs and files of both architectures statically, and
# signing. Labelled "package": scripts/test runs them after scripts/package.
set(VELMORA_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
add_executable(velmora_package_tests tests/package/package_test.cpp tests/e2e/harness.cpp)
target_include_directories(velmora_package_tests PRIVATE ${CMAKE_SOURCE_DIR}
  ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(velmora_package_tests PRIVATE GTest::gtest user32 gdi32 advapi32 shell32
  ole32 uuid psapi version)
add_dependencies(velmora_package_tests velmora velmora_console velmora_path_entry)
set_target_properties(velmora_package_tests PROPERTIES CROSSCOMPILING_EMULATOR
  "${CMAKE_SOURCE_DIR}/scripts/wine-fresh-prefix;${CMAKE_CROSSCOMPILING_EMULATOR}")
gtest_discover_tests(velmora_package_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 300 LABELS package)

find_program(VELMORA_PYTHON python3)
foreach(arch x64 x86)
  if(arch STREQUAL x64)
    set(arch_build ${CMAKE_SOURCE_DIR}/build/win32-x86_64)
  else()
    set(arch_build ${CMAKE_SOURCE_DIR}/build/win32-i686)
  endif()
  add_test(NAME Package.Static.${arch}
    COMMAND ${VELMORA_PYTHON} ${CMAKE_SOURCE_DIR}/tests/package/check_artefacts.py
      --dist ${VELMORA_DIST_DIR} --version ${PROJECT_VERSION} --build ${arch_build} ${arch})
endforeach()
add_test(NAME Package.Static.ChecksumsAndManifests
  COMMAND ${VELMORA_PYTHON} ${CMAKE_SOURCE_DIR}/tests/package/check_artefacts.py
    --dist ${VELMORA_DIST_DIR} --version ${PROJECT_VERSION} release)
add_test(NAME Package.Manifests
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/manifests_test ${VELMORA_DIST_DIR} ${PROJECT_VERSION})
# A second checkout of the sources, its files dated otherwise and its path with a blank, made
# once for the two tests that run scripts/package from it (which builds there), and removed
# after them.
set(VELMORA_OTHER_CHECKOUT "${CMAKE_BINARY_DIR}/other checkout")
add_test(NAME Package.OtherCheckout.Make
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/other_checkout make ${VELMORA_OTHER_CHECKOUT})
add_test(NAME Package.OtherCheckout.Remove
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/other_checkout remove ${VELMORA_OTHER_CHECKOUT})
set_tests_properties(Package.OtherCheckout.Make PROPERTIES FIXTURES_SETUP other_checkout)
set_tests_properties(Package.OtherCheckout.Remove PROPERTIES FIXTURES_CLEANUP other_checkout)
add_test(NAME Package.Reproducible
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/reproducible_test ${VELMORA_DIST_DIR} ${PROJECT_VERSION}
    ${VELMORA_OTHER_CHECKOUT})
add_test(NAME Package.Signing
  COMMAND ${CMAKE_SOURCE_DIR}/tests/package/signing_test ${PROJECT_VERSION}
    ${VELMORA_OTHER_CHECKOUT})
set_tests_properties(Package.Reproducible Package.Signing PROPERTIES
  FIXTURES_REQUIRED other_checkout)
set_tests_properties(Package.Static.x64 Package.Static.x86 Package.Static.ChecksumsAndManifests
  Package.Manifests Package.OtherCheckout.Make Package.OtherCheckout.Remove
  PROPERTIES LABELS package TIMEOUT 600)
# Each builds both architectures in the other checkout when it runs first.
set_tests_properties(Package.Reproducible Package.Signing PROPERTIES LABELS package TIMEOUT 2400)
