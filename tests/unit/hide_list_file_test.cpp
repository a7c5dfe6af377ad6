/*
 * Tests how a hide list goes to and from disk. The save test runs SaveReplacing against an
 * in-memory file whose flags make chosen steps fail, then checks what is left in it. The other
 * tests are tables of exact bytes and text, with testing::FakeText in place of the system's ANSI
 * conversion. They hold decoding, cutting and encoding to each other: parts must give the whole
 * file's lines, and encoded bytes must decode to the text they came from.
 */
#include "hiding/hide_list_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "fake_desktop.h"
#include "hiding/hide_list.h"
#include "platform/text.h"

namespace velmora {
namespace {

constexpr IoError kAccessDenied = 5;
constexpr IoError kSharingViolation = 32;
constexpr IoError kDiskFull = 112;

// One file and its folder, in memory, with the states a user's file can be in.
class FakeFile : public ReplaceableFile {
 public:
  // No value means there is no file, which differs from an empty string, a file of no bytes.
  std::optional<std::string> target;
  std::optional<std::string> newFile;  // the file written beside the target
  bool readOnly = false;
  bool hidden = false;
  bool folderWritable = true;  // new files can be made in the folder
  bool lockedByAnother = false;
  bool diskFull = false;  // every write fails part-way
  // The target's other name (a hard link): it holds what the target holds as long as the file
  // is written in place; a replace gives the target a new file and leaves this one the old.
  std::optional<std::string> otherName;

