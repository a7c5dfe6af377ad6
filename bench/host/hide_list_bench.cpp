// Matching a hide list of 1,000 lines against 1,000 window titles, with the list prepared
// once per hide action (HideList) and, as the reference, read afresh for every title
// (the list read afresh for each title); and the line-end normalisation of a 10 MB hide-list file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/host/char_by_char.h"
#include "bench/host/code_page.h"
#include "hiding/hide_list.h"

namespace velmora::bench {
namespace {

constexpr int kTitles = 1000;
constexpr int kLines = 1000;

template <std::size_t N>
const char* Pick(std::mt19937& rng, const char* const (&pool)[N]) {
  return pool[rng() % N];
}

// Titles as a desktop shows them: documents, mail, browser pages, terminals, bare program
// names, mixed case, some accented letters (Latin-1 bytes, widened to UTF-16), a few very long.
std::vector<std::string> MakeTitles() {
  static const char* const kApps[] = {"Writer",      "Mail",         "Browser",  "Terminal",
                                      "Spreadsheet", "Music Player", "Photos",   "Notes",
                                      "Calendar",    "Chat",         "Code",     "Files",
                                      "PDF Reader",  "Video Call",   "Settings", "Task Manager"};
  // Octal escapes where a letter follows: a hex escape would swallow it.
  static const char* const kWords[] = {
      "Quarterly", "report",  "budget",      "Draft",        "meeting",  "notes",        "invoice",
      "holiday",   "Caf\xe9", "Gr\366\337e", "r\xe9sum\xe9", "project",  "plan",         "release",
      "review",    "SUMMARY", "minutes",     "design",       "schedule", "\334bersicht", "na\xefve",
      "data",      "backup",  "archive",     "letter",       "contract", "agenda",       "slides",
      "Weekly",    "sync",    "Roadmap",     "travel",       "receipts", "tax"};
  static const char* const kExts[] = {"docx", "txt", "xlsx", "pdf", "md", "cpp"};
  static const char* const kUsers[] = {"ann", "bo", "carla", "dev", "ops"};
  std::mt19937 rng(20240611);
  std::vector<std::string> titles;
  for (int i = 0; i < kTitles; ++i) {
    std::string t;
    switch (rng() % 6) {
      case 0:
        t = std::string(Pick(rng, kWords)) + " " + Pick(rng, kWords) + " " +
            std::to_string(rng() % 100) + "." + Pick(rng, kExts) + " - " + Pick(rng, kApps);
        break;
      case 1:
        t = "Inbox (" + std::to_string(rng() % 500) + ") - " + Pick(rng, kUsers) +
            "@example.org - Mail";
        break;
      case 2:
        t = std::string(Pick(rng, kWords)) + " " + Pick(rng, kWords) + " " + Pick(rng, kWords) +
            " | " + Pick(rng, kWords) + " Portal - Browser";
        break;
      case 3:
        t = std::string(Pick(rng, kUsers)) + "@build: ~/src/" + Pick(rng, kWords) + "/" +
            Pick(rng, kWords);
        break;
      case 4:
        t = Pick(rng, kApps);
        break;
      default:
        t = std::string(Pick(rng, kApps)) + " - " + Pick(rng, kWords) + " " + Pick(rng, kWords);
        break;
    }
    if (rng() % 50 == 0)  // a page title far past the 255 characters that take part
      while (t.size() < 300) t += std::string(" ") + Pick(rng, kWords);
    titles.push_back(std::move(t));
  }
  return titles;
}

// 990 fragments that no title holds (made-up program names in three casings, some with
// spaces), then ten ordinary ones at the end, so that nearly every pair is compared and a
// few titles still match.
std::string MakeEditorText() {
  static const char* const kSyllables[] = {"zan", "quz", "qor", "mik", "jiv", "fen", "lux",
                                           "bry", "kez", "wol", "tix", "gha", "yup", "oom"};
  static const char* const kReal[] = {
      "invoice 4",    "VIDEO CALL -",  "caf\xe9 caf", "weekly sync", "roadmap",
      "receipts tax", "carla@example", "Task Man",    "summary 1",   "gr\326\337e draft"};
  std::mt19937 rng(7);
  std::string text;
  for (int i = 0; i < kLines - 10; ++i) {
    std::string line;
    const int parts = 1 + static_cast<int>(rng() % 4);
    for (int p = 0; p < parts; ++p) {
      if (p > 0 && rng() % 3 == 0) line += ' ';
      line += Pick(rng, kSyllables);
    }
    if (rng() % 3 == 0) line[0] = static_cast<char>(line[0] - 0x20);
    if (rng() % 5 == 0)
      for (char& c : line)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    text += line + "\r\n";
  }
  for (const char* real : kReal) text += std::string(real) + "\r\n";
  return text;
}

struct MatchData {
  std::vector<std::u16string> titles;
  std::u16string editorText = Widen(MakeEditorText());
  int matchedTitles = 0;
  std::int64_t pairsCompared = 0;  // a title stops at its first matching line

