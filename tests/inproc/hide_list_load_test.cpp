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

// The list loaded for the "Path" setting that the start-up then reads is taken as it was
// loaded; a long one comes prepared. Should the setting read otherwise by then, the list of
// that folder is loaded instead.
TEST(HideListLoad, TakesTheListLoadedForItsFolderOrLoadsTheFolderAsked) {
  std::string longList;
  for (int k = 0; longList.size() <= 2 * HideListLoad::kLongText; ++k)
    longList += "alpha" + std::to_string(k) + "\r\n";
  const std::string longFolder = NewFolderWithList("long", longList);
  const std::string shortFolder = NewFolderWithList("short", "beta\r\ngamma");
  Win32SystemText text;
  SystemListWorkers workers;

  {
    HideListLoad load(text, workers);
    load.Start(longFolder);
    HideListLoad::Result loaded = load.Take(longFolder);
    ASSERT_TRUE(loaded.bytes);
    EXPECT_EQ(*loaded.bytes, longList);
    EXPECT_EQ(loaded.decoded.encoding, TextEncoding::kAnsi);
    EXPECT_TRUE(loaded.decoded.text.empty());  // the editor takes it from the bytes, later
    ASSERT_TRUE(loaded.prepared);
    EXPECT_TRUE(loaded.prepared->Matches(u"Report ALPHA31337;"));
    EXPECT_FALSE(loaded.prepared->Matches(u"beta"));
  }
  {
    HideListLoad load(text, workers);
    load.Start(longFolder);
    const HideListLoad::Result loaded = load.Take(shortFolder);
    ASSERT_TRUE(loaded.bytes);
    EXPECT_EQ(*loaded.bytes, "beta\r\ngamma");
    EXPECT_EQ(loaded.decoded.text, u"beta\r\ngamma");
    EXPECT_FALSE(loaded.prepared);  // a short list goes into the editor, which prepares it
  }
  {
    HideListLoad load(text, workers);  // never started: loaded when taken
    EXPECT_EQ(load.Take(shortFolder).decoded.text, u"beta\r\ngamma");
    EXPECT_FALSE(load.Take(longFolder + "-missing").bytes);
  }
}

}  // namespace
}  // namespace velmora
