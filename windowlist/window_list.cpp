#include "windowlist/window_list.h"

#include <algorithm>
#include <unordered_map>

#include "hiding/hide_list.h"

namespace velmora {

std::optional<std::u16string> WindowProgram(Desktop& desktop, WindowHandle window,
                                            std::uint32_t processId) {
  if (processId == 0) return std::nullopt;
  std::optional<std::u16string> path = desktop.ProgramPath(processId);
  if (!path || !IsFrameHostProgram(*path)) return path;
  const std::optional<std::uint32_t> app = desktop.FrameAppProcessId(window);
  if (!app) return path;  // another window of the frame host
  return *app != 0 && *app != processId ? desktop.ProgramPath(*app) : std::nullopt;
}

namespace {

// No owner chain is longer; a longer one can only be a loop.
constexpr int kMaxOwnerChain = 64;

constexpr int kNotAsked = -2;

}  // namespace

void OwnerLinks::Reset(const std::vector<WindowRow>& rows) {
  rowOf_.clear();
  unlisted_.clear();
  for (std::size_t i = 0; i < rows.size(); ++i) rowOf_.emplace(rows[i].window, static_cast<int>(i));
  ownerRow_.assign(rows.size(), kNotAsked);
}

int OwnerLinks::OwnerRow(const std::vector<WindowRow>& rows, std::size_t index, Desktop& desktop) {
  if (index >= ownerRow_.size() || index >= rows.size()) return -1;
  if (ownerRow_[index] != kNotAsked) return ownerRow_[index];
  std::vector<WindowHandle> passed;
  int found = -1;
  WindowHandle owner = desktop.WindowOwner(rows[index].window);
  for (int depth = 0; owner != 0 && depth < kMaxOwnerChain; ++depth) {
    const auto listed = rowOf_.find(owner);
    if (listed != rowOf_.end()) {
      found = listed->second;
      break;
    }
    const auto known = unlisted_.find(owner);
    if (known != unlisted_.end()) {
      found = known->second;
      break;
    }
    passed.push_back(owner);
    owner = desktop.WindowOwner(owner);
  }
  for (WindowHandle w : passed) unlisted_[w] = found;
  ownerRow_[index] = found;
  return found;
}

bool TakenByNextHide(const std::vector<WindowRow>& rows, std::size_t index,
                     const std::function<bool(const WindowRow&)>& matches,
                     const std::function<int(std::size_t)>& ownerRow) {
  // Bounded by the row count, whatever loop the links might hold.
  for (std::size_t steps = 0; index < rows.size() && steps <= rows.size(); ++steps) {
    if (matches(rows[index])) return true;
    const int owner = ownerRow(index);
    if (owner < 0) return false;
    index = static_cast<std::size_t>(owner);
  }
  return false;
}

std::vector<WindowRow> CollectWindowRows(Desktop& desktop, WindowHandle optionsWindow,
                                         const std::function<bool(WindowHandle)>& isInHiddenSet,
                                         const WindowIconCache* known) {
  std::vector<WindowRow> rows;
  std::unordered_map<std::uint32_t, std::optional<std::u16string>> programs;
  const auto programOf = [&](std::uint32_t processId) {
    auto [it, added] = programs.try_emplace(processId);
    if (added) it->second = desktop.ProgramPath(processId);
    return it->second;
  };
  for (WindowHandle w = desktop.FirstTopLevel(); w != 0; w = desktop.NextTopLevel(w)) {
    if (w == optionsWindow) continue;
    // A window of the hidden set is listed whether it is visible or not, so its visibility is
    // asked only where it decides: after a toggle of a thousand windows, a thousand requests
    // fewer.
    const bool ours = isInHiddenSet(w);
    if (!ours && !desktop.IsWindowVisible(w)) continue;
    std::u16string title = desktop.WindowTitle(w);
    if (title.empty()) continue;
    // The user cannot see a visible window its app or the shell cloaks on this desktop: no row.
    if (desktop.WindowCloaking(w, nullptr) == Cloaking::kHidden &&
        (!ours || desktop.IsWindowVisible(w)))
      continue;
    WindowRow row;
    row.window = w;
    row.title = std::move(title);
    if (const WindowIconCache::KnownWindow* before = known ? known->Known(w) : nullptr) {
      row.processId = before->processId;
      row.program = before->program;
      rows.push_back(std::move(row));
      continue;
    }
    row.processId = desktop.WindowProcessId(w);
    if (row.processId != 0) {
      row.program = programOf(row.processId);
      // A Store app's frame stands for its app; the frame host is never named.
      if (row.program && IsFrameHostProgram(*row.program)) {
        if (const std::optional<std::uint32_t> app = desktop.FrameAppProcessId(w))
          row.program = *app != 0 && *app != row.processId ? programOf(*app) : std::nullopt;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// The icon that a row shows, whether it was made for the row (and so must be destroyed once
// the image list holds its copy) or belongs to the window, and the small icon the window
// handed out when it was asked (0 when none or not asked).
struct ChosenIcon {
  IconHandle icon = 0;
  bool madeForRow = false;
  IconHandle windowIcon = 0;
  bool fromClass = false;
};

// The shell's icon for the window's program file, made for the row; 0 for none. The file is
// looked up only when the shell must be asked.
IconHandle ProgramFileIcon(WindowIconSource& icons, WindowHandle window) {
  std::string path = icons.InstanceModuleFileName(window);
  if (std::optional<std::string> main = icons.ProcessMainModuleFileName(window)) path = *main;
  // An empty path names no file; the shell is not asked about it.
  return path.empty() ? 0 : icons.ShellSmallIcon(path);
}

// answered is the window's small icon when the window has just given it; it is asked
// otherwise.
ChosenIcon ChooseWindowIcon(WindowIconSource& icons, WindowHandle window,
                            const IconHandle* answered) {
  // The program's own taskbar window shows the program's icon whatever the look-ups would
  // find, so none is made for it.
  if (icons.IsApplicationWindow(window)) return {icons.CopyOfProgramImage(kProgramIconImage), true};

  if (IconHandle own = answered ? *answered : icons.WindowSmallIcon(window)) {
    // A small icon made for a lower DPI would blur, stretched up to the image size: the
    // window's large icon, scaled down, is sharp. The image is still kept by the small icon,
    // which is what the window answers when it is asked again.
    if (icons.SmallerThanImages(own)) {
      const IconHandle large = icons.WindowLargeIcon(window);
      if (large != 0 && !icons.SmallerThanImages(large)) return {large, false, own};
    }
    return {own, false, own};
  }

  // A window that hands out no icon shows its class's, as the taskbar does, before its
  // program file's.
  if (IconHandle own = icons.ClassSmallIcon(window)) {
    if (icons.SmallerThanImages(own)) {
      const IconHandle large = icons.WindowLargeIcon(window);
      if (large != 0 && !icons.SmallerThanImages(large)) return {large, false, 0, true};
    }
    return {own, false, 0, true};
  }

  if (IconHandle shell = ProgramFileIcon(icons, window)) return {shell, true};
  return {icons.CopyOfProgramImage(kFallbackIconImage), true};
}

}  // namespace

WindowImage PutWindowIcon(WindowIconSource& icons, WindowHandle window, int image,
                          const IconHandle* answered) {
  const ChosenIcon chosen = ChooseWindowIcon(icons, window, answered);
  int put = chosen.icon != 0 ? icons.PutIcon(image, chosen.icon) : -1;
  if (chosen.madeForRow && chosen.icon != 0) icons.ReleaseIcon(chosen.icon);
  // A class icon that cannot be copied (another process's, where the system keeps icons per
  // process) leaves the program file's icon.
  if (put < 0 && chosen.fromClass) {
    if (IconHandle shell = ProgramFileIcon(icons, window)) {
      put = icons.PutIcon(image, shell);
      icons.ReleaseIcon(shell);
    }
  }
  // A window may hand out a handle that is gone by the time it is copied. The row still
  // gets the picture of a window without an icon rather than none, or a stale one.
  if (put < 0) {
    if (IconHandle fallback = icons.CopyOfProgramImage(kFallbackIconImage)) {
      put = icons.PutIcon(image, fallback);
      icons.ReleaseIcon(fallback);
    }
  }
  return {put, chosen.windowIcon};
}

int WindowIconCache::TakeFreeImage() {
  if (freeImages_.empty()) return -1;
  const int image = *freeImages_.begin();
  freeImages_.erase(freeImages_.begin());
  return image;
}

void WindowIconCache::FreeImage(int image) {
  if (image >= 0) freeImages_.insert(image);
}

void WindowIconCache::Update(std::vector<WindowRow>& rows, WindowIconSource& icons) {
  busy_ = true;
  ++updates_;
  // Gone windows give back their images first, so that a window new in the same rebuild
  // takes one of them.
  std::unordered_map<WindowHandle, bool> listed;
  for (const WindowRow& row : rows) listed.emplace(row.window, true);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (listed.count(it->first)) {
      ++it;
    } else {
      FreeImage(it->second.row.image);
      it = entries_.erase(it);
    }
  }

  for (WindowRow& row : rows) {
    auto [it, added] = entries_.try_emplace(row.window);
    Entry& entry = it->second;
    if (!added && entry.row.processId == row.processId && entry.row.image >= 0) {
      entry.row.program = row.program;
      row.image = entry.row.image;
      continue;
    }
    // New, or the handle now names a window of another process: its icon is looked up.
    const int wanted = entry.row.image >= 0 ? entry.row.image : TakeFreeImage();
    const WindowImage made = PutWindowIcon(icons, row.window, wanted);
    if (made.image != wanted) FreeImage(wanted);
    // The program's own window shows the program's icon, whatever it answers.
    entry = Entry{{row.processId, row.program, made.image}, made.windowIcon,
                  !icons.IsApplicationWindow(row.window), false, updates_};
    imageCount_ = std::max(imageCount_, made.image + 1);
    row.image = made.image;
  }

  // Freed images at the end are dropped, so that the image list shrinks with the desktop.
  int count = imageCount_;
  while (count > 0 && freeImages_.count(count - 1)) freeImages_.erase(--count);
  if (count != imageCount_) {
    imageCount_ = count;
    icons.SetImageCount(count);
  }
  busy_ = false;
  TakeLateAnswers(icons);
}

bool WindowIconCache::Confirm(WindowHandle window, Desktop& desktop, WindowIconSource& icons) {
  const auto it = entries_.find(window);
  if (it == entries_.end()) return false;
  Entry& entry = it->second;
  if (entry.confirmed == updates_) return false;
  entry.confirmed = updates_;
  const std::uint32_t owner = desktop.WindowProcessId(window);
  if (owner != entry.row.processId) {
    busy_ = true;
    const WindowImage made = PutWindowIcon(icons, window, entry.row.image);
    const int image = made.image >= 0 ? made.image : entry.row.image;
    std::optional<std::u16string> program = WindowProgram(desktop, window, owner);
    entry = Entry{{owner, std::move(program), image}, made.windowIcon,
                  !icons.IsApplicationWindow(window), false, updates_};
    imageCount_ = std::max(imageCount_, image + 1);
    busy_ = false;
    TakeLateAnswers(icons);
    return true;
  }
  if (!entry.asksWindow || entry.awaiting) return false;
  entry.awaiting = true;  // before the request: a window of this thread answers inside it
  icons.RequestWindowSmallIcon(window);
  return false;
}

const WindowIconCache::KnownWindow* WindowIconCache::Known(WindowHandle window) const {
  const auto it = entries_.find(window);
  return it == entries_.end() ? nullptr : &it->second.row;
}

bool WindowIconCache::IconAnswered(WindowHandle window, IconHandle icon, WindowIconSource& icons) {
  if (busy_) {
    lateAnswers_.emplace_back(window, icon);
    return false;
  }
  busy_ = true;
  const bool remade = TakeAnswer(window, icon, icons);
  busy_ = false;
  return TakeLateAnswers(icons) || remade;
}

bool WindowIconCache::TakeAnswer(WindowHandle window, IconHandle icon, WindowIconSource& icons) {
  const auto it = entries_.find(window);
  if (it == entries_.end()) return false;
  Entry& entry = it->second;
  entry.awaiting = false;
  if (!entry.asksWindow || icon == entry.windowIcon) return false;
  // Made from the answer itself: asked again, a window that answers late would never match.
  const WindowImage made = PutWindowIcon(icons, window, entry.row.image, &icon);
  entry.windowIcon = made.windowIcon;
  return true;
}

bool WindowIconCache::TakeLateAnswers(WindowIconSource& icons) {
  bool remade = false;
  busy_ = true;
  for (std::size_t i = 0; i < lateAnswers_.size(); ++i)  // the list may grow meanwhile
    remade = TakeAnswer(lateAnswers_[i].first, lateAnswers_[i].second, icons) || remade;
  lateAnswers_.clear();
  busy_ = false;
  return remade;
}

std::size_t WindowIconCache::AwaitedAnswers() const {
  std::size_t n = 0;
  for (const auto& entry : entries_) n += entry.second.awaiting;
  return n;
}

std::vector<ListEdit> ListDifference(const std::vector<WindowRow>& before,
                                     const std::vector<WindowRow>& after) {
  // A window is listed once, so the rows that can stay are the longest run of rows of before
  // whose places in after increase: a longest increasing subsequence, found by patience.
  std::unordered_map<WindowHandle, std::size_t> placeAfter;
  for (std::size_t j = 0; j < after.size(); ++j) placeAfter.emplace(after[j].window, j);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> place(before.size(), kNone);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto it = placeAfter.find(before[i].window);
    if (it != placeAfter.end() && after[it->second].title == before[i].title) place[i] = it->second;
  }
  std::vector<std::size_t> tails;                        // rows of before, by run length
  std::vector<std::size_t> previous(before.size(), kNone);  // the row before it in its run
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (place[i] == kNone) continue;
    const auto at = std::lower_bound(tails.begin(), tails.end(), place[i],
                                     [&](std::size_t row, std::size_t p) { return place[row] < p; });
    if (at != tails.begin()) previous[i] = *(at - 1);
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<bool> stays(before.size(), false), kept(after.size(), false);
  for (std::size_t i = tails.empty() ? kNone : tails.back(); i != kNone; i = previous[i]) {
    stays[i] = true;
    kept[place[i]] = true;
  }

  std::vector<ListEdit> edits;
  for (std::size_t i = before.size(); i-- > 0;)
    if (!stays[i]) edits.push_back({false, i});
  for (std::size_t j = 0; j < after.size(); ++j)
    if (!kept[j]) edits.push_back({true, j});
  return edits;
}

std::optional<std::u16string> HideListAfterDoubleClick(std::u16string_view editorText,
                                                       const std::vector<WindowRow>& rows,
                                                       int pressedIndex, bool byProgram) {
  if (pressedIndex < 0 || static_cast<std::size_t>(pressedIndex) >= rows.size())
    return std::nullopt;
  const WindowRow& row = rows[static_cast<std::size_t>(pressedIndex)];
  if (!byProgram) return AppendHideListLine(editorText, row.title);
  if (!row.program) return std::nullopt;
  return AppendHideListLine(editorText, ProgramLine(*row.program));
}

}  // namespace velmora
