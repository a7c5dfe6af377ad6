#!/usr/bin/env python3
"""Checks that the programs keep what toolchain/ gives them.

  check_toolchain.py programs VELMORA_EXE VELMORA_COM
      the replacements are linked: neither program carries the C++ library's name demangler
      (which its own terminate handler brings), velmora.exe throws the library's failures as
      its own type, runs without the POSIX-threads runtime, the library's shared-pointer
      object and the runtime's relocator of auto-imported data, and holds type information
      only for the types it throws; velmora.com ends on the library's failures itself and
      stays a few KiB.
  check_toolchain.py size CEILING PROGRAM...
      each program is at most CEILING bytes.
  check_toolchain.py sources ROOT
      no program source catches a standard logic or runtime error by its type: the library
      throws those as a private type now (toolchain/library_failures.cpp), so such a handler
      would never run.
"""
import os
import re
import sys

# Strings of the library's demangler that no program of ours contains.
DEMANGLER = [b"(anonymous namespace)", b"transaction_safe", b"terminate called after throwing"]
# Only the copy-on-write string implementation holds this message.
COW_STRING = b"basic_string::_S_create"
# The POSIX-threads runtime's thread object imports this (to stop a thread it cancels); the
# program's keys are fibre-local storage slots instead (toolchain/thread_runtime.cpp).
THREADS_RUNTIME_IMPORT = b"SetThreadContext"
OWN_KEYS_IMPORT = b"FlsAlloc"
# The type name of std::bad_weak_ptr, which only the library's shared-pointer object holds
# (toolchain/shared_pointers.cpp keeps that object out).
SHARED_POINTER_OBJECT = b"St12bad_weak_ptr"
# The runtime's relocator of auto-imported data reports its failures with this text
# (toolchain/pseudo_relocations.cpp stands in for it).
RUNTIME_RELOCATOR = b"Mingw-w64 runtime failure"
# Names of the type information of program classes that are never thrown: compiled without
# run-time type information, the program holds the names of its thrown types only.
UNTHROWN_TYPE_NAMES = [b"N7velmora3AppE", b"N7velmora13OptionsWindowE", b"N7velmora11AboutWindowE"]
# velmora.com with the library's own failure functions is some 200 KiB; with its own, ~35.
CONSOLE_CEILING = 64 * 1024
EXCEPTIONS = ("logic_error|domain_error|invalid_argument|length_error|out_of_range|"
              "runtime_error|range_error|overflow_error|underflow_error|system_error")
CATCH = re.compile(r"catch\s*\(\s*(?:const\s+)?(?:::)?std\s*::\s*(?:%s)\b" % EXCEPTIONS)
# Not the program: the tests, the benchmarks and what is built or packaged.
NOT_PROGRAM = {"tests", "bench", "build", "dist", ".git"}

failures = 0


def check(name, ok, detail=""):
    global failures
    print("%s  %s%s" % ("ok  " if ok else "FAIL", name, "" if ok else ": " + detail))
    if not ok:
        failures += 1


def programs(exe_path, com_path):
    for path in (exe_path, com_path):
        with open(path, "rb") as f:
            data = f.read()
        name = os.path.basename(path)
        found = [s.decode() for s in DEMANGLER if s in data]
        check("%s has no name demangler (toolchain/ terminate handler linked)" % name,
              not found, "holds %s" % found)
        if path == exe_path:
            check("%s throws the library's failures as its own type "
                  "(toolchain/library_failures.cpp linked)" % name,
                  b"LibraryFailure" in data, "no LibraryFailure type in the program")
            # SystemRefusal is there where the program may still raise such an error; linked
            # across its objects, the program may need none at all.
            check("%s raises refused threads and locks without the copy-on-write strings of "
                  "std::system_error (toolchain/system_errors.cpp linked)" % name,
                  COW_STRING not in data, "the copy-on-write string linked")
            check("%s runs without the POSIX-threads runtime, on its own subset over the "
                  "system's locks and fibre-local storage (toolchain/thread_runtime.cpp "
                  "linked)" % name,
                  OWN_KEYS_IMPORT in data and THREADS_RUNTIME_IMPORT not in data,
                  "FlsAlloc not imported or the threads runtime linked")
            check("%s makes shared objects without the library's shared-pointer object "
                  "(toolchain/shared_pointers.cpp linked)" % name,
                  SHARED_POINTER_OBJECT not in data, "std::bad_weak_ptr linked")
            check("%s starts without the runtime's relocator of auto-imported data "
                  "(toolchain/pseudo_relocations.cpp linked)" % name,
                  RUNTIME_RELOCATOR not in data, "the runtime's relocator linked")
            found = [s.decode() for s in UNTHROWN_TYPE_NAMES if s in data]
            check("%s holds type information only for what it throws (compiled without "
                  "run-time type information)" % name, not found, "holds %s" % found)
        else:
            check("%s ends on the library's failures itself (toolchain/console_failures.cpp "
                  "linked)" % name, b"ended by std::terminate" in data, "its message is missing")
            check("%s stays under %d bytes" % (name, CONSOLE_CEILING),
                  len(data) < CONSOLE_CEILING, "%d bytes" % len(data))


def size(ceiling, paths):
    for path in paths:
        n = os.path.getsize(path)
        check("%s is at most %d bytes (%d KiB)" % (os.path.basename(path), ceiling, ceiling // 1024),
              n <= ceiling, "%d bytes (%.1f KiB), %d over" % (n, n / 1024.0, n - ceiling))


def sources(root):
    found = []
    for folder, dirs, files in os.walk(root):
        if folder == root:
            dirs[:] = [d for d in dirs if d not in NOT_PROGRAM]
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    if CATCH.search(line):
                        found.append("%s:%d: %s" % (os.path.relpath(path, root), number,
                                                   line.strip()))
    check("no program source catches a standard logic or runtime error by type",
          not found, "\n      " + "\n      ".join(found))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "programs":
        programs(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "size":
        size(int(sys.argv[2]), sys.argv[3:])
    elif len(sys.argv) == 3 and sys.argv[1] == "sources":
        sources(sys.argv[2])
    else:
        sys.exit(__doc__)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
