#include "audio/win32/core_audio.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "audio/win32/processes.h"
#include "platform/win32/log.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {

void LogAudio(const char* what, HRESULT hr) { win::LogFailure(what, static_cast<DWORD>(hr)); }

// The mark this program puts on its own mute changes, so that a change the system reports
// with another mark, or none, is known to be someone else's.
constexpr GUID kOwnChange = {
    0x6b1f3c52, 0x0d4e, 0x4a8f, {0x9e, 0x21, 0x5c, 0x73, 0xa0, 0x14, 0xd8, 0x3b}};

// Told by the audio system, on a thread of its own, of a session's changes: notes whether
// someone else unmuted it.
class MuteWatch final : public IAudioSessionEvents {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IAudioSessionEvents)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IAudioSessionEvents*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float, BOOL muted, LPCGUID context) override {
    if (!muted && (!context || !IsEqualGUID(*context, kOwnChange))) unmutedElsewhere_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR, LPCGUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR, LPCGUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD, float*, DWORD, LPCGUID) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID, LPCGUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSessionDisconnected(AudioSessionDisconnectReason) override {
    return S_OK;
  }
  bool UnmutedElsewhere() const { return unmutedElsewhere_; }

 private:
  std::atomic<ULONG> refs_{1};
  std::atomic<bool> unmutedElsewhere_{false};
};

class CoreSession : public AudioSession {
 public:
  CoreSession(std::uint32_t processId, std::string id, std::string appId,
              win::ComPtr<IAudioSessionControl2> control, win::ComPtr<ISimpleAudioVolume> volume)
      : processId_(processId),
        id_(std::move(id)),
        appId_(std::move(appId)),
        control_(std::move(control)),
        volume_(std::move(volume)) {}
  ~CoreSession() override {
    if (watching_) control_->UnregisterAudioSessionNotification(watch_.Get());
  }
  std::uint32_t ProcessId() const override { return processId_; }
  const std::string& Id() const override { return id_; }
  const std::string& AppSessionId() const override { return appId_; }
  std::optional<bool> IsMuted() override {
    BOOL muted = FALSE;
    const HRESULT hr = volume_->GetMute(&muted);
    if (FAILED(hr)) return std::nullopt;  // the session has gone, typically
    return muted != FALSE;
  }
  bool SetMuted(bool muted) override {
    // Watched from the mute on, so that an unmute by the user is seen.
    if (muted && !watch_) {
      *watch_.Put() = new MuteWatch;
      watching_ = SUCCEEDED(control_->RegisterAudioSessionNotification(watch_.Get()));
    }
    const HRESULT hr = volume_->SetMute(muted ? TRUE : FALSE, &kOwnChange);
    if (FAILED(hr)) LogAudio(muted ? "muting an audio session" : "unmuting an audio session", hr);
    return SUCCEEDED(hr);
  }
  bool UnmutedElsewhere() const override { return watch_ && watch_->UnmutedElsewhere(); }

 private:
  std::uint32_t processId_;
  std::string id_;
  std::string appId_;
  win::ComPtr<IAudioSessionControl2> control_;
  win::ComPtr<ISimpleAudioVolume> volume_;
  win::ComPtr<MuteWatch> watch_;
  bool watching_ = false;
};

// A string a COM method hands out, as UTF-8; empty when the call failed.
template <class Call>
std::string ComString(Call call) {
  LPWSTR text = nullptr;
  const bool got = SUCCEEDED(call(&text));
  const win::UniqueCoTaskMem<wchar_t> owned(text);
  return got && text ? win::WideToUtf8(text) : std::string();
}

void ListSessionsOf(IAudioSessionManager2* manager,
                    std::vector<std::unique_ptr<AudioSession>>& sessions) {
  win::ComPtr<IAudioSessionEnumerator> list;
  HRESULT hr = manager->GetSessionEnumerator(list.Put());
  if (FAILED(hr) || !list) {
    LogAudio("listing the audio sessions of a device", hr);
    return;
  }
  // Counting is also what starts the manager's announcements of new sessions.
  int count = 0;
  if (FAILED(hr = list->GetCount(&count))) LogAudio("counting the audio sessions of a device", hr);
  for (int i = 0; i < count; ++i) {
    win::ComPtr<IAudioSessionControl> control;
    win::ComPtr<IAudioSessionControl2> control2;
    win::ComPtr<ISimpleAudioVolume> volume;
    if (FAILED(list->GetSession(i, control.Put())) ||
        FAILED(control->QueryInterface(__uuidof(IAudioSessionControl2), control2.PutVoid())) ||
        FAILED(control->QueryInterface(__uuidof(ISimpleAudioVolume), volume.PutVoid())))
      continue;
    DWORD pid = 0;
    // A session shared by several processes reports success with AUDCLNT_S_NO_SINGLE_PROCESS
    // and belongs to none of them alone: it is never muted.
    if (control2->GetProcessId(&pid) != S_OK || pid == 0) continue;
    IAudioSessionControl2* c = control2.Get();
    std::string id = ComString([c](LPWSTR* t) { return c->GetSessionInstanceIdentifier(t); });
    std::string appId = ComString([c](LPWSTR* t) { return c->GetSessionIdentifier(t); });
    sessions.push_back(std::make_unique<CoreSession>(pid, std::move(id), std::move(appId),
                                                     std::move(control2), std::move(volume)));
  }
}

}  // namespace