  bool TargetExists() override { return target.has_value(); }
  bool TargetHasOtherNames() override { return target && otherName; }
  // An error is set only on failure, so the caller has to pass both in as 0. They are kept apart
  // because a new file that cannot be created still leaves writing in place to try.
  void WriteNewFile(std::string_view bytes, IoError& createError, IoError& writeError) override {
    if (!folderWritable) {
      createError = kAccessDenied;
      return;
    }
    if (diskFull) {
      writeError = kDiskFull;  // the partial new file is deleted again
      return;
    }
    newFile = std::string(bytes);
  }
  // Replaces the target or leaves it as it was, and drops the new file either way. The flags count
  // only when there is a target to replace. If both are set, the sharing violation wins because it
  // is assigned last.
  IoError CommitNewFile() override {
    IoError error = 0;
    if (target && readOnly) error = kAccessDenied;
    if (target && lockedByAnother) error = kSharingViolation;
    if (error == 0) target = newFile;  // the target's attributes stay as they were
    newFile.reset();
    return error;
  }
  // Does not ask whether the target exists and would create one. SaveReplacing therefore has to
  // check before falling back to it, or the row with no file in an unwritable folder would end as
  // kSaved.
  void OverwriteTarget(std::string_view bytes, IoError& openError, IoError& writeError) override {
    if (readOnly) {
      openError = kAccessDenied;
      return;
    }
    if (lockedByAnother) {
      openError = kSharingViolation;
      return;
    }
    if (diskFull) {
      writeError = kDiskFull;  // the old content is written back
      return;
    }
    target = std::string(bytes);
    // Both names lead to one file. CommitNewFile has no such line, which is how the test notices a
    // linked file that was replaced.
    if (otherName) otherName = target;
  }
};

TEST(SaveReplacing, TheOldFileIsWholeOrTheNewOneComplete) {
  struct Case {
    const char* name;
    std::function<void(FakeFile&)> state;
    SaveOutcome::Kind outcome;
    IoError error;
    bool newContent;  // else the old content stays
  };
  // With folderWritable false alone, WriteNewFile gives createError 5, the save falls back to
  // OverwriteTarget and ends as kSaved with 0. Add diskFull and the same path ends in writeError
  // 112, so that row expects kWriteError and the old content.
  const Case cases[] = {
      {"an ordinary file", [](FakeFile&) {}, SaveOutcome::kSaved, 0, true},
      {"no file yet", [](FakeFile& f) { f.target.reset(); }, SaveOutcome::kSaved, 0, true},
      {"a hidden file keeps its attribute", [](FakeFile& f) { f.hidden = true; },
       SaveOutcome::kSaved, 0, true},
      {"a read-only file is not written", [](FakeFile& f) { f.readOnly = true; },
       SaveOutcome::kCannotCreate, kAccessDenied, false},
      {"a file another program holds open", [](FakeFile& f) { f.lockedByAnother = true; },
       SaveOutcome::kCannotCreate, kSharingViolation, false},
      {"only the file is writable, not its folder", [](FakeFile& f) { f.folderWritable = false; },
       SaveOutcome::kSaved, 0, true},
      {"a folder where nothing can be made, and no file",
       [](FakeFile& f) { f.folderWritable = false, f.target.reset(); },
       SaveOutcome::kCannotCreate, kAccessDenied, false},
      {"only the file is writable, but it is read-only",
       [](FakeFile& f) { f.folderWritable = false, f.readOnly = true; },
       SaveOutcome::kCannotCreate, kAccessDenied, false},
      {"a failed write", [](FakeFile& f) { f.diskFull = true; }, SaveOutcome::kWriteError,
       kDiskFull, false},
      {"a failed write in place", [](FakeFile& f) { f.diskFull = true, f.folderWritable = false; },
       SaveOutcome::kWriteError, kDiskFull, false},
      {"a file with another name is written in place", [](FakeFile& f) { f.otherName = f.target; },
       SaveOutcome::kSaved, 0, true},
      {"a read-only file with another name",
       [](FakeFile& f) { f.otherName = f.target, f.readOnly = true; }, SaveOutcome::kCannotCreate,
       kAccessDenied, false},
      {"a failed write to a file with another name",
       [](FakeFile& f) { f.otherName = f.target, f.diskFull = true; }, SaveOutcome::kWriteError,
       kDiskFull, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFile file;
    file.target = "old\r\nlist\r\n";
    // Has to follow the line that fills target: rows that copy it into otherName would otherwise
    // copy nothing, and the file would have no second name.
    c.state(file);
    // Taken after the state is applied, so in a row without a file a refused save must leave the
    // file absent.
    const std::optional<std::string> before = file.target;
    const bool hiddenBefore = file.hidden;

    const SaveOutcome outcome = SaveReplacing(file, "new list");
    EXPECT_EQ(outcome.kind, c.outcome);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(file.target, c.newContent ? std::optional<std::string>("new list") : before);
    EXPECT_EQ(file.newFile, std::nullopt) << "no new file is left beside the target";
    EXPECT_EQ(file.hidden, hiddenBefore);
    if (file.otherName) {
      EXPECT_EQ(file.otherName, file.target) << "every name holds one file";
    }
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Bytes in, text out: how each form of file reads.
TEST(DecodeHideListFile, ReadsEachFormByItsByteOrderMark) {
  // Bytes with a NUL inside need an explicit length, or the string would end there. In the 12-byte
  // UTF-16 LE row, 3D D8 00 DE is the surrogate pair D83D DE00, which is U+1F600. In the 5-byte
  // row the last byte is half a unit and is dropped, leaving m.
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
    TextEncoding encoding;
  } cases[] = {
      {"ANSI with every line end", "a\r\nb\rc\nd\xE9", u"a\r\nb\r\nc\r\nd\u00E9", TextEncoding::kAnsi},
      {"ANSI double-byte character", "x\x81\x41y", u"x\u3041y", TextEncoding::kAnsi},
      {"ANSI already CR LF", "a\r\n\x81\x41\r\n", u"a\r\n\u3041\r\n", TextEncoding::kAnsi},
      {"ANSI up to a NUL", std::string("ab\0cd", 5), u"ab", TextEncoding::kAnsi},
      {"empty file", "", u"", TextEncoding::kAnsi},
      {"UTF-8 with its mark", "\xEF\xBB\xBFmail\n\xE6\x97\xA5\xE6\x9C\xAC",
       u"mail\r\n\u65E5\u672C", TextEncoding::kUtf8},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", u"", TextEncoding::kUtf8},
      {"UTF-16 LE", std::string("\xFF\xFEm\0a\0\n\0\x3D\xD8\x00\xDE", 12), u"ma\r\n\U0001F600",
       TextEncoding::kUtf16Le},
      {"UTF-16 BE", std::string("\xFE\xFF\0m\0\r\0\n\x65\xE5", 10), u"m\r\n\u65E5",
       TextEncoding::kUtf16Be},
      {"UTF-16 mark alone", "\xFF\xFE", u"", TextEncoding::kUtf16Le},
      {"UTF-16 LE already CR LF", std::string("\xFF\xFEm\0\r\0\n\0", 8), u"m\r\n",
       TextEncoding::kUtf16Le},
      {"UTF-16 with an odd last byte", std::string("\xFF\xFEm\0a", 5), u"m", TextEncoding::kUtf16Le},
      {"UTF-16 up to a NUL", std::string("\xFF\xFEm\0\0\0x\0", 8), u"m", TextEncoding::kUtf16Le},
      {"a UTF-8 mark's first bytes only are ANSI", "\xEF\xBBx", u"\u00EF\u00BBx", TextEncoding::kAnsi},
  };
  testing::FakeText text;
  for (const auto& c : cases) {
    const DecodedHideList decoded = DecodeHideListFile(c.bytes, text);
    EXPECT_EQ(decoded.text, c.text) << c.name;
    EXPECT_EQ(decoded.encoding, c.encoding) << c.name;
  }
}

// A file cut into parts for several threads: the parts' lines, each part decoded on its own,
// are the whole file's lines, in every form and with every kind of line end.
TEST(CutHideListFile, PartsHoldTheFilesLinesWhereverTheCutsFall) {
  // Splits units by shifting, so the machine's byte order plays no part: U+65E5 becomes 65 E5 in
  // big-endian form and E5 65 in little-endian.
  const auto utf16 = [](std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : text) {
      const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
      bytes += bigEndian ? high : low;
      bytes += bigEndian ? low : high;
    }
    return bytes;
  };
  const std::u16string mixed = u"mail\r\n\u65E5\u672C\nnews\r\rlast line\n\nx";
  // U+0A0A, U+0D0A and U+0A00 contain the byte 0A without being line feeds, so a search for single
  // bytes would cut in the wrong place. In the ANSI row with a NUL the text ends after c; a part
  // starting behind it would decode to lines the whole file does not have. The row with lone CRs
  // offers no place to cut and must stay one part.
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"ANSI, mixed line ends", "mail\r\n\x81\x41\nnews\r\r\xE9t\xE9\n\nx"},
      {"ANSI up to a NUL", std::string("a\nb\nc\0d\ne\n", 11)},
      {"UTF-8", "\xEF\xBB\xBF" + Utf16ToUtf8(mixed)},
      {"UTF-16 LE", utf16(mixed, false)},
      {"UTF-16 BE", utf16(mixed, true)},
      {"UTF-16 LE, a line feed's byte in other units", utf16(u"\u0A0A\n\u0D0A\u0A00\n.", false)},
      {"UTF-16 up to a NUL, odd last byte", utf16(u"a\nb\0c\nd", false) + "x"},
      {"no line feed", "a\rb\rc"},
      {"empty", ""},
  };
  testing::FakeText text;
  for (const auto& f : files) {
    const DecodedHideList whole = DecodeHideListFile(f.bytes, text);
    for (std::size_t count = 1; count <= 6; ++count) {
      const HideListFileParts cut = CutHideListFile(f.bytes, count);
      EXPECT_EQ(cut.encoding, whole.encoding) << f.name;
      ASSERT_GE(cut.Count(), 1u) << f.name;
      EXPECT_LE(cut.Count(), count) << f.name;
      std::vector<std::u16string> lines;
      for (std::size_t k = 0; k < cut.Count(); ++k) {
        // The two-byte forms need their length given, since the big-endian literal would otherwise
        // stop at its leading NUL and be empty, a suffix of any part.
        const std::string_view lineFeed = cut.encoding == TextEncoding::kUtf16Le   ? std::string_view("\n\0", 2)
                                          : cut.encoding == TextEncoding::kUtf16Be ? std::string_view("\0\n", 2)
                                                                                   : "\n";
        // Cuts fall behind a line feed because a cut between CR and LF would turn one line end
        // into two. The last part is exempt, as a file may end without a break.
        if (k + 1 < cut.Count()) {
          EXPECT_TRUE(cut.Part(k).ends_with(lineFeed)) << f.name << ", part " << k;
        }
        // The mark stands only at the start of the file, so later parts cannot show their encoding
        // and it is passed in.
        for (std::u16string& line :
             SplitHideListLines(DecodeHideListPart(cut.Part(k), cut.encoding, text)))
          lines.push_back(std::move(line));
      }
      EXPECT_EQ(lines, SplitHideListLines(whole.text)) << f.name << ", " << count << " parts";
    }
  }
  // A long file is cut into as many parts as asked.
  std::string many;
  for (int k = 0; k < 1000; ++k) many += "line " + std::to_string(k) + "\r\n";
  EXPECT_EQ(CutHideListFile(many, 4).Count(), 4u);
}

// Text in, bytes out: ANSI whenever it fits, byte for byte as older versions wrote it; UTF-8
// with its mark otherwise; UTF-16 stays UTF-16. Every text reads back as it was.
TEST(EncodeHideListFile, KeepsEveryCharacterAndOlderFilesTheirBytes) {
  // Text read as UTF-16 stays so; other text becomes ANSI if that reads back unchanged, even when
  // it was read as UTF-8. The bytes FF FE before mail would be taken for a UTF-16 mark, so that
  // row expects UTF-8. A leading U+FEFF is content, hence EF BB BF twice: the mark, then the
  // character.
  const struct {
    const char* name;
    std::u16string text;
    TextEncoding readAs;
    std::string bytes;
    TextEncoding written;
  } cases[] = {
      {"ANSI text", u"mail\r\nd\u00E9j\u00E0", TextEncoding::kAnsi, "mail\r\nd\xE9j\xE0",
       TextEncoding::kAnsi},
      {"empty", u"", TextEncoding::kAnsi, "", TextEncoding::kAnsi},
      {"double-byte text", u"x\u3041", TextEncoding::kAnsi, "x\x81\x41", TextEncoding::kAnsi},
      {"text outside the code page", u"\u65E5\u672C\r\n", TextEncoding::kAnsi,
       "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\r\n", TextEncoding::kUtf8},
      {"emoji", u"\U0001F600", TextEncoding::kAnsi, "\xEF\xBB\xBF\xF0\x9F\x98\x80",
       TextEncoding::kUtf8},
      {"read as UTF-8, fits ANSI now", u"mail", TextEncoding::kUtf8, "mail", TextEncoding::kAnsi},
      {"read as UTF-16 LE", u"m\r\n", TextEncoding::kUtf16Le, std::string("\xFF\xFEm\0\r\0\n\0", 8),
       TextEncoding::kUtf16Le},
      {"read as UTF-16 BE", u"\u65E5", TextEncoding::kUtf16Be, "\xFE\xFF\x65\xE5",
       TextEncoding::kUtf16Be},
      // ANSI bytes that begin like a byte-order mark would read back as another form.
      {"ANSI text starting like a UTF-16 LE mark", u"\u00FF\u00FEmail", TextEncoding::kAnsi,
       "\xEF\xBB\xBF\xC3\xBF\xC3\xBEmail", TextEncoding::kUtf8},
      {"ANSI text starting like a UTF-16 BE mark", u"\u00FE\u00FF", TextEncoding::kAnsi,
       "\xEF\xBB\xBF\xC3\xBE\xC3\xBF", TextEncoding::kUtf8},
      {"ANSI text starting like a UTF-8 mark", u"\u00EF\u00BB\u00BFx\r\n", TextEncoding::kUtf8,
       "\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBFx\r\n", TextEncoding::kUtf8},
      {"a mark's bytes later in the text stay ANSI", u"x\u00FF\u00FE", TextEncoding::kAnsi,
       "x\xFF\xFE", TextEncoding::kAnsi},
      {"a leading U+FEFF of its own", u"\uFEFFmail", TextEncoding::kAnsi,
       "\xEF\xBB\xBF\xEF\xBB\xBFmail", TextEncoding::kUtf8},
      // A window title may hold a lone surrogate; UTF-8 would make it U+FFFD.
      {"a lone high surrogate", u"a\xD800" u"b", TextEncoding::kAnsi,
       std::string("\xFF\xFE" "a\0\0\xD8" "b\0", 8), TextEncoding::kUtf16Le},
      {"a lone low surrogate beside a pair", u"\U0001F600\xDC00", TextEncoding::kUtf8,
       std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xDC", 8), TextEncoding::kUtf16Le},
  };
  testing::FakeText text;
  for (const auto& c : cases) {
    TextEncoding written{};
    const std::string bytes = EncodeHideListFile(c.text, c.readAs, text, &written);
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(written, c.written) << c.name;
    // Exact comparison works because the table's line ends are CR LF already; decoding would
    // change a lone CR or line feed.
    EXPECT_EQ(DecodeHideListFile(bytes, text).text, c.text) << c.name << ": read back";
  }
}

}  // namespace
}  // namespace velmora
