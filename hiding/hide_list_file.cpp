#include "hiding/hide_list_file.h"

namespace velmora {

SaveOutcome SaveReplacing(ReplaceableFile& file, std::string_view bytes) {
  IoError createError = 0, writeError = 0;
  file.WriteNewFile(bytes, createError, writeError);
  if (writeError != 0) return {SaveOutcome::kWriteError, writeError};
  if (createError == 0) {
    const IoError commitError = file.CommitNewFile();
    if (commitError != 0) return {SaveOutcome::kCannotCreate, commitError};
    return {};
  }
  // No new file could be made beside the old one. Without an old file there is nothing to
  // write in place, and the reason is the folder's.
  if (!file.TargetExists()) return {SaveOutcome::kCannotCreate, createError};
  IoError openError = 0;
  file.OverwriteTarget(bytes, openError, writeError);
  if (openError != 0) return {SaveOutcome::kCannotCreate, openError};
  if (writeError != 0) return {SaveOutcome::kWriteError, writeError};
  return {};
}

}  // namespace velmora
