#include "app/app.h"

#include <commctrl.h>

#include "app/app_windows.h"
#include "hiding/hidden_record.h"
#include "hiding/win32/record_file.h"
#include "hiding/win32/hide_list_storage.h"
#include "hotkeys/win32/keyboard_hook.h"
#include "platform/text.h"
#include "resources/resource_ids.h"
#include "settings/win32/registry_backend.h"
#include "ui/about_window.h"
#include "ui/options_window.h"
#include "ui/picture.h"
#include "platform/win32/timing.h"

namespace velmora {

App* App::instance_ = nullptr;

namespace {

// The title the platform derives from the program file's name, in force until start-up
// sets the final one.
std::string DefaultTitle() {
  std::string name = win::ProgramPath();
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The durable record of hidden windows, so that a crash never leaves them hidden.
HiddenRecordFile& RecordFile() {
  static HiddenRecordFile file;
  return file;
}

}  // namespace

void ShowErrorBox(const char* message) {
  // A long path or value quoted in the message is shortened, so that the box fits the screen.
  std::string text = ShortenQuotedParts(message ? message : "");
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  const std::string title = App::Exists() ? App::Get().Title() : DefaultTitle();
  MessageBoxW(nullptr, win::Utf8ToWide(text).c_str(), win::AnsiToWide(title).c_str(),
              MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

App::App()
    : title_(DefaultTitle()),
      engine_(desktop_, [this]() -> const HideList& { return hideList_; }, *this),
      appWindow_(std::make_unique<ApplicationWindow>()),
      controller_(std::make_unique<ControllerWindow>()),
      options_(std::make_unique<OptionsWindow>()),
      about_(std::make_unique<AboutWindow>()) {
  instance_ = this;
}

App::~App() {
  FreeScratchObjects();
  about_.reset();
  options_.reset();
  controller_.reset();
  appWindow_.reset();
  instance_ = nullptr;
}

HWND App::AppWindow() const { return appWindow_->Hwnd(); }
HWND App::OptionsHwnd() const { return options_->Hwnd(); }

int App::Run(int showCommand) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  Picture::RegisterClassOnce();

  // This process is the one that runs: windows that a previous run hid and could not show
  // again (it crashed or was killed) are shown now.
  {
    Win32ProcessIdentity processes;
    RestoreFromLeftoverRecord(RecordFile(), CurrentBootId(), desktop_, processes);
  }

  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_VELMORA));
  appWindow_->Create(title_.c_str(), icon);
  controller_->Create(appWindow_->Hwnd(), icon);  // FormCreate makes the drawing objects
  CreateScratchObjects();
  options_->Create(appWindow_->Hwnd(), icon);
  about_->Create(appWindow_->Hwnd(), icon);
  desktop_.SetAnchor(options_->Hwnd());

