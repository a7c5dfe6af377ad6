// The hide list loaded on a thread of its own at start, and prepared on several.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "app/hide_list_load.h"
#include "hiding/win32/list_workers.h"
#include "platform/win32/desktop_win32.h"
#include "platform/text.h"
#include "platform/win32/win.h"

namespace velmora {
namespace {

std::string NewFolderWithList(const char* name, const std::string& bytes) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::wstring folder = std::wstring(base) + L"velmora-load-" +
                              win::Utf8ToWide(name) + std::to_wstring(now.QuadPart);
  CreateDirectoryW(folder.c_str(), nullptr);
  HANDLE file = CreateFileW((folder + L"\\hidelist.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return win::WideToUtf8(folder);
}

// Each task runs once; the first on the caller's thread, the others on threads of their own.
// A task that runs out of memory is told once every task has ended.
TEST(SystemListWorkers, RunsEveryTaskOnceAndToldOfMemoryOnlyAfterAll) {
  SystemListWorkers workers;
  EXPECT_GE(workers.Count(), 1u);
  EXPECT_LE(workers.Count(), SystemListWorkers::kMostParts);

  constexpr std::size_t kTasks = 4;
  std::vector<DWORD> threadOf(kTasks, 0);
  std::atomic<int> runs{0};
  auto note = [&](std::size_t k) {
    threadOf[k] = GetCurrentThreadId();
    ++runs;
  };
  workers.Run(kTasks, note);
  EXPECT_EQ(runs, static_cast<int>(kTasks));
  EXPECT_EQ(threadOf[0], GetCurrentThreadId());
  for (std::size_t k = 1; k < kTasks; ++k) {
    EXPECT_NE(threadOf[k], GetCurrentThreadId()) << k;
    EXPECT_NE(threadOf[k], 0u) << k;
  }

  std::vector<std::atomic<bool>> ended(kTasks);
  auto failOne = [&](std::size_t k) {
    if (k == 1) throw std::bad_alloc();
    // The others take a while, so that a throw that does not wait for them shows.
    volatile unsigned spin = 0;
    for (unsigned i = 0; i < 20'000'000; ++i) spin = spin + 1;
    ended[k] = true;
  };
  EXPECT_THROW(workers.Run(kTasks, failOne), std::bad_alloc);
  for (const std::size_t k : {0u, 2u, 3u}) EXPECT_TRUE(ended[k]) << k;
}

// A long file comes prepared, by parts on the system's threads, its text left to the editor's
// later fill from the bytes; a short one comes as text for the editor at once; a missing one
// as nothing.
TEST(LoadHideListFile, PreparesALongFileInPartsAndLeavesAShortOneToTheEditor) {
  std::string longList;
  int lines = 0;
  for (; longList.size() <= 2 * kLongHideListFile; ++lines)
    longList += "alpha" + std::to_string(lines) + ";\r\n";
  const std::string longFolder = NewFolderWithList("long", longList);
  const std::string shortFolder = NewFolderWithList("short", "beta\r\ngamma");
  Win32SystemText text;
  SystemListWorkers workers;

  const LoadedHideList loaded = LoadHideListFile(longFolder, text, workers);
  ASSERT_TRUE(loaded.bytes);
  EXPECT_EQ(*loaded.bytes, longList);
  EXPECT_EQ(loaded.decoded.encoding, TextEncoding::kAnsi);
  EXPECT_TRUE(loaded.decoded.text.empty());
  ASSERT_TRUE(loaded.prepared);
  // Every line, on either side of wherever the parts were cut.
  for (int k = 0; k <= lines; ++k)
    ASSERT_EQ(loaded.prepared->Matches(u"Report " + Utf8ToUtf16("ALPHA" + std::to_string(k)) +
                                       u"; draft"),
              k < lines)
        << k;
  EXPECT_FALSE(loaded.prepared->Matches(u"beta"));

  const LoadedHideList small = LoadHideListFile(shortFolder, text, workers);
  ASSERT_TRUE(small.bytes);
  EXPECT_EQ(small.decoded.text, u"beta\r\ngamma");
  EXPECT_FALSE(small.prepared);  // the editor prepares it

  EXPECT_FALSE(LoadHideListFile(shortFolder + "-missing", text, workers).bytes);
}

// A long UTF-8 file is read from its bytes: its ASCII lines, its lines of other letters, each
// decoded alone, and a line holding a pair, upper-cased as the system does; each line matches
// a title in the other case, on either side of wherever the parts were cut.
TEST(LoadHideListFile, ReadsALongUtf8FileWithTheSystemsCase) {
  std::string file = "\xEF\xBB\xBF";
  int lines = 0;
  for (; file.size() <= 2 * kLongHideListFile; ++lines)
    file += (lines % 2 ? "\xC3\xA1lpha" : "alpha") + std::to_string(lines) +
            (lines % 3 ? ";\n" : ";\r\n");
  file += "\xF0\x9F\x98\x80 \xCE\xBB\xCE\xB1\r\n";  // U+1F600, Greek small lambda and alpha
  Win32SystemText text;
  SystemListWorkers workers;
  const LoadedHideList loaded = LoadHideListFile(NewFolderWithList("utf8", file), text, workers);
  ASSERT_TRUE(loaded.prepared);
  EXPECT_EQ(loaded.decoded.encoding, TextEncoding::kUtf8);
  for (int k = 0; k <= lines; ++k) {
    const std::u16string upper =
        (k % 2 ? u"\xC1LPHA" : u"ALPHA") + Utf8ToUtf16(std::to_string(k));
    ASSERT_EQ(loaded.prepared->Matches(u"Report " + upper + u"; draft"), k < lines) << k;
  }
  EXPECT_TRUE(loaded.prepared->Matches(u"x \xD83D\xDE00 \x39B\x391 y"));
  EXPECT_FALSE(loaded.prepared->Matches(u"x \xD83D\xDE01 \x39B\x391 y"));
}

}  // namespace
}  // namespace velmora
