// The Windows side of "Mute hidden programs": the audio sessions of every active output
// device through Core Audio, and a thread of its own that does the audio work.
//
// Core Audio announces new sessions only to a program that registered for them from a
// multithreaded apartment, and only once that program has counted the sessions of the very
// session manager it registered with; its calls may take a while, or hang (a device going
// away, a busy audio service). So the user-interface thread, a single-threaded apartment,
// never touches it: it hands its requests to AudioWorker, whose thread joins the
// multithreaded apartment, and waits for that thread only within a limit.
#pragma once

#include <audiopolicy.h>
#include <mmdeviceapi.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/hidden_audio.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace velmora {

// Every session of every active render endpoint, through the device enumerator it is given
// (a test gives a fake one). To be used on one thread of the multithreaded apartment.
//
// While watching, it keeps one session manager per output device, registered for new
// sessions, and follows the devices: a device that becomes active (a headset plugged in, a
// new default device) gets its manager at the next listing, one that goes loses it.
class CoreAudioSessions : public AudioSessions {
 public:
  using EnumeratorFactory = std::function<win::ComPtr<IMMDeviceEnumerator>()>;
  // The system's device enumerator; an empty pointer where there is none (logged).
  static win::ComPtr<IMMDeviceEnumerator> SystemEnumerator();

  // changed runs on a thread of the audio system whenever, while watching, a session opens or
  // the output devices change: it must only hand the news on (the owner then lists again).
  CoreAudioSessions(EnumeratorFactory factory, std::function<void()> changed);
  ~CoreAudioSessions() override;
  CoreAudioSessions(const CoreAudioSessions&) = delete;
  CoreAudioSessions& operator=(const CoreAudioSessions&) = delete;

  std::vector<std::unique_ptr<AudioSession>> List() override;
  void WatchNewSessions(bool on) override;

 private:
  class Notifier;
  struct Watched {
    std::wstring deviceId;
    win::ComPtr<IAudioSessionManager2> manager;
    bool registered = false;
  };
  IMMDeviceEnumerator* Enumerator();
  // The active output devices with their ids.
  std::vector<std::pair<std::wstring, win::ComPtr<IMMDevice>>> ActiveDevices();
  void Watch(std::wstring deviceId, IMMDevice* device);
  void Unwatch(Watched& watched);
  void FollowDevices();

  EnumeratorFactory factory_;
  win::ComPtr<IMMDeviceEnumerator> enumerator_;
  win::ComPtr<Notifier> notifier_;  // made here, with the one reference this object holds
  bool watching_ = false;
  bool devicesWatched_ = false;  // the device notices are registered
  std::vector<Watched> watched_;
};

// The audio work of the hide and restore, on a thread of its own. Every call returns at once;
// the work runs in the order it was asked for. Whenever the sessions the record names change,
// doneMessage is posted to doneWindow (with the hide's number); MutedSessions then tells them.
class AudioWorker {
 public:
  using SessionsFactory =
      std::function<std::unique_ptr<AudioSessions>(std::function<void()> changed)>;
  // Writes what the record is to name, on the worker's thread; false when it could not.
  using RecordSessions = std::function<bool(const std::vector<RecordedSession>&)>;
  // The system's Core Audio.
  static SessionsFactory SystemSessions();

  // Without record, every session counts as recorded.
  AudioWorker(HWND doneWindow, UINT doneMessage, SessionsFactory factory = SystemSessions(),
              RecordSessions record = nullptr, HiddenAudio::ProcessSnapshot processes = nullptr);
  // Stop with kStopLimitMs, unless Stop was called.
  ~AudioWorker();
  AudioWorker(const AudioWorker&) = delete;
  AudioWorker& operator=(const AudioWorker&) = delete;

  // How long the program's end waits for the audio work.
  static constexpr DWORD kStopLimitMs = 2000;

  // The hide's programs: their sessions are muted now and as they open, until UnmuteAll.
  void MuteProcesses(HiddenPrograms programs, int hideNumber);
  void UnmuteAll();
  // The sessions a record left by a run that ended during a hide names.
  void UnmuteRecorded(std::vector<RecordedSession> sessions);
  // Waits until the work asked for so far is done, at most limitMs; false when the limit
  // passed first.
  bool Flush(DWORD limitMs = INFINITE);
  // Lets the work asked for so far finish and the thread end, waiting at most limitMs. False
  // when the limit passed first (a call into the audio system hangs): the thread is then let
  // go, and ends on its own once that call returns. It may still call record then, which must
  // by then refuse. May be called again, to wait once more.
  bool Stop(DWORD limitMs);

  // What the record names after the hide numbered hideNumber (empty for any other hide).
  std::vector<RecordedSession> MutedSessions(int hideNumber) const;

 private:
  struct State;
  void Post(std::function<void(State&)> work);

  // Shared with the thread, which may outlive this object after a Stop that timed out.
  std::shared_ptr<State> state_;
  win::Thread thread_;
  bool stopped_ = false;
};

}  // namespace velmora
