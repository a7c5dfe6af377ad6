// The Core Audio side of "Mute hidden programs" against fakes of the Core Audio objects in
// this process: Wine lists no audio sessions (its session enumerator and session
// announcements are not implemented), so the real calls are checked here. The fakes keep the
// rules Windows keeps and Wine does not show: every Activate makes a new session manager; a
// manager announces new sessions only once it is registered from the multithreaded
// apartment and the sessions of its own enumerator were counted; the system announces from
// threads of its own. The processes are real ones (this test program and a child of it), so
// the matching runs over the system's own process snapshot.
#include "audio/win32/core_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "hiding/win32/record_file.h"
#include "platform/contract.h"
#include "platform/win32/win.h"
#include "tests/inproc/pump.h"
#include "ui/control_ids.h"
#include "ui/options_window.h"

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
  std::atomic<long> refs{1};

HRESULT CopyOut(const std::wstring& text, LPWSTR* out) {
  if (text.empty()) return E_NOTIMPL;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(*out, text.c_str());
  return S_OK;
}

struct Session final : IAudioSessionControl2, ISimpleAudioVolume {
  Session(DWORD pid, std::wstring id, HRESULT pidResult = S_OK)
      : pid(pid), id(std::move(id)), app(L"app|" + std::to_wstring(pid)), pidResult(pidResult) {}
  DWORD pid;
  std::wstring id;   // empty: the system cannot tell it
  std::wstring app;  // the per-application identifier
  HRESULT pidResult;
  std::atomic<bool> muted{false};
  bool refusesMute = false;
  HANDLE unmuteBlocks = nullptr;  // an event an unmute waits for: a hung audio service
  std::function<void()> onMute;   // runs as the session is muted
  std::atomic<IAudioSessionEvents*> events{nullptr};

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
  HRESULT STDMETHODCALLTYPE RegisterAudioSessionNotification(IAudioSessionEvents* e) override {
    e->AddRef();
    events = e;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UnregisterAudioSessionNotification(IAudioSessionEvents* e) override {
    if (events != e) return E_INVALIDARG;
    events = nullptr;
    e->Release();
    return S_OK;
  }
  // The user sets the mute in the volume mixer; the system tells from a thread of its own.
  void UserSets(bool m) {
    muted = m;
    std::thread([&] {
      if (IAudioSessionEvents* e = events) e->OnSimpleVolumeChanged(1.0f, m, nullptr);
    }).join();
  }
  // IAudioSessionControl2
  HRESULT STDMETHODCALLTYPE GetSessionIdentifier(LPWSTR* out) override { return CopyOut(app, out); }
  HRESULT STDMETHODCALLTYPE GetSessionInstanceIdentifier(LPWSTR* out) override {
    return CopyOut(id, out);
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
    if (m && onMute) onMute();
    if (!m && unmuteBlocks) WaitForSingleObject(unmuteBlocks, INFINITE);
    muted = m != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMute(BOOL* m) override {
    *m = muted;
    return S_OK;
  }
};

struct Manager;

struct SessionList final : IAudioSessionEnumerator {
  SessionList(Manager& owner, std::vector<Session*> sessions)
      : owner(owner), sessions(std::move(sessions)) {}
  Manager& owner;
  std::vector<Session*> sessions;
  HRESULT Hand(REFIID, void** out) {
    *out = this;
    AddRef();
    return S_OK;
  }
  FAKE_UNKNOWN(__uuidof(IAudioSessionEnumerator))
  HRESULT STDMETHODCALLTYPE GetCount(int* n) override;
  HRESULT STDMETHODCALLTYPE GetSession(int i, IAudioSessionControl** out) override {
    return sessions.at(static_cast<std::size_t>(i))
        ->QueryInterface(__uuidof(IAudioSessionControl), reinterpret_cast<void**>(out));
  }
};

struct Device;

// One per Activate, as the system makes them.
struct Manager final : IAudioSessionManager2 {
  explicit Manager(Device& device) : device(device) {}
  Device& device;
  std::vector<std::unique_ptr<SessionList>> lists;
  std::atomic<IAudioSessionNotification*> watcher{nullptr};
  std::atomic<bool> counted{false};     // its own enumerator's sessions were counted
  std::atomic<bool> outsideMta{false};  // registered from another apartment: never told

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
  HRESULT STDMETHODCALLTYPE GetSessionEnumerator(IAudioSessionEnumerator** out) override;
  HRESULT STDMETHODCALLTYPE RegisterSessionNotification(IAudioSessionNotification* n) override;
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

HRESULT SessionList::GetCount(int* n) {
  *n = static_cast<int>(sessions.size());
  owner.counted = true;
  return S_OK;
}

struct Device final : IMMDevice {
  explicit Device(std::wstring id) : id(std::move(id)) {}
  std::wstring id;
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<std::unique_ptr<Manager>> managers;
  HRESULT activateResult = S_OK;
  HRESULT listResult = S_OK;  // E_NOTIMPL as under Wine

  Session& Add(DWORD pid, std::wstring sessionId, HRESULT pidResult = S_OK) {
    sessions.push_back(std::make_unique<Session>(pid, std::move(sessionId), pidResult));
    return *sessions.back();
  }
  // A program opens a session: the system tells every manager that may be told, from a
  // thread of its own.
  Session& Open(DWORD pid, std::wstring sessionId) {
    Session& s = Add(pid, std::move(sessionId));
    std::thread([&] {
      for (auto& m : managers)
        if (IAudioSessionNotification* w = m->watcher; w && m->counted && !m->outsideMta)
          w->OnSessionCreated(&s);
    }).join();
    return s;
  }
  // The managers registered for new sessions, and whether any of them may be told.
  int Watchers() const {
    int n = 0;
    for (auto& m : managers) n += m->watcher != nullptr;
    return n;
  }
  bool Told() const {
    for (auto& m : managers)
      if (m->watcher && m->counted && !m->outsideMta) return true;
    return false;
  }

  HRESULT Hand(REFIID, void** out) {
    *out = this;
    AddRef();
    return S_OK;
  }
  FAKE_UNKNOWN(__uuidof(IMMDevice))
  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** out) override {
    if (FAILED(activateResult)) return activateResult;
    if (iid != __uuidof(IAudioSessionManager2)) return E_NOINTERFACE;
    managers.push_back(std::make_unique<Manager>(*this));
    return managers.back()->QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* out) override { return CopyOut(id, out); }
  HRESULT STDMETHODCALLTYPE GetState(DWORD* s) override {
    *s = DEVICE_STATE_ACTIVE;
    return S_OK;
  }
};

HRESULT Manager::GetSessionEnumerator(IAudioSessionEnumerator** out) {
  if (FAILED(device.listResult)) return device.listResult;
  std::vector<Session*> now;
  for (auto& s : device.sessions) now.push_back(s.get());
  lists.push_back(std::make_unique<SessionList>(*this, std::move(now)));
  *out = lists.back().get();
  return S_OK;
}

HRESULT Manager::RegisterSessionNotification(IAudioSessionNotification* n) {
  if (FAILED(device.listResult)) return device.listResult;
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  outsideMta = FAILED(CoGetApartmentType(&type, &qualifier)) || type != APTTYPE_MTA;
  n->AddRef();
  watcher = n;
  return S_OK;
}

struct DeviceList final : IMMDeviceCollection {
  std::vector<Device*> devices;
  HRESULT Hand(REFIID, void** out) {
    *out = this;
    AddRef();
    return S_OK;
  }
  FAKE_UNKNOWN(__uuidof(IMMDeviceCollection))
  HRESULT STDMETHODCALLTYPE GetCount(UINT* n) override {
    *n = static_cast<UINT>(devices.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Item(UINT i, IMMDevice** out) override {
    return devices.at(i)->QueryInterface(__uuidof(IMMDevice), reinterpret_cast<void**>(out));
  }
};

struct Devices final : IMMDeviceEnumerator {
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<std::unique_ptr<DeviceList>> lists;
  std::vector<std::pair<EDataFlow, DWORD>> asked;
  std::atomic<IMMNotificationClient*> client{nullptr};
  HRESULT Hand(REFIID, void** out) {
    *out = this;
    AddRef();
    return S_OK;
  }
  FAKE_UNKNOWN(__uuidof(IMMDeviceEnumerator))
  Device& Add() {
    devices.push_back(std::make_unique<Device>(L"{device}." + std::to_wstring(devices.size())));
    return *devices.back();
  }
  // A headset is plugged in: the system tells the registered client from a thread of its own.
  Device& Connect() {
    Device& d = Add();
    std::thread([&] {
      if (IMMNotificationClient* c = client) {
        c->OnDeviceAdded(d.id.c_str());
        c->OnDeviceStateChanged(d.id.c_str(), DEVICE_STATE_ACTIVE);
      }
    }).join();
    return d;
  }
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD states,
                                               IMMDeviceCollection** out) override {
    asked.emplace_back(flow, states);
    lists.push_back(std::make_unique<DeviceList>());
    for (auto& d : devices) lists.back()->devices.push_back(d.get());
    return lists.back()->QueryInterface(__uuidof(IMMDeviceCollection),
                                        reinterpret_cast<void**>(out));
  }
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  RegisterEndpointNotificationCallback(IMMNotificationClient* c) override {
    c->AddRef();
    client = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  UnregisterEndpointNotificationCallback(IMMNotificationClient* c) override {
    if (client != c) return E_INVALIDARG;
    client = nullptr;
    c->Release();
    return S_OK;
  }
};

// A process started by this one, held suspended: a windowless child, as a browser's audio
// service is. Ended when the test ends.
class Child {
 public:
  Child() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(path) + L"\" --gtest_list_tests";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (CreateProcessW(path, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                       nullptr, &si, &info_)) {
      CloseHandle(info_.hThread);
    } else {
      info_ = {};
    }
  }
  ~Child() {
    if (info_.hProcess) {
      TerminateProcess(info_.hProcess, 0);
      WaitForSingleObject(info_.hProcess, 5000);
      CloseHandle(info_.hProcess);
    }
  }
  DWORD Pid() const { return info_.dwProcessId; }

 private:
  PROCESS_INFORMATION info_{};
};

ProcessKey Self() {
  const DWORD self = GetCurrentProcessId();
  return {self, Win32ProcessIdentity().ProcessCreationTime(self).value_or(0)};
}

HiddenPrograms ThisProgram() { return {{Self()}}; }

// A process id no process has.
constexpr DWORD kStranger = 0x7FFFFFF0;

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
    return [this, noEnumerator](std::function<void()> changed) {
      return std::make_unique<CoreAudioSessions>(
          [this, noEnumerator] {
            win::ComPtr<IMMDeviceEnumerator> e;
            if (!noEnumerator) devices.QueryInterface(__uuidof(IMMDeviceEnumerator), e.PutVoid());
            return e;
          },
          std::move(changed));
    };
  }
  AudioWorker& Worker(bool noEnumerator = false) {
    worker_ = std::make_unique<AudioWorker>(window_, kHiddenAudioMessage, Fakes(noEnumerator),
                                            [this](const std::vector<RecordedSession>& names) {
                                              recorded = names;
                                              return true;
                                            });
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
  std::vector<RecordedSession> recorded;  // what the worker last recorded
  HWND window_ = nullptr;
  std::unique_ptr<AudioWorker> worker_;
};

TEST_F(AudioLayer, TheHideMutesItsProgramsSessionsOnEveryDeviceAndTheRestoreUnmutes) {
  Child child;
  ASSERT_NE(child.Pid(), 0u);
  const DWORD self = GetCurrentProcessId();
  Device& speakers = devices.Add();
  Device& broken = devices.Add();
  Device& headset = devices.Add();
  broken.activateResult = E_ACCESSDENIED;  // logged; the other devices still count
  Session& video = speakers.Add(self, L"{speakers}|video");
  Session& before = speakers.Add(self, L"{speakers}|chime");
  before.muted = true;
  Session& other = speakers.Add(kStranger, L"{speakers}|other");
  Session& shared = speakers.Add(self, L"{speakers}|shared", AUDCLNT_S_NO_SINGLE_PROCESS);
  Session& refusing = headset.Add(self, L"{headset}|refusing");
  refusing.refusesMute = true;
  Session& service = headset.Add(child.Pid(), L"{headset}|service");  // a windowless child's

  AudioWorker& worker = Worker();
  worker.MuteProcesses(ThisProgram(), 7);
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_TRUE(video.muted);
  EXPECT_TRUE(service.muted);
  EXPECT_FALSE(other.muted);
  EXPECT_FALSE(shared.muted);
  EXPECT_FALSE(refusing.muted);
  EXPECT_EQ(Reports(), std::vector<WPARAM>{7});
  const std::vector<RecordedSession> muted = worker.MutedSessions(7);
  ASSERT_EQ(muted.size(), 2u);
  EXPECT_EQ(muted[0].id, "{speakers}|video");
  EXPECT_EQ(muted[0].appSessionId, "app|" + std::to_string(self));
  EXPECT_EQ(muted[0].processCreationTime, Self().created);
  EXPECT_EQ(muted[1].processId, child.Pid());
  EXPECT_EQ(recorded, muted);
  EXPECT_TRUE(worker.MutedSessions(6).empty());  // news of another hide is none of this one's
  // One manager per device for the whole hide, registered from the multithreaded apartment
  // and counted, so that the system may tell it of new sessions.
  EXPECT_EQ(speakers.Watchers(), 1);
  EXPECT_EQ(headset.Watchers(), 1);
  EXPECT_TRUE(speakers.Told());
  EXPECT_TRUE(headset.Told());

  worker.UnmuteAll();
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_FALSE(video.muted);
  EXPECT_FALSE(service.muted);
  EXPECT_TRUE(before.muted);  // muted before the hide: stays muted
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(speakers.Watchers(), 0);
  EXPECT_EQ(headset.Watchers(), 0);
  EXPECT_EQ(devices.client, nullptr);
}

TEST_F(AudioLayer, ASessionOpenedWhileHiddenIsMutedAlsoInAChildProcess) {
  Device& speakers = devices.Add();
  speakers.Add(GetCurrentProcessId(), L"page");
  AudioWorker& worker = Worker();
  worker.MuteProcesses(ThisProgram(), 1);
  ASSERT_TRUE(worker.Flush(10000));
  Reports();

  Child child;  // started during the hide, as a browser starts its audio service
  ASSERT_NE(child.Pid(), 0u);
  Session& video = speakers.Open(child.Pid(), L"video");
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_TRUE(video.muted);
  EXPECT_EQ(Reports(), std::vector<WPARAM>{1});
  EXPECT_EQ(worker.MutedSessions(1).size(), 2u);
  Session& stranger = speakers.Open(kStranger, L"stranger");
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_FALSE(stranger.muted);

  worker.UnmuteAll();
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_FALSE(video.muted);
}

TEST_F(AudioLayer, ASessionOnADeviceConnectedDuringTheHideIsMuted) {
  devices.Add().Add(GetCurrentProcessId(), L"speakers|page");
  AudioWorker& worker = Worker();
  worker.MuteProcesses(ThisProgram(), 2);
  ASSERT_TRUE(worker.Flush(10000));
  ASSERT_NE(devices.client, nullptr);

  Device& headset = devices.Connect();
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_EQ(headset.Watchers(), 1);
  Session& call = headset.Open(GetCurrentProcessId(), L"headset|call");
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_TRUE(call.muted);
  EXPECT_EQ(worker.MutedSessions(2).size(), 2u);

  worker.UnmuteAll();
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_FALSE(call.muted);
  EXPECT_EQ(headset.Watchers(), 0);
}

// The user unmutes a muted session in the mixer and mutes it again: it is theirs, and the
// restore leaves it muted; the others are unmuted.
TEST_F(AudioLayer, ASessionTheUserUnmutedAndMutedAnewStaysMuted) {
  Device& speakers = devices.Add();
  Session& video = speakers.Add(GetCurrentProcessId(), L"video");
  Session& music = speakers.Add(GetCurrentProcessId(), L"music");
  AudioWorker& worker = Worker();
  worker.MuteProcesses(ThisProgram(), 4);
  ASSERT_TRUE(worker.Flush(10000));
  ASSERT_TRUE(video.muted && music.muted);
  ASSERT_NE(video.events, nullptr);
  video.UserSets(false);
  video.UserSets(true);
  worker.UnmuteAll();
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_TRUE(video.muted);
  EXPECT_FALSE(music.muted);
  EXPECT_TRUE(recorded.empty());
  EXPECT_EQ(video.events, nullptr);  // no longer watched
}

// Under Wine the system lists no sessions; without a device, or without the audio service,
// nothing is muted either. The hide never waits for any of it.
TEST_F(AudioLayer, NoDeviceNoServiceOrNoSessionListMutesNothingAndReportsNothing) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    devices.devices.clear();
    if (round == 1) devices.Add().listResult = E_NOTIMPL;  // as Wine 8
    AudioWorker& worker = Worker(round == 2);
    worker.MuteProcesses(ThisProgram(), 3);
    worker.UnmuteAll();
    ASSERT_TRUE(worker.Flush(10000));
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(worker.MutedSessions(3).empty());
  }
}