// Told by the audio system, on threads of its own, that a session opened or that the output
// devices changed. It only hands the news on; it may outlive CoreAudioSessions while the
// system still holds it.
class CoreAudioSessions::Notifier final : public IAudioSessionNotification,
                                          public IMMNotificationClient {
 public:
  explicit Notifier(std::function<void()> changed) : changed_(std::move(changed)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IAudioSessionNotification)) {
      *out = static_cast<IAudioSessionNotification*>(this);
    } else if (iid == __uuidof(IMMNotificationClient)) {
      *out = static_cast<IMMNotificationClient*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // IAudioSessionNotification
  HRESULT STDMETHODCALLTYPE OnSessionCreated(IAudioSessionControl*) override {
    Tell();
    return S_OK;
  }
  // IMMNotificationClient: whatever changes which devices are active.
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return Devices(); }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return Devices(); }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return Devices(); }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole, LPCWSTR) override {
    return flow == eRender ? Devices() : S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override {
    return S_OK;
  }

  bool TakeDevicesChanged() { return devicesChanged_.exchange(false); }
  // No announcement reaches the owner after this returns.
  void Detach() {
    win::Locked locked(lock_);
    changed_ = nullptr;
  }

 private:
  HRESULT Devices() {
    devicesChanged_ = true;
    Tell();
    return S_OK;
  }
  void Tell() {
    win::Locked locked(lock_);
    if (changed_) changed_();
  }
  std::atomic<ULONG> refs_{1};
  std::atomic<bool> devicesChanged_{false};
  win::SrwLock lock_;
  std::function<void()> changed_;
};

win::ComPtr<IMMDeviceEnumerator> CoreAudioSessions::SystemEnumerator() {
  win::ComPtr<IMMDeviceEnumerator> enumerator;
  const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                      __uuidof(IMMDeviceEnumerator), enumerator.PutVoid());
  if (FAILED(hr)) LogAudio("the audio device enumerator", hr);
  return enumerator;
}

CoreAudioSessions::CoreAudioSessions(EnumeratorFactory factory, std::function<void()> changed)
    : factory_(std::move(factory)) {
  *notifier_.Put() = new Notifier(std::move(changed));
}

CoreAudioSessions::~CoreAudioSessions() {
  WatchNewSessions(false);
  // The system may still hold a reference of its own: what it calls then reaches no one.
  notifier_->Detach();
}

IMMDeviceEnumerator* CoreAudioSessions::Enumerator() {
  if (!enumerator_) enumerator_ = factory_();
  return enumerator_.Get();
}

std::vector<std::pair<std::wstring, win::ComPtr<IMMDevice>>> CoreAudioSessions::ActiveDevices() {
  std::vector<std::pair<std::wstring, win::ComPtr<IMMDevice>>> active;
  IMMDeviceEnumerator* enumerator = Enumerator();
  if (!enumerator) return active;
  win::ComPtr<IMMDeviceCollection> devices;
  HRESULT hr = enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, devices.Put());
  if (FAILED(hr) || !devices) {
    LogAudio("listing the audio output devices", hr);
    return active;
  }
  UINT count = 0;
  devices->GetCount(&count);
  for (UINT i = 0; i < count; ++i) {
    win::ComPtr<IMMDevice> device;
    if (FAILED(hr = devices->Item(i, device.Put()))) {
      LogAudio("opening an audio output device", hr);
      continue;
    }
    IMMDevice* d = device.Get();
    std::string id = ComString([d](LPWSTR* t) { return d->GetId(t); });
    active.emplace_back(win::Utf8ToWide(id), std::move(device));
  }
  return active;
}

