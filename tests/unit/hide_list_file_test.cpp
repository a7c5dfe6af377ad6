#include "hiding/hide_list_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace velmora {
namespace {

constexpr IoError kAccessDenied = 5;
constexpr IoError kSharingViolation = 32;
constexpr IoError kDiskFull = 112;

// One file and its folder, in memory, with the states a user's file can be in.
class FakeFile : public ReplaceableFile {
 public:
  std::optional<std::string> target;
  std::optional<std::string> newFile;  // the file written beside the target
  bool readOnly = false;
  bool hidden = false;
  bool folderWritable = true;  // new files can be made in the folder
  bool lockedByAnother = false;
  bool diskFull = false;  // every write fails part-way

  bool TargetExists() override { return target.has_value(); }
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
  IoError CommitNewFile() override {
    IoError error = 0;
    if (target && readOnly) error = kAccessDenied;
    if (target && lockedByAnother) error = kSharingViolation;
    if (error == 0) target = newFile;  // the target's attributes stay as they were
    newFile.reset();
    return error;
  }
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFile file;
    file.target = "old\r\nlist\r\n";
    c.state(file);
    const std::optional<std::string> before = file.target;
    const bool hiddenBefore = file.hidden;

    const SaveOutcome outcome = SaveReplacing(file, "new list");
    EXPECT_EQ(outcome.kind, c.outcome);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(file.target, c.newContent ? std::optional<std::string>("new list") : before);
    EXPECT_EQ(file.newFile, std::nullopt) << "no new file is left beside the target";
    EXPECT_EQ(file.hidden, hiddenBefore);
  }
}

}  // namespace
}  // namespace velmora
