// The Core Audio side of "Mute hidden programs" against fakes of the Core Audio objects in
// this process: Wine lists no audio sessions (its session enumerator and session
// announcements are not implemented), so the real calls are checked here.
#include "audio/win32/core_audio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "hiding/win32/record_file.h"
#include "ui/options_window.h"
#include "tests/inproc/pump.h"

#ifndef AUDCLNT_S_NO_SINGLE_PROCESS
// A session shared by several processes (audioclient.h of the Windows SDK).
#define AUDCLNT_S_NO_SINGLE_PROCESS MAKE_HRESULT(SEVERITY_SUCCESS, 0x889, 0x00d)
#endif

namespace velmora {
namespace {

// Counts references but never frees: the test owns every fake for its whole run.
#define FAKE_UNKNOWN(...)                                                     \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { \
    for (const IID& known : {__uuidof(IUnknown), __VA_ARGS__})                \
      if (iid == known) return Hand(iid, out);                                \
    *out = nullptr;                                                           \
    return E_NOINTERFACE;                                                     \
  }                                                                           \
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }                \
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }               \
  long refs = 1;

struct Session final : IAudioSessionControl2, ISimpleAudioVolume {
  Session(DWORD pid, std::wstring id, HRESULT pidResult = S_OK)
      : pid(pid), id(std::move(id)), pidResult(pidResult) {}
  DWORD pid;
  std::wstring id;  // empty: the system cannot tell it
  HRESULT pidResult;
  bool muted = false;
  bool refusesMute = false;

