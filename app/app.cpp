#include "app/app.h"

#include <commctrl.h>
#include <wtsapi32.h>

#include <algorithm>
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
constexpr UINT kSessionRetryMs = 5000;
}  // namespace

App::App(KeyboardHook::Installer installer, AudioWorker::SessionsFactory audioSessions,
         Win32ElevatedHotKeys::IntegrityProbe integrity, std::optional<std::uint32_t> ownIntegrity)
    : engine_(desktop_,
              // A hide matches by the editor's text as it stands, also while an edit of a
              // long list waits for a pause in the typing.
              [this]() -> const HideList& {
                options_.FlushHideListEdit();
                return hideList_;
              },
              *this),
      requests_([this](Request request) { Carry(request); },
                [this](const std::string& message) { options_.ShowErrorLater(message); }),
      lifecycle_{[this] { StartUp(); }, [this] { SaveSettings(); }, [this] { ShutDown(); },
                 [this] { requests_.Submit(Request::kExit); }, [this] { options_.Show(); },
                 [this] { InstallHook(); }, [this] { WatchSession(); }},
      appWindow_(lifecycle_),
      controller_(lifecycle_),
      tray_({[this] { requests_.Submit(Request::kToggle); },
             [this] { requests_.Submit(Request::kOptions); },
             [this] { requests_.Submit(Request::kExit); },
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
      // thread, in its turn among the other requests.
      hook_({[this] { requests_.Submit(Request::kHideKey); },
             [this] { requests_.Submit(Request::kOptionsKey); },
             [this](const std::string& message) { options_.ShowErrorLater(message); },
             [this] { return engine_.WindowsCaughtUp(); }},
            std::move(installer)),
      elevatedHotKeys_(ElevatedHotKeyActions(), std::move(integrity), ownIntegrity),
      audioSessions_(std::move(audioSessions)) {}

// A hot key that the system's hot-key service delivered over an administrator's window takes
// the very path of a press the hook saw; a combination another program holds is named in the
// status bar.
Win32ElevatedHotKeys::Actions App::ElevatedHotKeyActions() {
  return {[this](HotKeyHits hits) { hook_.Deliver(hits); },
          [this](bool hide, bool options) { hook_.LeaveToSystem(hide, options); },
          [this](const std::string& line) {
            if (!shuttingDown_) options_.ShowReport(Utf8ToUtf16(line));
          }};
}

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
  // once the windows exist that hear back from the audio work. Until that is done the record
  // names them still.
  std::optional<HiddenRecord> leftover;
  {
    if (std::optional<std::string> bytes = records_.Read()) leftover = DecodeHiddenRecord(*bytes);
    Win32ProcessIdentity processes;
    if (leftover) ShowRecordedWindows(*leftover, CurrentBootId(), desktop_, processes);
    win::Locked locked(recordLock_);
    if (leftover && !leftover->sessions.empty()) {
      hideRecord_ = {CurrentBootId(), {}, leftover->sessions};
      // In place of the old record, never after removing it: a kill in between would lose
      // the sessions. Should that fail, the old record stands, naming them too.
      records_.Replace(EncodeHiddenRecord(hideRecord_));
      recordStored_ = true;
    } else {
      records_.Remove();  // also an unreadable or half-written one
    }
    // Another session's record is that session's own, but one whose session has ended
    // would otherwise stay for good.
    Win32LogonSessions sessions;
    records_.RemoveRecordsOfEndedSessions(sessions);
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
    Audio().UnmuteRecorded(std::move(leftover->sessions));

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
  VELMORA_MARK("startup-at");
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
  elevatedHotKeys_.Start();  // logs its own failure; the hook still hears ordinary windows
  WatchSession();
  LoadHideList();
  options_.WindowList().EnableDoubleBuffering();
  // The start-up activates nothing any more, which used to fill the window list: it is filled
  // from here, so that the options window has its rows also when it is later shown without
  // being activated (the system may refuse a program the foreground). It is read after the
  // hot keys pressed meanwhile have run: reading every window's title and icon must not hold
  // up a hide that waited for the list to load.
  options_.WindowList().RebuildLater();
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
  std::optional<Request> request;
  switch (command) {
    case Command::kToggle:
      request = Request::kToggle;
      break;
    case Command::kHide:
      request = Request::kHide;
      break;
    case Command::kShow:
      request = Request::kShow;
      break;
    case Command::kOptions:
      request = Request::kOptions;
      break;
    case Command::kExit:
      request = Request::kExit;
      break;
    case Command::kStatus:
    case Command::kHelp:
    case Command::kNone:
      break;
  }
  if (request) {
    // The sender waits in its SendMessage until this returns, and this returns only once
    // the command has run. Inside a running request (a message loop there took the sent
    // message) it cannot run before that request ends, which cannot end before this
    // returns: the sender is told to ask again instead, and nothing runs out of turn.
    if (requests_.Running()) return kAnswerBusy;
    // The hot keys pressed before the command came are carried out before it: a sent message
    // overtakes the posted ones.
    hook_.DeliverWaiting();
    requests_.Submit(*request);
  }
  return engine_.IsHidden() ? kAnswerHidden : kAnswerNormal;
}

void App::Carry(Request request) {
  // Nothing is started once the shutdown has begun (its own restore comes last).
  if (shuttingDown_) return;
  switch (request) {
    case Request::kHideKey: {
      VELMORA_TIMED_STEP(timing, engine_.IsHidden() ? "toggle-restore" : "toggle-hide");
      engine_.ToggleHide();
      break;
    }
    case Request::kToggle:
      engine_.ToggleHide();
      break;
    case Request::kHide:
      if (!engine_.IsHidden()) engine_.HideMatchingWindows();
      break;
    case Request::kShow:
      if (engine_.IsHidden()) engine_.RestoreHiddenWindows();
      break;
    case Request::kOptionsKey:
    case Request::kOptions:
      options_.Show();
      break;
    case Request::kExit:
      EndProgram();
      break;
  }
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

// Without the session's notifications an unlock would not install the hook afresh: a refusal
// (early at log-on the service that sends them may not run yet) is retried on a timer.
void App::WatchSession() {
  if (sessionNotifications_ || shuttingDown_) return;
  sessionNotifications_ =
      WTSRegisterSessionNotification(controller_.Hwnd(), NOTIFY_FOR_THIS_SESSION) != FALSE;
  if (sessionNotifications_) {
    if (sessionRetrying_) KillTimer(controller_.Hwnd(), kSessionRetryTimer);
    sessionRetrying_ = false;
    return;
  }
  if (!sessionRetrying_) {
    win::LogFailure("asking for the session's notifications");
    sessionRetrying_ =
        SetTimer(controller_.Hwnd(), kSessionRetryTimer, kSessionRetryMs, nullptr) != 0;
  }
}

void App::HotKeysChanged() {
  hook_.SetHotKeys(settings_.hideHotKey, settings_.optionsHotKey);
  elevatedHotKeys_.SetHotKeys(settings_.hideHotKey, settings_.optionsHotKey);
}

void App::HideListEdited(std::u16string_view text) { hideList_ = HideList(text, text_); }

void App::HideIconChanged() { tray_.HideIconOptionChanged(settings_.hideIcon); }

// Once a hide has settled, the windows it left visible are named in the status bar and in a
// balloon over the tray icon (nothing when every window went).
void App::HideSettled() {
  if (!engine_.IsHidden() || shuttingDown_) return;
  // Windows still going from view get another period.
  if (engine_.HideStillGoing()) {
    options_.CheckHideLater();
    return;
  }
  // The windows still visible leave the hidden set (and the record, and the list's hidden
  // colour) first; the report names them with those the system refused at once.
  engine_.SettleHide();
  const std::optional<NotHiddenReport> report =
      ReportWindowsNotHidden(engine_.WindowsNotHidden(), desktop_);
  if (!report) return;
  options_.ShowReport(report->Line());
  tray_.ShowBalloon(report->headline, report->BalloonText());
}

void App::SaveSettings() {
  HotKeysChanged();
  Win32RegistryBackend registry;
  // A key the user may read but not change does not keep the program from ending or the
  // options window from closing: that is told once, and the changes last for this run.
  if (const std::optional<std::string> told = SaveSettingsTellingRefusalOnce(
          registry, settings_, win::WideToUtf8(win::ProgramPath()), settingsRefusalTold_))
    ShowErrorBox(*told);
}

void App::EndProgram() { controller_.Close(); }

void App::ShutDown() {
  shuttingDown_ = true;
  // A copy that is ending is no longer found by its title: a start meanwhile waits for the
  // one-copy mutex, which comes free when this process has ended, instead of handing over
  // to a program that is going.
  options_.SetTitle(L"");
  requests_.Close();
  hookWanted_ = false;
  if (hookRetrying_) KillTimer(controller_.Hwnd(), kHookRetryTimer);
  if (sessionRetrying_) KillTimer(controller_.Hwnd(), kSessionRetryTimer);
  if (sessionNotifications_) WTSUnRegisterSessionNotification(controller_.Hwnd());
  // The hook's thread ends (unhooked, joined) before any window is restored, and hot keys
  // still waiting are dropped: nothing hides again behind the restore.
  elevatedHotKeys_.Stop();
  hook_.Remove();
  tray_.Close();
  engine_.RestoreHiddenWindows();
  // The unmute that the restore asked for is done before the program goes, within a limit: a
  // hung audio service or a slow device must not keep the program alive without its tray
  // icon. Past the limit the record stays as it is, and the next start unmutes.
  if (audio_ && !audio_->Stop(AudioWorker::kStopLimitMs))
    win::LogFailure("ending the audio work in time", ERROR_TIMEOUT);
  options_.WindowList().FreeScratchObjects();
  PostQuitMessage(0);
}

AudioWorker& App::Audio() {
  if (!audio_)
    audio_ = std::make_unique<AudioWorker>(
        options_.Hwnd(), kHiddenAudioMessage, audioSessions_,
        [this](const std::vector<RecordedSession>& sessions) { return RecordSessions(sessions); });
  return *audio_;
}

bool App::StoreRecord() {
  if (hideRecord_.windows.empty() && hideRecord_.sessions.empty()) {
    records_.Remove();
    recordStored_ = false;
    return true;
  }
  const std::string bytes = EncodeHiddenRecord(hideRecord_);
  if (recordStored_) return records_.Replace(bytes);
  recordStored_ = records_.Write(bytes);
  return recordStored_;
}

bool App::RecordSessions(const std::vector<RecordedSession>& sessions) {
  win::Locked locked(recordLock_);
  hideRecord_.sessions = sessions;
  return StoreRecord();
}

// ---- the hide-list file ------------------------------------------------------------------

void App::LoadHideList() {
  // Every failure (no file, no access, a sharing conflict) leaves the editor as it was.
  LoadedHideList loaded = LoadHideListFile(settings_.installFolder, text_, listWorkers_);
  if (!loaded.bytes) return;
  hideListEncoding_ = loaded.decoded.encoding;
  if (!loaded.prepared) {
    if (loaded.decoded.text != options_.HideListText())
      options_.SetHideListText(loaded.decoded.text);
    return;
  }
  // A long list is put in force first: the editor takes far longer to lay out its text than
  // the list takes to prepare (under Wine, most of a minute for 50 MB), and nobody sees the
  // editor before the options window is shown.
  hideList_ = std::move(*loaded.prepared);
  VELMORA_MARK("hidelist-in-force-at");
  hideListForEditor_ = std::move(loaded.bytes);
  if (IsWindowVisible(options_.Hwnd())) {
    options_.FillHideList(DecodeHideListFile(*hideListForEditor_, text_).text);
    hideListForEditor_.reset();
  }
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
    if (!audioPrograms_.Empty()) Audio().MuteProcesses(std::move(audioPrograms_), hideNumber_);
    audioPrograms_ = {};
    if (engine_.HiddenCount() > 0 || !engine_.WindowsNotHidden().empty()) options_.CheckHideLater();
  } else if (audio_) {
    audio_->UnmuteAll();
  }
}

void App::AboutToHide(const std::vector<WindowHandle>& windows,
                      const std::vector<std::uint32_t>& processIds) {
  VELMORA_TIMED_STEP(timing, "record");
  Win32ProcessIdentity processes;
  HiddenRecord made = MakeHiddenRecord(windows, processIds, CurrentBootId(), processes);
  // Each window's virtual desktop, so that a start after a kill puts it back there too.
  const std::vector<DesktopId>& desktops = engine_.HiddenDesktops();
  for (std::size_t i = 0; i < made.windows.size() && i < desktops.size(); ++i)
    made.windows[i].desktop = desktops[i];
  // The programs whose sound goes with the windows are told now, while the frames of Store
  // apps still hold their apps' windows; they are muted once the hides have gone out.
  audioPrograms_ = {};
  if (settings_.muteHidden) audioPrograms_ = HiddenProgramsOf(windows, made.windows, processes);
  VELMORA_TIMED_STEP(fileTiming, "record-file");
  // The hide goes on whatever happens here. A problem is told after the hook has returned,
  // never from inside it, and only once per run.
  std::string problem;
  {
    win::Locked locked(recordLock_);
    const bool fresh = !recordStored_;
    hideRecord_.bootId = made.bootId;
    hideRecord_.windows = std::move(made.windows);
    const bool written = StoreRecord();
    if (fresh && (!written || records_.UsedFallback())) problem = records_.ProblemText();
  }
  if (!problem.empty() && !recordProblemTold_) {
    recordProblemTold_ = true;
    options_.ShowErrorLater(problem);
  }
#ifdef VELMORA_INSTRUMENT
  hidesStarted = QueryPerformanceCounter(&hidesStart) != FALSE;
#endif
}

// A window the hide did not take is left out of the record too: a start after a kill must not
// show a window that was never hidden.
void App::HideNotTaken(const std::vector<WindowHandle>& windows) {
  win::Locked locked(recordLock_);
  auto& recorded = hideRecord_.windows;
  const auto notTaken = [&](const RecordedWindow& w) {
    return std::find(windows.begin(), windows.end(), static_cast<WindowHandle>(w.handle)) !=
           windows.end();
  };
  recorded.erase(std::remove_if(recorded.begin(), recorded.end(), notTaken), recorded.end());
  StoreRecord();
}

void App::Restored() {
  VELMORA_TIMED_STEP(timing, "record-remove");
  // The sessions stay in the record until the audio work has unmuted them.
  win::Locked locked(recordLock_);
  hideRecord_.windows.clear();
  StoreRecord();
}

void App::WindowListStale() {
  if (!shuttingDown_) options_.WindowList().RequestRebuild();
}

}  // namespace velmora
