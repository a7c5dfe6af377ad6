#include "app/app.h"

#include <commctrl.h>
#include <wtsapi32.h>

#include <utility>

#include "cli/win32/hand_over.h"
#include "hiding/hidden_record.h"
#include "hiding/hide_report.h"
#include "hiding/win32/hide_list_storage.h"
#include "platform/win32/log.h"
#include "platform/win32/timing.h"
#include "platform/win32/win.h"
#include "resources/resource_ids.h"
#include "settings/win32/registry_backend.h"
#include "ui/error_box.h"
#include "ui/picture.h"
#include "windowlist/win32/window_icons.h"

namespace velmora {

namespace {
constexpr UINT kHookRetryMs = 3000;
// A hide list of up to this many UTF-16 units goes into the editor at start-up, as it always
// did; a longer one when the options window is first shown.
constexpr std::size_t kHideListForEditorAtOnce = 1 << 18;
}  // namespace

App::App(KeyboardHook::Installer installer, AudioWorker::SessionsFactory audioSessions)
    : engine_(
          desktop_, [this]() -> const HideList& { return hideList_; }, *this),
      lifecycle_{[this] { StartUp(); },    [this] { SaveSettings(); },  [this] { ShutDown(); },
                 [this] { EndProgram(); }, [this] { options_.Show(); }, [this] { InstallHook(); }},
      appWindow_(lifecycle_),
      controller_(lifecycle_),
      tray_({[this] { ToggleHide(); }, [this] { options_.Show(); }, [this] { EndProgram(); },
             [this] {
               settings_.muteHidden = !settings_.muteHidden;
               tray_.SetMuteHiddenChecked(settings_.muteHidden);
             }}),
      options_(*this, settings_, engine_, desktop_, hideList_, tray_,
               // The rows' icons: the program's own pictures are the tray's, and the
               // application window is the program's own in the list.
               [this](HIMAGELIST rowIcons, HWND answers) -> std::unique_ptr<WindowIconSource> {
                 return std::make_unique<Win32WindowIcons>(tray_.Images(), rowIcons,
                                                           appWindow_.Hwnd(), answers);
               }),
      // The hot keys' work runs here, on the user-interface thread, posted by the hook's
      // thread; none runs once the shutdown has begun.
      hook_({[this] {
               if (shuttingDown_) return;
               VELMORA_TIMED_STEP(timing, engine_.IsHidden() ? "toggle-restore" : "toggle-hide");
               engine_.ToggleHide();
             },
             [this] {
               if (!shuttingDown_) options_.Show();
             },
             [this](const std::string& message) { options_.ShowErrorLater(message); }},
            std::move(installer)),
      audioSessions_(std::move(audioSessions)) {}

App::~App() { options_.WindowList().FreeScratchObjects(); }

int App::Run(int showCommand, Command startCommand) {
  startCommand_ = startCommand;
  // Either failure costs a control of the options window (the status bar, the banner), whose
  // creation is then logged too; the program goes on without it.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  if (!InitCommonControlsEx(&icc)) win::LogFailure("initialising the common controls");
  Picture::RegisterClassOnce();  // logs its own failure

  // This process is the one that runs: windows that a previous run hid and could not show
  // again (it crashed or was killed) are shown now, and the sessions it muted are unmuted
  // once the windows exist that hear back from the audio work.
  std::optional<HiddenRecord> leftover;
  {
    if (std::optional<std::string> bytes = records_.Read()) leftover = DecodeHiddenRecord(*bytes);
    Win32ProcessIdentity processes;
    RestoreFromLeftoverRecord(records_, CurrentBootId(), desktop_, processes);
  }

  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_VELMORA));
  if (!appWindow_.Create(ErrorBoxTitle().c_str(), icon) ||
      !controller_.Create(appWindow_.Hwnd(), icon)) {
    ShowErrorBox("Velmora cannot create its windows. " + win::SystemErrorText(GetLastError()));
    return 1;
  }
  // The window list's drawing objects are made right after the main window and freed at the
  // very end of the shutdown, after the last restore has drawn the list.
  options_.WindowList().CreateScratchObjects();
  if (!options_.Create(appWindow_.Hwnd(), icon) || !about_.Create(appWindow_.Hwnd(), icon)) {
    ShowErrorBox("Velmora cannot create its windows. " + win::SystemErrorText(GetLastError()));
    return 1;
  }
  if (leftover && !leftover->sessions.empty())
    Audio().UnmuteRecorded(std::move(*leftover), CurrentBootId());

  // Whatever the show command, the start-up runs at once, from the message loop, and shows
  // nothing a later start does not show: no window is activated, so the keys the user types
  // meanwhile go where they went.
  startMinimized_ = showCommand == SW_SHOWMINNOACTIVE || showCommand == SW_SHOWMINIMIZED ||
                    showCommand == SW_MINIMIZE || showCommand == SW_FORCEMINIMIZE;
  controller_.StartUpLater();

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (options_.PreTranslate(msg) || about_.PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

void App::StartUp() {
  ShowWindow(controller_.Hwnd(), SW_HIDE);
  ShowWindow(appWindow_.Hwnd(), SW_HIDE);
  settings_.hideHotKey = kDefaultHideHotKey;
  settings_.optionsHotKey = kDefaultOptionsHotKey;
  // A value that cannot be read is shown, and takes its default; the others are read all the
  // same, and the next save repairs only the bad one.
  Win32RegistryBackend registry;
  if (std::optional<std::string> problem =
          LoadSettings(registry, settings_, win::WideToUtf8(win::ProgramPath())))
    ShowErrorBox(*problem);
  options_.ShowSettings();
  HotKeysChanged();
  if (settings_.firstStart) {
    if (startMinimized_) {
      // Asked to start minimized: the taskbar button only, minimized; restoring it opens the
      // options window.
      ShowWindow(appWindow_.Hwnd(), SW_SHOWMINNOACTIVE);
    } else {
      options_.ShowAndRaise();
      ShowWindow(appWindow_.Hwnd(), SW_SHOWNORMAL);
    }
  }
  tray_.SetMuteHiddenChecked(settings_.muteHidden);
  tray_.HideIconOptionChanged(settings_.hideIcon);
  if (!settings_.hideIcon) tray_.Add();
  SetErrorBoxTitle(kProgramTitle);
  SetWindowTextW(appWindow_.Hwnd(), kProgramTitle);
  options_.SetTitle(kProgramTitle);
  // The hook's thread passes every key on at once, however long the list below takes to
  // load; a hot key pressed meanwhile waits here and runs over the loaded list.
  hookWanted_ = true;
  InstallHook();
  sessionNotifications_ =
      WTSRegisterSessionNotification(controller_.Hwnd(), NOTIFY_FOR_THIS_SESSION) != FALSE;
  if (!sessionNotifications_) win::LogFailure("asking for the session's notifications");
  LoadHideList();
  options_.WindowList().EnableDoubleBuffering();
  // The start-up activates nothing any more, which used to fill the window list: it is filled
  // here, so that the options window has its rows also when it is later shown without being
  // activated (the system may refuse a program the foreground).
  options_.WindowList().Rebuild();
  // Started by a switch (/toggle, /hide, /options) with no Velmora running: its command runs
  // now, as it would have in the running program.
  RunCommand(std::exchange(startCommand_, Command::kNone));
}

std::intptr_t App::CopyDataReceived(WPARAM, const COPYDATASTRUCT* data) {
  // A command from a new process started with a switch. Anything that is not exactly one of
  // our requests is ignored, without a message.
  const std::optional<Command> command = ReceivedCommand(data);
  return command ? RunCommand(*command) : 0;
}

std::intptr_t App::RunCommand(Command command) {
  if (shuttingDown_) return kAnswerNormal;
  switch (command) {
    case Command::kToggle:
      engine_.ToggleHide();
      break;
    case Command::kHide:
      if (!engine_.IsHidden()) engine_.HideMatchingWindows();
      break;
    case Command::kShow:
      if (engine_.IsHidden()) engine_.RestoreHiddenWindows();
      break;
    case Command::kOptions:
      options_.Show();
      break;
    case Command::kExit:
      EndProgram();
      break;
    case Command::kStatus:
    case Command::kHelp:
    case Command::kNone:
      break;
  }
  return engine_.IsHidden() ? kAnswerHidden : kAnswerNormal;
}

void App::InstallHook() {
  if (!hookWanted_ || shuttingDown_) return;
  const DWORD error = hook_.Install();
  if (error == 0) {
    if (hookRetrying_) KillTimer(controller_.Hwnd(), kHookRetryTimer);
    hookRetrying_ = false;
    return;
  }
  win::LogFailure("installing the keyboard hook", error);
  // Tried again until it succeeds, also where a hook from before is still in place: Windows
  // may have removed that one without notice.
  if (!hookRetrying_)
    hookRetrying_ = SetTimer(controller_.Hwnd(), kHookRetryTimer, kHookRetryMs, nullptr) != 0;
  if (hook_.Installed() || hookProblemTold_) return;
  // Without the hook the hot keys are dead: the user is told why, once, after the start-up,
  // and keeps the tray icon and the options window.
  hookProblemTold_ = true;
  options_.ShowErrorLater("Cannot install the keyboard hook. " + win::SystemErrorText(error) +
                          ". The hot keys do not work until it is installed; Velmora tries "
                          "again every few seconds. The tray icon and the options window "
                          "still work");
}

void App::HotKeysChanged() { hook_.SetHotKeys(settings_.hideHotKey, settings_.optionsHotKey); }

void App::HideListEdited(std::u16string_view text) { hideList_ = HideList(text, text_); }

void App::HideIconChanged() { tray_.HideIconOptionChanged(settings_.hideIcon); }

// Once a hide has settled, the windows it left visible are named in the status bar and in a
// balloon over the tray icon (nothing when every window went).
void App::HideSettled() {
  if (!engine_.IsHidden() || shuttingDown_) return;
  const std::optional<NotHiddenReport> report =
      ReportWindowsNotHidden(engine_.HiddenWindows(), desktop_);
  if (!report) return;
  options_.ShowReport(report->Line());
  tray_.ShowBalloon(report->headline, report->BalloonText());
}

void App::SaveSettings() {
  HotKeysChanged();
  Win32RegistryBackend registry;
  velmora::SaveSettings(registry, settings_, win::WideToUtf8(win::ProgramPath()));
}

void App::EndProgram() { controller_.Close(); }

void App::ShutDown() {
  shuttingDown_ = true;
  hookWanted_ = false;
  if (hookRetrying_) KillTimer(controller_.Hwnd(), kHookRetryTimer);
  if (sessionNotifications_) WTSUnRegisterSessionNotification(controller_.Hwnd());
  // The hook's thread ends (unhooked, joined) before any window is restored, and hot keys
  // still waiting are dropped: nothing hides again behind the restore.
  hook_.Remove();
  tray_.Close();
  engine_.RestoreHiddenWindows();
  // The unmute that the restore asked for is done before the program goes.
  if (audio_) audio_->Flush();
  options_.WindowList().FreeScratchObjects();
  PostQuitMessage(0);
}

AudioWorker& App::Audio() {
  if (!audio_)
    audio_ = std::make_unique<AudioWorker>(options_.Hwnd(), kHiddenAudioMessage, audioSessions_);
  return *audio_;
}

void App::HiddenAudioChanged(int hideNumber) {
  if (hideNumber != hideNumber_ || !engine_.IsHidden() || !audio_) return;
  // The record is written again with what is muted now, so that a start after a kill
  // unmutes it too.
  Win32ProcessIdentity processes;
  hideRecord_.sessions = RecordMutedSessions(audio_->MutedSessions(hideNumber), processes);
  records_.Replace(EncodeHiddenRecord(hideRecord_));
}

// ---- the hide-list file ------------------------------------------------------------------

void App::LoadHideList() {
  // Every failure (no file, no access, a sharing conflict) leaves the editor as it was.
  std::optional<std::string> bytes;
  {
    VELMORA_TIMED_STEP(timing, "hidelist-read");
    bytes = HideListFile(settings_.installFolder, win::ProgramPath()).Load();
  }
  if (!bytes) return;
  DecodedHideList decoded;
  {
    VELMORA_TIMED_STEP(timing, "hidelist-decode");
    decoded = DecodeHideListFile(*bytes, text_);
  }
  hideListEncoding_ = decoded.encoding;
  if (decoded.text.size() <= kHideListForEditorAtOnce) {
    if (decoded.text != options_.HideListText()) options_.SetHideListText(decoded.text);
    return;
  }
  // A long list is put in force first: the editor takes far longer to lay out its text than
  // the list takes to prepare (under Wine, most of a minute for 50 MB), and nobody sees the
  // editor before the options window is shown.
  {
    VELMORA_TIMED_STEP(timing, "hidelist-prepare");
    hideList_ = HideList(decoded.text, text_);
  }
  VELMORA_MARK("hidelist-in-force-at");
  if (IsWindowVisible(options_.Hwnd()))
    options_.FillHideList(std::move(decoded.text));
  else
    hideListForEditor_ = std::move(bytes);
}

void App::HideListWanted() {
  if (!hideListForEditor_) return;
  std::u16string text = DecodeHideListFile(*hideListForEditor_, text_).text;
  hideListForEditor_.reset();
  options_.FillHideList(std::move(text));
  // Filled now, while the window is being shown and not yet visible: under Wine a visible
  // editor takes a long text many times slower than a hidden one.
  options_.FinishHideListFill();
}

void App::SaveHideList() {
  TextEncoding written = hideListEncoding_;
  // The whole list, also while the editor does not hold it yet.
  const std::u16string text = hideListForEditor_
                                  ? DecodeHideListFile(*hideListForEditor_, text_).text
                                  : options_.HideListText();
  const std::string bytes = EncodeHideListFile(text, hideListEncoding_, text_, &written);
  HideListFile(settings_.installFolder, win::ProgramPath()).Save(bytes);
  hideListEncoding_ = written;
}

// ---- engine observer -------------------------------------------------------------------------

#ifdef VELMORA_INSTRUMENT
namespace {
// The benchmark build times the hide requests: from the record's end to the state change.
LARGE_INTEGER hidesStart{};
bool hidesStarted = false;
}  // namespace
#endif

void App::HiddenStateChanged(bool hidden) {
#ifdef VELMORA_INSTRUMENT
  if (hidesStarted) {
    AppendFigure("hides", MicrosecondsSince(hidesStart));
    VELMORA_MARK("hides-issued-at");
  }
  hidesStarted = false;
#endif
  VELMORA_TIMED_STEP(timing, "state");
  options_.SetHiddenState(hidden);
  ++hideNumber_;
  if (hidden) {
    // The hides have gone out: the audio work runs on its own thread from here, and the
    // windows get their time to go before the ones still visible are named.
    if (!audioProcesses_.empty()) Audio().MuteProcesses(std::move(audioProcesses_), hideNumber_);
    audioProcesses_.clear();
    if (engine_.HiddenCount() > 0) options_.CheckHideLater();
  } else if (audio_) {
    audio_->UnmuteAll();
  }
}

void App::AboutToHide(const std::vector<WindowHandle>& windows,
                      const std::vector<std::uint32_t>& processIds) {
  VELMORA_TIMED_STEP(timing, "record");
  Win32ProcessIdentity processes;
  hideRecord_ = MakeHiddenRecord(windows, processIds, CurrentBootId(), processes);
  const std::string bytes = EncodeHiddenRecord(hideRecord_);
  // The processes whose sound goes with the windows are told now, while the frames of Store
  // apps still hold their apps' windows; they are muted once the hides have gone out.
  audioProcesses_.clear();
  if (settings_.muteHidden) audioProcesses_ = AudioProcessesOf(windows, processIds);
  VELMORA_TIMED_STEP(fileTiming, "record-file");
  // The hide goes on whatever happens here. A problem is told after the hook has returned,
  // never from inside it, and only once per run.
  const bool written = records_.Write(bytes);
  if ((!written || records_.UsedFallback()) && !recordProblemTold_) {
    recordProblemTold_ = true;
    options_.ShowErrorLater(records_.ProblemText());
  }
#ifdef VELMORA_INSTRUMENT
  hidesStarted = QueryPerformanceCounter(&hidesStart) != FALSE;
#endif
}

void App::Restored() {
  VELMORA_TIMED_STEP(timing, "record-remove");
  records_.Remove();
}

void App::WindowListStale() {
  if (!shuttingDown_) options_.WindowList().RequestRebuild();
}

}  // namespace velmora