// A run ended during a hide and its player was started again since: the new process's
// session of the same application is still muted (the system keeps the application's mute),
// and the start unmutes it.
TEST_F(AudioLayer, AStartUnmutesARecordedApplicationInItsNewProcess) {
  Device& speakers = devices.Add();
  const DWORD self = GetCurrentProcessId();
  Session& again = speakers.Add(self, L"player|new-instance");
  again.app = L"{speakers}|player.exe";
  again.muted = true;
  Session& unrecorded = speakers.Add(self, L"chime|self");
  unrecorded.muted = true;

  AudioWorker& worker = Worker();
  recorded = {{12, 34, "player|old-instance", "{speakers}|player.exe"},
              {13, 35, "", "{speakers}|not-running.exe"}};
  worker.UnmuteRecorded(recorded);
  ASSERT_TRUE(worker.Flush(10000));
  EXPECT_FALSE(again.muted);
  EXPECT_TRUE(unrecorded.muted);
  // Done: out of the record. Not running: kept for a later try.
  EXPECT_EQ(recorded, (std::vector<RecordedSession>{{13, 35, "", "{speakers}|not-running.exe"}}));
}

std::optional<HiddenRecord> StoredRecord() {
  std::optional<std::string> bytes = HiddenRecordFile().Read();
  return bytes ? DecodeHiddenRecord(*bytes) : std::nullopt;
}

