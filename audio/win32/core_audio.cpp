#include "audio/win32/core_audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "hiding/win32/record_file.h"
#include "platform/win32/log.h"
#include "platform/win32/win.h"

namespace velmora {

namespace {

void LogAudio(const char* what, HRESULT hr) { win::LogFailure(what, static_cast<DWORD>(hr)); }

class CoreSession : public AudioSession {
 public:
  CoreSession(std::uint32_t processId, std::string id, win::ComPtr<ISimpleAudioVolume> volume)
      : processId_(processId), id_(std::move(id)), volume_(std::move(volume)) {}
  std::uint32_t ProcessId() const override { return processId_; }
  const std::string& Id() const override { return id_; }
  std::optional<bool> IsMuted() override {
    BOOL muted = FALSE;
    const HRESULT hr = volume_->GetMute(&muted);
    if (FAILED(hr)) return std::nullopt;  // the session has gone, typically
    return muted != FALSE;
  }
  bool SetMuted(bool muted) override {
    const HRESULT hr = volume_->SetMute(muted ? TRUE : FALSE, nullptr);
    if (FAILED(hr)) LogAudio(muted ? "muting an audio session" : "unmuting an audio session", hr);
    return SUCCEEDED(hr);
  }

 private:
  std::uint32_t processId_;
  std::string id_;
  win::ComPtr<ISimpleAudioVolume> volume_;
};

std::string SessionIdentity(IAudioSessionControl2* control) {
  LPWSTR text = nullptr;
  std::string id;
  // The instance identifier names this session instance; the plain identifier (the same for
  // every instance of a program) is a weaker stand-in where the first is missing.
  const bool got = SUCCEEDED(control->GetSessionInstanceIdentifier(&text)) ||
                   SUCCEEDED(control->GetSessionIdentifier(&text));
  const win::UniqueCoTaskMem<wchar_t> owned(text);
  if (got && text) id = win::WideToUtf8(text);
  return id;
}

}  // namespace

// Told by the audio system, on a thread of its own, that a session opened. It only hands
// the news on; it may outlive CoreAudioSessions while the system still holds it.
class CoreAudioSessions::Notifier final : public IAudioSessionNotification {
 public:
  explicit Notifier(std::function<void()> opened) : opened_(std::move(opened)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IAudioSessionNotification)) {
      *out = static_cast<IAudioSessionNotification*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE OnSessionCreated(IAudioSessionControl*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (opened_) opened_();
    return S_OK;
  }
  // No announcement reaches the owner after this returns.
  void Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_ = nullptr;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::mutex mutex_;
  std::function<void()> opened_;
};

win::ComPtr<IMMDeviceEnumerator> CoreAudioSessions::SystemEnumerator() {
  win::ComPtr<IMMDeviceEnumerator> enumerator;
  const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                      __uuidof(IMMDeviceEnumerator), enumerator.PutVoid());
  if (FAILED(hr)) LogAudio("the audio device enumerator", hr);
  return enumerator;
}

CoreAudioSessions::CoreAudioSessions(EnumeratorFactory factory, std::function<void()> sessionOpened)
    : factory_(std::move(factory)) {
  *notifier_.Put() = new Notifier(std::move(sessionOpened));
}

CoreAudioSessions::~CoreAudioSessions() {
  WatchNewSessions(false);
  // The system may still hold a reference of its own: what it calls then reaches no one.
  notifier_->Detach();
}

std::vector<win::ComPtr<IAudioSessionManager2>> CoreAudioSessions::Managers() {
  std::vector<win::ComPtr<IAudioSessionManager2>> managers;
  if (!enumerator_) enumerator_ = factory_();
  if (!enumerator_) return managers;
  win::ComPtr<IMMDeviceCollection> devices;
  HRESULT hr = enumerator_->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, devices.Put());
  if (FAILED(hr) || !devices) {
    LogAudio("listing the audio output devices", hr);
    return managers;
  }
  UINT count = 0;
  devices->GetCount(&count);
  for (UINT i = 0; i < count; ++i) {
    win::ComPtr<IMMDevice> device;
    win::ComPtr<IAudioSessionManager2> manager;
    if (FAILED(hr = devices->Item(i, device.Put())) ||
        FAILED(hr = device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr,
                                     manager.PutVoid()))) {
      LogAudio("opening the audio sessions of a device", hr);
      continue;
    }
    managers.push_back(std::move(manager));
  }
  return managers;
}

std::vector<std::unique_ptr<AudioSession>> CoreAudioSessions::List() {
  std::vector<std::unique_ptr<AudioSession>> sessions;
  for (win::ComPtr<IAudioSessionManager2>& manager : Managers()) {
    win::ComPtr<IAudioSessionEnumerator> list;
    HRESULT hr = manager->GetSessionEnumerator(list.Put());
    if (FAILED(hr) || !list) {
      LogAudio("listing the audio sessions of a device", hr);
      continue;
    }
    int count = 0;
    list->GetCount(&count);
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
      sessions.push_back(
          std::make_unique<CoreSession>(pid, SessionIdentity(control2.Get()), std::move(volume)));
    }
  }
  return sessions;
}

