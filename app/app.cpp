#include "app/app.h"

#include <commctrl.h>

#include "app/app_windows.h"
#include "hiding/hidden_record.h"
#include "hiding/win32/record_file.h"
#include "hotkeys/win32/keyboard_hook.h"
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
  std::string text = message ? message : "";
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  const std::string title = App::Exists() ? App::Get().Title() : DefaultTitle();
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

App::App()
    : title_(DefaultTitle()),
      engine_(desktop_, ansi_, [this] { return options_->HideListText(); }, *this),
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
  // A failed read is shown, and the start-up goes on with defaults for whatever was not
  // read yet, so that the program still gets its title, tray icon and hook; the next save
  // repairs the stored values.
  RunHandler([this] {
    Win32RegistryBackend registry;
    LoadSettings(registry, settings_, *options_, win::ProgramPath());
  });
  if (settings_.FirstStart) {
    options_->ShowAndRaise();
    ShowWindow(appWindow_->Hwnd(), SW_SHOWNORMAL);
  }
  if (!options_->HideIconChecked()) options_->Tray().Add();
  title_ = kTitle;
  SetWindowTextA(appWindow_->Hwnd(), kTitle);
  options_->SetTitle(kTitle);
  InstallHook();
  options_->SetHotKeyNames(settings_.HideHotKey, settings_.OptionsHotKey);
  LoadHideList();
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

void App::LoadHideList() {
  // Every failure (no file, no access, a sharing conflict) leaves the editor as it was.
  win::UniqueHandle file = win::MakeHandle(CreateFileA(HideListPath().c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return;
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
       read != bytes.size()))
    return;
  file.reset();
  const std::string text = NormaliseLineEnds(bytes);
  if (text != options_->HideListText()) options_->SetHideListText(text);
}

// Writes the new text to a temporary file beside the hide-list file and only then replaces
// the old one, so a failed save (disk full, file locked, folder gone) never destroys it.
void App::SaveHideList() {
  const std::string path = HideListPath();
  const std::string temporary = path + ".new";
  const std::string text = options_->HideListText();
  auto cannotCreate = [&](DWORD error) {
    DeleteFileA(temporary.c_str());
    throw std::runtime_error("Cannot create file \"" + path + "\". " +
                             win::SystemErrorText(error));
  };
  win::UniqueHandle file = win::MakeHandle(CreateFileA(temporary.c_str(),
                                                       GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                       nullptr));
  if (!file) cannotCreate(GetLastError());
  DWORD written = 0;
  const bool ok = text.empty() || (WriteFile(file.get(), text.data(),
                                             static_cast<DWORD>(text.size()), &written, nullptr) &&
                                   written == text.size());
  const bool flushed = ok && FlushFileBuffers(file.get());
  file.reset();
  if (!ok || !flushed) {
    DeleteFileA(temporary.c_str());
    throw std::runtime_error("Stream write error");
  }
  if (!MoveFileExA(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    cannotCreate(GetLastError());
}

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

void App::AboutToHide(const std::vector<WindowHandle>& windows,
                      const std::vector<std::string>& titles) {
  VELMORA_TIMED_STEP(timing, "record");
  Win32ProcessIdentity processes;
  const std::string bytes =
      EncodeHiddenRecord(MakeHiddenRecord(windows, titles, CurrentBootId(), processes));
  VELMORA_TIMED_STEP(fileTiming, "record-file");
  RecordFile().Write(bytes);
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