std::vector<std::unique_ptr<AudioSession>> CoreAudioSessions::List() {
  std::vector<std::unique_ptr<AudioSession>> sessions;
  if (watching_) {
    if (notifier_->TakeDevicesChanged()) FollowDevices();
    for (Watched& w : watched_) ListSessionsOf(w.manager.Get(), sessions);
    return sessions;
  }
  for (auto& [id, device] : ActiveDevices()) {
    win::ComPtr<IAudioSessionManager2> manager;
    const HRESULT hr =
        device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr, manager.PutVoid());
    if (FAILED(hr)) {
      LogAudio("opening the audio sessions of a device", hr);
      continue;
    }
    ListSessionsOf(manager.Get(), sessions);
  }
  return sessions;
}

// The manager is kept for the whole watch: the system announces new sessions only to the
// manager that was registered, and only after the sessions of that same manager were counted,
// which the next listing does.
void CoreAudioSessions::Watch(std::wstring deviceId, IMMDevice* device) {
  Watched watched{std::move(deviceId), {}, false};
  HRESULT hr = device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr,
                                watched.manager.PutVoid());
  if (FAILED(hr)) {
    LogAudio("opening the audio sessions of a device", hr);
    return;
  }
  hr = watched.manager->RegisterSessionNotification(notifier_.Get());
  if (FAILED(hr))
    LogAudio("watching for new audio sessions", hr);  // listed all the same
  else
    watched.registered = true;
  watched_.push_back(std::move(watched));
}

void CoreAudioSessions::Unwatch(Watched& watched) {
  if (watched.registered) watched.manager->UnregisterSessionNotification(notifier_.Get());
  watched.registered = false;
}

void CoreAudioSessions::FollowDevices() {
  std::vector<std::pair<std::wstring, win::ComPtr<IMMDevice>>> active = ActiveDevices();
  auto isActive = [&](const std::wstring& id) {
    return std::any_of(active.begin(), active.end(), [&](const auto& a) { return a.first == id; });
  };
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (isActive(it->deviceId)) {
      ++it;
    } else {
      Unwatch(*it);
      it = watched_.erase(it);
    }
  }
  for (auto& [id, device] : active) {
    const bool known = std::any_of(watched_.begin(), watched_.end(),
                                   [&](const Watched& w) { return w.deviceId == id; });
    if (!known) Watch(id, device.Get());
  }
}

void CoreAudioSessions::WatchNewSessions(bool on) {
  if (on == watching_) return;
  if (!on) {
    for (Watched& w : watched_) Unwatch(w);
    watched_.clear();
    if (devicesWatched_) Enumerator()->UnregisterEndpointNotificationCallback(notifier_.Get());
    devicesWatched_ = false;
    watching_ = false;
    return;
  }
  watching_ = true;
  IMMDeviceEnumerator* enumerator = Enumerator();
  if (!enumerator) return;
  // The device notices first: a device that comes between them and the listing below is
  // then followed at the next listing.
  const HRESULT hr = enumerator->RegisterEndpointNotificationCallback(notifier_.Get());
  devicesWatched_ = SUCCEEDED(hr);
  if (FAILED(hr)) LogAudio("watching the audio output devices", hr);
  notifier_->TakeDevicesChanged();
  for (auto& [id, device] : ActiveDevices()) Watch(id, device.Get());
}

// ---- the worker ------------------------------------------------------------------------

// Everything the worker's thread touches. The thread holds it too: after a Stop that timed
// out it outlives the AudioWorker.
struct AudioWorker::State final : MuteRecord {
  HWND doneWindow = nullptr;
  UINT doneMessage = 0;
  RecordSessions record;
  HiddenAudio::ProcessSnapshot processes;
  win::SrwLock lock;
  win::ConditionVariable wake;
  win::ConditionVariable idle;
  // Under lock:
  std::deque<std::function<void(State&)>> queue;
  bool busy = false;
  bool stopping = false;
  bool changed = false;  // coalesces the system's announcements
  int publishedHide = 0;
  std::vector<RecordedSession> published;
  // The thread's own:
  std::unique_ptr<AudioSessions> sessions;
  std::unique_ptr<HiddenAudio> audio;
  int hideNumber = 0;

  // Guards record, which a Stop that timed out takes away (its owner may be gone by the
  // time a hung call returns here).
  win::SrwLock recordLock;
  bool recordClosed = false;