  HRESULT Hand(REFIID iid, void** out) {
    if (iid == __uuidof(ISimpleAudioVolume))
      *out = static_cast<ISimpleAudioVolume*>(this);
    else
      *out = static_cast<IAudioSessionControl2*>(this);
    AddRef();
    return S_OK;
  }
  FAKE_UNKNOWN(__uuidof(IAudioSessionControl), __uuidof(IAudioSessionControl2),
               __uuidof(ISimpleAudioVolume))
  // IAudioSessionControl
  HRESULT STDMETHODCALLTYPE GetState(AudioSessionState* s) override {
    *s = AudioSessionStateActive;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIconPath(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIconPath(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetGroupingParam(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetGroupingParam(LPCGUID, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterAudioSessionNotification(IAudioSessionEvents*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE UnregisterAudioSessionNotification(IAudioSessionEvents*) override {
    return E_NOTIMPL;
  }
  // IAudioSessionControl2
  HRESULT STDMETHODCALLTYPE GetSessionIdentifier(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSessionInstanceIdentifier(LPWSTR* out) override {
    if (id.empty()) return E_NOTIMPL;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((id.size() + 1) * sizeof(wchar_t)));
    wcscpy(*out, id.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetProcessId(DWORD* out) override {
    *out = pid;
    return pidResult;
  }
  HRESULT STDMETHODCALLTYPE IsSystemSoundsSession() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetDuckingPreference(BOOL) override { return E_NOTIMPL; }
  // ISimpleAudioVolume
  HRESULT STDMETHODCALLTYPE SetMasterVolume(float, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMasterVolume(float*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMute(BOOL m, LPCGUID) override {
    if (refusesMute) return E_ACCESSDENIED;
    muted = m != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMute(BOOL* m) override {
    *m = muted;
    return S_OK;
  }
};

struct SessionList final : IAudioSessionEnumerator {
  std::vector<Session*> sessions;
  HRESULT Hand(REFIID, void** out) {
    *out = this;
    AddRef();
    return S_OK;
  }
  FAKE_UNKNOWN(__uuidof(IAudioSessionEnumerator))
  HRESULT STDMETHODCALLTYPE GetCount(int* n) override {
    *n = static_cast<int>(sessions.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSession(int i, IAudioSessionControl** out) override {
    return sessions.at(static_cast<std::size_t>(i))
        ->QueryInterface(__uuidof(IAudioSessionControl), reinterpret_cast<void**>(out));
  }
};

struct Manager final : IAudioSessionManager2 {
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<std::unique_ptr<SessionList>> lists;
  HRESULT listResult = S_OK;  // E_NOTIMPL as under Wine
  IAudioSessionNotification* watcher = nullptr;

  Session& Add(DWORD pid, std::wstring id, HRESULT pidResult = S_OK) {
    sessions.push_back(std::make_unique<Session>(pid, std::move(id), pidResult));
    return *sessions.back();
  }
  HRESULT Hand(REFIID, void** out) {
    *out = this;
    AddRef();
    return S_OK;
  }
  FAKE_UNKNOWN(__uuidof(IAudioSessionManager), __uuidof(IAudioSessionManager2))
  HRESULT STDMETHODCALLTYPE GetAudioSessionControl(LPCGUID, DWORD,
                                                   IAudioSessionControl**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID, DWORD, ISimpleAudioVolume**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetSessionEnumerator(IAudioSessionEnumerator** out) override {
    if (FAILED(listResult)) return listResult;
    lists.push_back(std::make_unique<SessionList>());
    for (auto& s : sessions) lists.back()->sessions.push_back(s.get());
    *out = lists.back().get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterSessionNotification(IAudioSessionNotification* n) override {
    if (FAILED(listResult)) return listResult;
    n->AddRef();
    watcher = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UnregisterSessionNotification(IAudioSessionNotification* n) override {
    if (watcher != n) return E_INVALIDARG;
    watcher = nullptr;
    n->Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterDuckNotification(LPCWSTR,
                                                     IAudioVolumeDuckNotification*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE UnregisterDuckNotification(IAudioVolumeDuckNotification*) override {
    return E_NOTIMPL;
  }
};

struct Device final : IMMDevice {
  Manager manager;
  HRESULT activateResult = S_OK;
  HRESULT Hand(REFIID, void** out) {
    *out = this;
    AddRef();
    return S_OK;
  }
  FAKE_UNKNOWN(__uuidof(IMMDevice))
  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** out) override {
    if (FAILED(activateResult)) return activateResult;
    if (iid != __uuidof(IAudioSessionManager2)) return E_NOINTERFACE;
    return manager.QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetState(DWORD* s) override {
    *s = DEVICE_STATE_ACTIVE;
    return S_OK;
  }
};

struct Devices final : IMMDeviceCollection, IMMDeviceEnumerator {
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<std::pair<EDataFlow, DWORD>> asked;
  HRESULT Hand(REFIID iid, void** out) {
    if (iid == __uuidof(IMMDeviceCollection))
      *out = static_cast<IMMDeviceCollection*>(this);
    else
      *out = static_cast<IMMDeviceEnumerator*>(this);
    AddRef();
    return S_OK;
  }
  FAKE_UNKNOWN(__uuidof(IMMDeviceCollection), __uuidof(IMMDeviceEnumerator))
  Device& Add() {
    devices.push_back(std::make_unique<Device>());
    return *devices.back();
  }
  // IMMDeviceCollection
  HRESULT STDMETHODCALLTYPE GetCount(UINT* n) override {
    *n = static_cast<UINT>(devices.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Item(UINT i, IMMDevice** out) override {
    return devices.at(i)->QueryInterface(__uuidof(IMMDevice), reinterpret_cast<void**>(out));
  }
  // IMMDeviceEnumerator
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD states,
                                               IMMDeviceCollection** out) override {
    asked.emplace_back(flow, states);
    return QueryInterface(__uuidof(IMMDeviceCollection), reinterpret_cast<void**>(out));
  }
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
    return E_NOTIMPL;
  }
};

// The worker over the fakes, reporting to a message-only window of this thread.
class AudioLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    worker_.reset();
    DestroyWindow(window_);
  }
  // Core Audio over the fake devices (or with no device enumerator at all).
  AudioWorker::SessionsFactory Fakes(bool noEnumerator = false) {
    return [this, noEnumerator](std::function<void()> opened) {
      return std::make_unique<CoreAudioSessions>(
          [this, noEnumerator] {
            win::ComPtr<IMMDeviceEnumerator> e;
            if (!noEnumerator) devices.QueryInterface(__uuidof(IMMDeviceEnumerator), e.PutVoid());
            return e;
          },
          std::move(opened));
    };
  }
  AudioWorker& Worker(bool noEnumerator = false) {
    worker_ = std::make_unique<AudioWorker>(window_, kHiddenAudioMessage, Fakes(noEnumerator));
    return *worker_;
  }
  // The hide numbers of the reports posted so far.
  std::vector<WPARAM> Reports() {
    std::vector<WPARAM> numbers;
    MSG msg;
    while (PeekMessageW(&msg, window_, kHiddenAudioMessage, kHiddenAudioMessage, PM_REMOVE))
      numbers.push_back(msg.wParam);
    return numbers;
  }

  Devices devices;
  HWND window_ = nullptr;
  std::unique_ptr<AudioWorker> worker_;
};

TEST_F(AudioLayer, TheHideMutesTheSessionsOfItsProcessesOnEveryDeviceAndTheRestoreUnmutes) {
  Device& speakers = devices.Add();
  Device& broken = devices.Add();
  Device& headset = devices.Add();
  broken.activateResult = E_ACCESSDENIED;  // logged; the other devices still count
  Session& video = speakers.manager.Add(10, L"{speakers}|video|10");
  Session& before = speakers.manager.Add(10, L"{speakers}|chime|10");
  before.muted = true;
  Session& other = speakers.manager.Add(20, L"{speakers}|other|20");
  Session& shared = speakers.manager.Add(10, L"{speakers}|shared", AUDCLNT_S_NO_SINGLE_PROCESS);
  Session& refusing = headset.manager.Add(10, L"{headset}|refusing|10");
  refusing.refusesMute = true;
  Session& call = headset.manager.Add(11, L"{headset}|call|11");

  AudioWorker& worker = Worker();
  worker.MuteProcesses({10, 11}, 7);
  worker.Flush();
  EXPECT_EQ(devices.asked, (std::vector<std::pair<EDataFlow, DWORD>>{
                               {eRender, DEVICE_STATE_ACTIVE}, {eRender, DEVICE_STATE_ACTIVE}}));
  EXPECT_TRUE(video.muted);
  EXPECT_TRUE(call.muted);
  EXPECT_FALSE(other.muted);
  EXPECT_FALSE(shared.muted);
  EXPECT_FALSE(refusing.muted);
  EXPECT_EQ(Reports(), std::vector<WPARAM>{7});
  const std::vector<HiddenAudio::Muted> muted = worker.MutedSessions(7);
  ASSERT_EQ(muted.size(), 2u);
  EXPECT_EQ(muted[0].id, "{speakers}|video|10");
  EXPECT_EQ(muted[1].processId, 11u);
  EXPECT_TRUE(worker.MutedSessions(6).empty());  // news of another hide is none of this one's
  EXPECT_NE(speakers.manager.watcher, nullptr);
  EXPECT_NE(headset.manager.watcher, nullptr);

  worker.UnmuteAll();
  worker.Flush();
  EXPECT_FALSE(video.muted);
  EXPECT_FALSE(call.muted);
  EXPECT_TRUE(before.muted);  // muted before the hide: stays muted
  EXPECT_EQ(speakers.manager.watcher, nullptr);
  EXPECT_EQ(headset.manager.watcher, nullptr);
}

TEST_F(AudioLayer, ASessionOpenedWhileHiddenIsMutedWhenTheSystemAnnouncesIt) {
  Device& speakers = devices.Add();
  speakers.manager.Add(10, L"page|10");
  AudioWorker& worker = Worker();
  worker.MuteProcesses({10}, 1);
  worker.Flush();
  Reports();
  ASSERT_NE(speakers.manager.watcher, nullptr);

  Session& video = speakers.manager.Add(10, L"video|10");
  // The system announces from a thread of its own.
  std::thread([&] { speakers.manager.watcher->OnSessionCreated(&video); }).join();
  worker.Flush();
  EXPECT_TRUE(video.muted);
  EXPECT_EQ(Reports(), std::vector<WPARAM>{1});
  EXPECT_EQ(worker.MutedSessions(1).size(), 2u);

  worker.UnmuteAll();
  worker.Flush();
  EXPECT_FALSE(video.muted);
}

// Under Wine the system lists no sessions; without a device, or without the audio service,
// nothing is muted either. The hide never waits for any of it.
TEST_F(AudioLayer, NoDeviceNoServiceOrNoSessionListMutesNothingAndReportsNothing) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    devices.devices.clear();
    if (round == 1) devices.Add().manager.listResult = E_NOTIMPL;  // as Wine 8
    AudioWorker& worker = Worker(round == 2);
    worker.MuteProcesses({10}, 3);
    worker.UnmuteAll();
    worker.Flush();
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(worker.MutedSessions(3).empty());
  }
}

TEST_F(AudioLayer, AStartAfterAKillUnmutesTheRecordedSessionsOfTheSameProcess) {
  Device& speakers = devices.Add();
  const DWORD self = GetCurrentProcessId();
  Session& recorded = speakers.manager.Add(self, L"video|self");
  Session& unrecorded = speakers.manager.Add(self, L"chime|self");
  recorded.muted = unrecorded.muted = true;
  Win32ProcessIdentity identity;
  const std::uint64_t created = identity.ProcessCreationTime(self).value_or(0);
  ASSERT_NE(created, 0u);

  AudioWorker& worker = Worker();
  // A record naming this process with another creation time is of an earlier process.
  worker.UnmuteRecorded({CurrentBootId(), {}, {{self, created + 1, "video|self"}}},
                        CurrentBootId());
  worker.Flush();
  EXPECT_TRUE(recorded.muted);
  worker.UnmuteRecorded({CurrentBootId(), {}, {{self, created, "video|self"}}}, CurrentBootId());
  worker.Flush();
  EXPECT_FALSE(recorded.muted);
  EXPECT_TRUE(unrecorded.muted);
}

std::optional<HiddenRecord> StoredRecord() {
  std::optional<std::string> bytes = HiddenRecordFile().Read();
  return bytes ? DecodeHiddenRecord(*bytes) : std::nullopt;
}

// The program as a whole, with "Mute hidden programs" on: its hide mutes the sessions of the
// hidden window's process (this one) and records them, its restore unmutes them and removes
// the record; a session muted before stays muted.
TEST_F(AudioLayer, TheProgramMutesWhatItHidesRecordsItAndTheRestoreUnmutes) {
  Device& speakers = devices.Add();
  const DWORD self = GetCurrentProcessId();
  Session& mine = speakers.manager.Add(self, L"mine|self");
  Session& before = speakers.manager.Add(self, L"before|self");
  before.muted = true;
  Session& stranger = speakers.manager.Add(self + 4, L"stranger");
  App app(KeyboardHook::InstallLowLevelHook, Fakes());
  ASSERT_TRUE(app.Options().Create(nullptr, nullptr));
  app.Options().SetHideListText(u"Audio target");
  HWND target = CreateWindowExW(0, L"STATIC", L"Audio target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                10, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);

  app.CurrentSettings().muteHidden = false;  // off: the hide leaves the sound alone
  app.ToggleHide();
  EXPECT_EQ(app.AudioWork(), nullptr);
  app.ToggleHide();

  app.CurrentSettings().muteHidden = true;
  app.ToggleHide();
  ASSERT_FALSE(IsWindowVisible(target));
  ASSERT_NE(app.AudioWork(), nullptr);
  const std::uint64_t created = Win32ProcessIdentity().ProcessCreationTime(self).value_or(0);
  EXPECT_TRUE(PumpUntil([&] {
    const std::optional<HiddenRecord> record = StoredRecord();
    return record && record->sessions == std::vector<RecordedSession>{{self, created, "mine|self"}};
  }));
  EXPECT_TRUE(mine.muted);
  EXPECT_FALSE(stranger.muted);
  const std::optional<HiddenRecord> record = StoredRecord();
  ASSERT_TRUE(record.has_value());
  ASSERT_EQ(record->windows.size(), 1u);
  EXPECT_EQ(record->windows[0].handle, reinterpret_cast<std::uintptr_t>(target));

  app.ToggleHide();
  app.AudioWork()->Flush();
  EXPECT_TRUE(IsWindowVisible(target));
  EXPECT_FALSE(mine.muted);
  EXPECT_TRUE(before.muted);
  EXPECT_FALSE(StoredRecord().has_value());
  DestroyWindow(target);
}

}  // namespace
}  // namespace velmora
