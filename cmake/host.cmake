# Native build: unit tests of the core over fakes, and benchmarks.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

option(VELMORA_SANITIZE "Build the unit tests with address and undefined-behaviour sanitizers" ON)
# ThreadSanitizer instead, for the tests that run threads (the hot-key snapshot's): a build
# directory of its own, with VELMORA_SANITIZE off.
option(VELMORA_SANITIZE_THREAD "Build the unit tests with the thread sanitizer" OFF)

file(GLOB VELMORA_UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(velmora_unit_tests ${VELMORA_UNIT_SOURCES})
target_link_libraries(velmora_unit_tests PRIVATE velmora_core GTest::gtest_main)
if(VELMORA_SANITIZE)
  target_compile_options(velmora_core PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_compile_options(velmora_unit_tests PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(velmora_unit_tests PRIVATE -fsanitize=address,undefined)
endif()
if(VELMORA_SANITIZE_THREAD)
  target_compile_options(velmora_core PRIVATE -fsanitize=thread)
  target_compile_options(velmora_unit_tests PRIVATE -fsanitize=thread)
  target_link_options(velmora_unit_tests PRIVATE -fsanitize=thread)
endif()
include(GoogleTest)
gtest_discover_tests(velmora_unit_tests DISCOVERY_TIMEOUT 60)

# Benchmarks: only against an unsanitized core, whose figures mean something. scripts/bench
# configures its own Release build for them.
find_package(benchmark QUIET)
if(benchmark_FOUND AND NOT VELMORA_SANITIZE)
  file(GLOB VELMORA_HOST_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/host/*.cpp)
  add_executable(velmora_host_bench ${VELMORA_HOST_BENCH_SOURCES})
  target_link_libraries(velmora_host_bench PRIVATE velmora_core benchmark::benchmark_main)
endif()