  MatchData() {
    for (const std::string& title : MakeTitles()) titles.push_back(Widen(title));
    WesternCodePage cp;
    std::vector<std::u16string> lines = SplitHideListLines(editorText);
    for (std::u16string& line : lines) cp.UpperCase(line);
    for (const std::u16string& title : titles) {
      std::u16string upper(CutTitle(title));
      cp.UpperCase(upper);
      for (const std::u16string& line : lines) {
        ++pairsCompared;
        if (upper.find(line) != std::u16string::npos) {
          ++matchedTitles;
          break;
        }
      }
    }
  }
};

const MatchData& Data() {
  static const MatchData data;
  return data;
}

void Report(benchmark::State& state, const MatchData& data, int matched) {
  if (matched != data.matchedTitles) {
    state.SkipWithError("the titles matched differ from a plain search of each line");
    return;
  }
  state.SetItemsProcessed(state.iterations() * data.pairsCompared);
  state.counters["titles_matched"] = matched;
}

void BM_MatchPreparedList(benchmark::State& state) {
  const MatchData& data = Data();
  WesternCodePage cp;
  int matched = 0;
  for (auto _ : state) {
    matched = 0;
    const HideList list(data.editorText, cp);
    for (const std::u16string& title : data.titles) matched += list.Matches(title);
    benchmark::DoNotOptimize(matched);
  }
  Report(state, data, matched);
}

void BM_MatchListPerTitle(benchmark::State& state) {
  const MatchData& data = Data();
  WesternCodePage cp;
  int matched = 0;
  for (auto _ : state) {
    matched = 0;
    for (const std::u16string& title : data.titles)
      matched += HideList(data.editorText, cp).Matches(title);  // the list read afresh
    benchmark::DoNotOptimize(matched);
  }
  Report(state, data, matched);
}

// 10,000,000 bytes of hide-list lines with the given line end.
std::string MakeFile(const std::string& lineEnd) {
  const std::vector<std::u16string> lines = SplitHideListLines(Widen(MakeEditorText()));
  std::string file;
  file.reserve(10'000'000);
  for (std::size_t i = 0; file.size() < 10'000'000; ++i)
    file += Narrow(lines[i % lines.size()]) + lineEnd;
  file.resize(10'000'000);
  return file;
}

// The file with its line end, and whether both normalisations agree on it to the byte.
struct NormaliseInput {
  std::string file;
  bool sameBytes;
  explicit NormaliseInput(const std::string& lineEnd)
      : file(MakeFile(lineEnd)),
        sameBytes(NormaliseLineEnds(file) == NormaliseLineEndsCharByChar(file)) {}
};

const NormaliseInput& CrLfFile() {
  static const NormaliseInput input("\r\n");
  return input;
}
const NormaliseInput& LfFile() {
  static const NormaliseInput input("\n");
  return input;
}

template <std::string (*Normalise)(std::string_view)>
void RunNormalise(benchmark::State& state, const NormaliseInput& input) {
  if (!input.sameBytes) return state.SkipWithError("the two normalisations give different bytes");
  for (auto _ : state) {
    std::string editor = Normalise(input.file);
    benchmark::DoNotOptimize(editor.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.file.size()));
}

void BM_NormaliseCrLf(benchmark::State& s) { RunNormalise<NormaliseLineEnds>(s, CrLfFile()); }
void BM_NormaliseCrLfCharByChar(benchmark::State& s) {
  RunNormalise<NormaliseLineEndsCharByChar>(s, CrLfFile());
}
void BM_NormaliseLf(benchmark::State& s) { RunNormalise<NormaliseLineEnds>(s, LfFile()); }
void BM_NormaliseLfCharByChar(benchmark::State& s) {
  RunNormalise<NormaliseLineEndsCharByChar>(s, LfFile());
}

BENCHMARK(BM_MatchPreparedList)->MinTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchListPerTitle)->MinTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormaliseCrLf)->MinTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormaliseCrLfCharByChar)->MinTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormaliseLf)->MinTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormaliseLfCharByChar)->MinTime(0.2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