  if (showCommand == SW_SHOWMINNOACTIVE || showCommand == SW_SHOWMINIMIZED ||
      showCommand == SW_MINIMIZE) {
    // Started minimized: only the minimized taskbar button shows; the start-up runs when
    // the user restores it.
    appWindow_->StartWhenRestored();
    ShowWindow(appWindow_->Hwnd(), SW_SHOWMINNOACTIVE);
  } else {
    ShowController();
  }

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (options_->PreTranslate(msg) || about_->PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

void App::ShowController() {
  // Showing the main window activates it, which runs the start-up sequence. Where the
  // system refuses the activation, the posted request runs it instead (it runs only once).
  ShowWindow(controller_->Hwnd(), SW_SHOWNORMAL);
  PostMessageA(controller_->Hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
}

void App::StartUp() {
  ShowWindow(controller_->Hwnd(), SW_HIDE);
  ShowWindow(appWindow_->Hwnd(), SW_HIDE);
  settings_.HideHotKey = kDefaultHideHotKey;
  settings_.OptionsHotKey = kDefaultOptionsHotKey;
  // A value that cannot be read is shown, and takes its default; the others are read all the
  // same, and the next save repairs only the bad one.
  Win32RegistryBackend registry;
  if (std::optional<std::string> problem =
          LoadSettings(registry, settings_, *options_, win::ProgramPath()))
    ShowErrorBox(problem->c_str());
  if (settings_.FirstStart) {
    options_->ShowAndRaise();
    ShowWindow(appWindow_->Hwnd(), SW_SHOWNORMAL);
  }
  if (!options_->HideIconChecked()) options_->Tray().Add();
  title_ = kTitle;
  SetWindowTextA(appWindow_->Hwnd(), kTitle);
  options_->SetTitle(kTitle);
  // The list is loaded and prepared before the hook takes keys: a long one would otherwise
  // keep every key typed anywhere waiting while it loads.
  LoadHideList();
  InstallHook();
  options_->SetHotKeyNames(settings_.HideHotKey, settings_.OptionsHotKey);
  options_->WindowList().EnableDoubleBuffering();
}

void App::SaveSettingsOrThrow() {
  Win32RegistryBackend registry;
  SaveSettings(registry, settings_, *options_, win::ProgramPath());
}

void App::EndProgram() { controller_->Close(); }

void App::ShutDown() {
  shuttingDown_ = true;
  RemoveHook();
  options_->Tray().Remove();
  engine_.RestoreHiddenWindows();
  FreeScratchObjects();
  PostQuitMessage(0);
}

void App::InstallHook() {
  hook_ = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHookProc, GetModuleHandleA(nullptr), 0);
}

void App::RemoveHook() {
  if (hook_) UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
}

void App::ShowOptionsWindow() {
  ShowWindow(appWindow_->Hwnd(), SW_SHOWNA);
  options_->ShowAndRaise();
  ShowWindow(options_->Hwnd(), SW_SHOWNORMAL);
}

// ---- hide list file ------------------------------------------------------------------------

HideListFile App::ListFile() const { return HideListFile(settings_.InstallFolder, win::ProgramPathW()); }

void App::LoadHideList() {
  // Every failure (no file, no access, a sharing conflict) leaves the editor as it was.
  const std::optional<std::string> bytes = ListFile().Load();
  if (!bytes) return;
  const std::string text = NormaliseLineEnds(*bytes);
  if (text != options_->HideListText()) options_->SetHideListText(text);
}

void App::SaveHideList() { ListFile().Save(options_->HideListText()); }

void App::HideListChanged() { hideList_ = HideList(options_->HideListText(), ansi_); }

// ---- engine observer -------------------------------------------------------------------------

void App::HiddenStateChanged(bool hidden) {
  VELMORA_TIMED_STEP(timing, "state");
  options_->SetHideCaptions(hidden);
  options_->Tray().currentImage = hidden ? 1 : 0;
  // The picture goes to the shell after the hide or restore itself: the shell is another
  // program, and the keyboard hook must not wait for it. At shutdown the icon has just been
  // removed, and a picture change must not bring it back.
  if (!shuttingDown_) PostMessageA(options_->Hwnd(), kTrayImageMessage, 0, 0);
}

void App::AboutToHide(const std::vector<WindowHandle>& windows) {
  VELMORA_TIMED_STEP(timing, "record");
  Win32ProcessIdentity processes;
  const std::string bytes = EncodeHiddenRecord(MakeHiddenRecord(windows, CurrentBootId(), processes));
  VELMORA_TIMED_STEP(fileTiming, "record-file");
  // The hide goes on whatever happens here. A problem is told after the hook has returned,
  // never from inside it, and only once per run.
  if (!RecordFile().Write(bytes) || RecordFile().UsedFallback()) {
    if (!recordProblemTold_ && recordProblem_.empty()) {
      recordProblem_ = RecordFile().ProblemText();
      PostMessageA(options_->Hwnd(), kRecordProblemMessage, 0, 0);
    }
  }
}

void App::ShowRecordProblem() {
  if (recordProblemTold_ || recordProblem_.empty()) return;
  recordProblemTold_ = true;
  const std::string text = std::move(recordProblem_);
  recordProblem_.clear();
  ShowErrorBox(text.c_str());
}

void App::Restored() {
  VELMORA_TIMED_STEP(timing, "record-remove");
  RecordFile().Remove();
}

void App::WindowListStale() {
  if (!shuttingDown_) options_->WindowList().RequestRebuild();
}

// ---- drawing objects -------------------------------------------------------------------------

void App::CreateScratchObjects() {
  if (scratchIcon_) return;
  scratchIcon_ = std::make_unique<IconObject>();
  scratchBitmap_ = std::make_unique<BitmapObject>();
}

void App::FreeScratchObjects() {
  scratchBitmap_.reset();
  scratchIcon_.reset();
}

}  // namespace velmora