  bool Record(const std::vector<RecordedSession>& names) override {
    win::Locked locked(recordLock);
    if (recordClosed) return false;
    return !record || record(names);
  }
  void Publish() {
    std::vector<RecordedSession> names = audio->Recorded();
    {
      win::Locked locked(lock);
      publishedHide = hideNumber;
      published = std::move(names);
    }
    if (doneWindow) PostMessageW(doneWindow, doneMessage, static_cast<WPARAM>(hideNumber), 0);
  }
  void Run(SessionsFactory& factory) {
    // Core Audio announces sessions only to a multithreaded apartment.
    win::ComApartment com(COINIT_MULTITHREADED);
    if (!com.Joined()) LogAudio("COM for the audio thread", com.Result());
    sessions = factory([this] {
      {
        win::Locked locked(lock);
        changed = true;
      }
      wake.WakeAll();
    });
    audio = std::make_unique<HiddenAudio>(*sessions, processes, *this);
    lock.Lock();
    for (;;) {
      while (!stopping && !changed && queue.empty()) wake.Wait(lock);
      std::function<void(State&)> work;
      if (!queue.empty()) {
        work = std::move(queue.front());
        queue.pop_front();
      } else if (changed && !stopping) {
        changed = false;
        work = [](State& s) {
          if (s.audio->SessionsChanged() > 0) s.Publish();
        };
      } else {
        break;
      }
      busy = true;
      lock.Unlock();
      work(*this);
      lock.Lock();
      busy = false;
      idle.WakeAll();
    }
    changed = false;
    lock.Unlock();
    idle.WakeAll();
    // The audio objects belong to this thread's apartment: they go before it is left.
    audio.reset();
    sessions.reset();
  }
};

AudioWorker::SessionsFactory AudioWorker::SystemSessions() {
  return [](std::function<void()> changed) -> std::unique_ptr<AudioSessions> {
    return std::make_unique<CoreAudioSessions>(&CoreAudioSessions::SystemEnumerator,
                                               std::move(changed));
  };
}

AudioWorker::AudioWorker(HWND doneWindow, UINT doneMessage, SessionsFactory factory,
                         RecordSessions record, HiddenAudio::ProcessSnapshot processes)
    : state_(std::make_shared<State>()) {
  state_->doneWindow = doneWindow;
  state_->doneMessage = doneMessage;
  state_->record = std::move(record);
  state_->processes =
      processes ? std::move(processes) : HiddenAudio::ProcessSnapshot(&TakeProcessSnapshot);
  if (!thread_.Start([state = state_, f = std::move(factory)]() mutable { state->Run(f); }))
    win::LogFailure("starting the audio thread");
}

AudioWorker::~AudioWorker() {
  if (!stopped_) Stop(kStopLimitMs);
}

bool AudioWorker::Stop(DWORD limitMs) {
  {
    win::Locked locked(state_->lock);
    state_->stopping = true;
  }
  state_->wake.WakeAll();
  stopped_ = true;
  if (thread_.Wait(limitMs)) return true;
  // The record stays as it is from here on, naming whatever may still be muted.
  win::Locked locked(state_->recordLock);
  state_->recordClosed = true;
  state_->record = nullptr;
  return false;
}

void AudioWorker::Post(std::function<void(State&)> work) {
  {
    win::Locked locked(state_->lock);
    if (state_->stopping) return;
    state_->queue.push_back(std::move(work));
  }
  state_->wake.WakeAll();
}

bool AudioWorker::Flush(DWORD limitMs) {
  const ULONGLONG deadline = GetTickCount64() + limitMs;
  win::Locked locked(state_->lock);
  State& s = *state_;
  while (!s.queue.empty() || s.busy || (s.changed && !s.stopping)) {
    if (!thread_.Started()) return false;
    DWORD wait = INFINITE;
    if (limitMs != INFINITE) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      wait = static_cast<DWORD>(deadline - now);
    }
    s.idle.Wait(s.lock, wait);
  }
  return true;
}

void AudioWorker::MuteProcesses(HiddenPrograms programs, int hideNumber) {
  Post([programs = std::move(programs), hideNumber](State& s) mutable {
    s.hideNumber = hideNumber;
    if (s.audio->MuteProcesses(std::move(programs)) > 0) s.Publish();
  });
}

void AudioWorker::UnmuteAll() {
  Post([](State& s) {
    const bool had = !s.audio->Recorded().empty();
    s.audio->UnmuteAll();
    if (had) s.Publish();
  });
}

void AudioWorker::UnmuteRecorded(std::vector<RecordedSession> sessions) {
  Post([sessions = std::move(sessions)](State& s) {
    if (s.audio->UnmuteRecorded(sessions) > 0) s.Publish();
  });
}

std::vector<RecordedSession> AudioWorker::MutedSessions(int hideNumber) const {
  win::Locked locked(state_->lock);
  if (hideNumber != state_->publishedHide) return {};
  return state_->published;
}

}  // namespace velmora