void CoreAudioSessions::WatchNewSessions(bool on) {
  for (win::ComPtr<IAudioSessionManager2>& manager : watched_)
    manager->UnregisterSessionNotification(notifier_.Get());
  watched_.clear();
  if (!on) return;
  for (win::ComPtr<IAudioSessionManager2>& manager : Managers()) {
    const HRESULT hr = manager->RegisterSessionNotification(notifier_.Get());
    if (FAILED(hr)) {
      LogAudio("watching for new audio sessions", hr);
      continue;
    }
    watched_.push_back(std::move(manager));
  }
}

// ---- the worker ------------------------------------------------------------------------

AudioWorker::SessionsFactory AudioWorker::SystemSessions() {
  return [](std::function<void()> sessionOpened) -> std::unique_ptr<AudioSessions> {
    return std::make_unique<CoreAudioSessions>(&CoreAudioSessions::SystemEnumerator,
                                               std::move(sessionOpened));
  };
}

AudioWorker::AudioWorker(HWND doneWindow, UINT doneMessage, SessionsFactory factory)
    : doneWindow_(doneWindow),
      doneMessage_(doneMessage),
      thread_([this, f = std::move(factory)]() mutable { Run(std::move(f)); }) {}

AudioWorker::~AudioWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AudioWorker::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_all();
}

void AudioWorker::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The audio service may not answer: the program does not wait for it beyond this.
  if (!idle_.wait_for(lock, std::chrono::seconds(5),
                      [this] { return queue_.empty() && !busy_ && !sessionOpened_; }))
    LogAudio("waiting for the audio work", static_cast<HRESULT>(WAIT_TIMEOUT));
}

void AudioWorker::Run(SessionsFactory factory) {
  // Core Audio announces sessions only to a multithreaded apartment.
  win::ComApartment com(COINIT_MULTITHREADED);
  if (!com.Joined()) LogAudio("COM for the audio thread", com.Result());
  sessions_ = factory([this] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sessionOpened_ = true;
    }
    wake_.notify_all();
  });
  audio_ = std::make_unique<HiddenAudio>(*sessions_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || sessionOpened_ || !queue_.empty(); });
    if (!queue_.empty() || sessionOpened_) {
      std::function<void()> work;
      if (!queue_.empty()) {
        work = std::move(queue_.front());
        queue_.pop_front();
      } else {
        sessionOpened_ = false;
        work = [this] {
          if (audio_->SessionsChanged() > 0) Publish();
        };
      }
      busy_ = true;
      lock.unlock();
      work();
      lock.lock();
      busy_ = false;
      idle_.notify_all();
      continue;
    }
    if (stopping_) break;
  }
  lock.unlock();
  // The audio objects belong to this thread's apartment: they go before it is left.
  audio_.reset();
  sessions_.reset();
}

void AudioWorker::Publish() {
  std::vector<HiddenAudio::Muted> muted = audio_->MutedSessions();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    publishedHide_ = hideNumber_;
    published_ = std::move(muted);
  }
  if (doneWindow_) PostMessageW(doneWindow_, doneMessage_, static_cast<WPARAM>(hideNumber_), 0);
}

void AudioWorker::MuteProcesses(std::vector<std::uint32_t> processIds, int hideNumber) {
  Post([this, ids = std::move(processIds), hideNumber] {
    hideNumber_ = hideNumber;
    if (audio_->MuteProcesses(ids) > 0) Publish();
  });
}

void AudioWorker::UnmuteAll() {
  Post([this] {
    audio_->UnmuteAll();
    std::lock_guard<std::mutex> lock(mutex_);
    published_.clear();
  });
}

void AudioWorker::UnmuteRecorded(HiddenRecord record, std::uint64_t currentBootId) {
  Post([this, r = std::move(record), currentBootId] {
    Win32ProcessIdentity identity;
    UnmuteRecordedSessions(r, currentBootId, *sessions_, identity);
  });
}

std::vector<HiddenAudio::Muted> AudioWorker::MutedSessions(int hideNumber) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hideNumber != publishedHide_) return {};
  return published_;
}

// ---- the processes behind windows ---------------------------------------------------------

std::vector<std::uint32_t> AudioProcessesOf(const std::vector<WindowHandle>& windows,
                                            const std::vector<std::uint32_t>& owners) {
  std::vector<std::uint32_t> processes;
  auto add = [&](std::uint32_t pid) {
    if (pid != 0 && std::find(processes.begin(), processes.end(), pid) == processes.end())
      processes.push_back(pid);
  };
  for (std::size_t i = 0; i < windows.size(); ++i) {
    HWND window = reinterpret_cast<HWND>(windows[i]);
    add(i < owners.size() ? owners[i] : 0);
    wchar_t className[64] = {};
    if (GetClassNameW(window, className, 64) == 0 ||
        std::wstring_view(className) != L"ApplicationFrameWindow")
      continue;
    // The frame belongs to the frame host; the sound comes from the app in its core window.
    HWND core = FindWindowExW(window, nullptr, L"Windows.UI.Core.CoreWindow", nullptr);
    DWORD pid = 0;
    if (core) GetWindowThreadProcessId(core, &pid);
    add(pid);
  }
  return processes;
}

}  // namespace velmora