bool RecordNames(const std::string& id) {
  const std::optional<HiddenRecord> record = StoredRecord();
  return record && std::any_of(record->sessions.begin(), record->sessions.end(),
                               [&](const RecordedSession& s) { return s.id == id; });
}

// The program as a whole, with "Mute hidden programs" on.
class ProgramAudio : public AudioLayer {
 protected:
  void SetUp() override {
    AudioLayer::SetUp();
    HiddenRecordFile().Remove();
    target_ = CreateWindowExW(0, L"STATIC", L"Audio target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                              10, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(target_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(target_);
    HiddenRecordFile().Remove();
    AudioLayer::TearDown();
  }
  HWND target_ = nullptr;
};

// Its hide mutes the sessions of the hidden window's process (this one) and of its windowless
// child, each written into the record before it is muted; its restore unmutes them and removes
// the record; a session muted before stays muted.
TEST_F(ProgramAudio, TheProgramRecordsEachSessionBeforeItMutesItAndTheRestoreUnmutes) {
  Child child;
  ASSERT_NE(child.Pid(), 0u);
  Device& speakers = devices.Add();
  const DWORD self = GetCurrentProcessId();
  Session& mine = speakers.Add(self, L"mine|self");
  Session& service = speakers.Add(child.Pid(), L"service|child");
  Session& before = speakers.Add(self, L"before|self");
  before.muted = true;
  Session& stranger = speakers.Add(kStranger, L"stranger");
  // A kill right after any mute must find the session in the record already.
  std::vector<std::string> mutedUnrecorded;
  for (Session* s : {&mine, &service})
    s->onMute = [&mutedUnrecorded, s] {
      const std::string id = win::WideToUtf8(s->id);
      if (!RecordNames(id)) mutedUnrecorded.push_back(id);
    };
  App app(KeyboardHook::InstallLowLevelHook, Fakes());
  ASSERT_TRUE(app.Options().Create(nullptr, nullptr));
  app.Options().SetHideListText(u"Audio target");

  app.CurrentSettings().muteHidden = false;  // off: the hide leaves the sound alone
  app.ToggleHide();
  EXPECT_EQ(app.AudioWork(), nullptr);
  app.ToggleHide();

  app.CurrentSettings().muteHidden = true;
  app.ToggleHide();
  ASSERT_FALSE(IsWindowVisible(target_));
  ASSERT_NE(app.AudioWork(), nullptr);
  ASSERT_TRUE(app.AudioWork()->Flush(10000));
  EXPECT_TRUE(mine.muted);
  EXPECT_TRUE(service.muted);
  EXPECT_FALSE(stranger.muted);
  EXPECT_TRUE(mutedUnrecorded.empty());
  const std::optional<HiddenRecord> record = StoredRecord();
  ASSERT_TRUE(record.has_value());
  ASSERT_EQ(record->windows.size(), 1u);
  EXPECT_EQ(record->windows[0].handle, reinterpret_cast<std::uintptr_t>(target_));
  EXPECT_EQ(record->sessions,
            (std::vector<RecordedSession>{
                {self, Self().created, "mine|self", "app|" + std::to_string(self)},
                {child.Pid(), Win32ProcessIdentity().ProcessCreationTime(child.Pid()).value_or(0),
                 "service|child", "app|" + std::to_string(child.Pid())}}));

  app.ToggleHide();
  ASSERT_TRUE(app.AudioWork()->Flush(10000));
  EXPECT_TRUE(IsWindowVisible(target_));
  EXPECT_FALSE(mine.muted);
  EXPECT_FALSE(service.muted);
  EXPECT_TRUE(before.muted);
  EXPECT_FALSE(StoredRecord().has_value());
}

// An audio service that hangs in an unmute: the program's end waits for it only within its
// limit, and the record, still naming the session, stays for the next start.
TEST_F(ProgramAudio, AHungUnmuteLetsTheProgramEndAndTheRecordStillNamesTheSession) {
  Device& speakers = devices.Add();
  Session& mine = speakers.Add(GetCurrentProcessId(), L"mine|self");
  win::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  mine.unmuteBlocks = release.get();
  App app(KeyboardHook::InstallLowLevelHook, Fakes());
  ASSERT_TRUE(app.Options().Create(nullptr, nullptr));
  app.Options().SetHideListText(u"Audio target");
  app.CurrentSettings().muteHidden = true;
  app.ToggleHide();
  ASSERT_TRUE(app.AudioWork()->Flush(10000));
  ASSERT_TRUE(mine.muted);

  app.ShutDown();  // returns although the unmute still hangs
  EXPECT_TRUE(IsWindowVisible(target_));
  EXPECT_TRUE(mine.muted);
  const std::optional<HiddenRecord> record = StoredRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->windows.empty());
  ASSERT_EQ(record->sessions.size(), 1u);
  EXPECT_EQ(record->sessions[0].id, "mine|self");

  // The service answers at last: the thread ends, and leaves the record alone.
  SetEvent(release.get());
  EXPECT_TRUE(app.AudioWork()->Stop(10000));
  EXPECT_TRUE(RecordNames("mine|self"));
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the shutdown's
}

// The session ends during a hide: the windows come back and the sound is unmuted before the
// system ends the program.
TEST_F(ProgramAudio, TheEndOfTheSessionDuringAHideUnmutes) {
  Device& speakers = devices.Add();
  Session& mine = speakers.Add(GetCurrentProcessId(), L"mine|self");
  App app(KeyboardHook::InstallLowLevelHook, Fakes());
  bool mutedWhileHidden = false, unmutedAtTheEnd = false, shown = false;
  std::thread user([&] {
    HWND options = nullptr;
    for (int i = 0; i < 500 && !options; ++i, Sleep(20))
      options = FindWindowW(kOptionsClass, kProgramTitle);
    HWND controller = FindWindowW(L"TForm2", L"Form2");
    SendMessageW(app.Options().Control(kHideListEdit), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"Audio target"));
    app.CurrentSettings().muteHidden = true;
    SendMessageW(options, WM_COMMAND, kHideMenuItem, 0);
    for (int i = 0; i < 500 && !mine.muted; ++i) Sleep(20);
    mutedWhileHidden = mine.muted && !IsWindowVisible(target_);
    SendMessageW(controller, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    SendMessageW(controller, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    unmutedAtTheEnd = !mine.muted;
    shown = IsWindowVisible(target_) != FALSE;
  });
  EXPECT_EQ(app.Run(SW_SHOWNORMAL), 0);  // the shutdown ended the message loop
  user.join();
  EXPECT_TRUE(mutedWhileHidden);
  EXPECT_TRUE(unmutedAtTheEnd);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(StoredRecord().has_value());
  RegDeleteTreeW(HKEY_CURRENT_USER, L"software\\Tarnwell\\Velmora");
}

}  // namespace
}  // namespace velmora
