// The Windows side of "Mute hidden programs": the audio sessions of every active output
// device through Core Audio, and a thread of its own that does the audio work.
//
// Core Audio announces new sessions only to a program that registered for them from a
// multithreaded apartment, and its calls may take a while (a device going away, a busy audio
// service). So the user-interface thread, a single-threaded apartment, never touches it: it
// hands its requests to AudioWorker, whose thread joins the multithreaded apartment, and
// learns what was muted through a posted message.
#pragma once

#include <audiopolicy.h>
#include <mmdeviceapi.h>
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/hidden_audio.h"
#include "platform/win32/handles.h"

namespace velmora {

// Every session of every active render endpoint, through the device enumerator it is given
// (a test gives a fake one). To be used on one thread of the multithreaded apartment.
class CoreAudioSessions : public AudioSessions {
 public:
  using EnumeratorFactory = std::function<win::ComPtr<IMMDeviceEnumerator>()>;
  // The system's device enumerator; an empty pointer where there is none (logged).
  static win::ComPtr<IMMDeviceEnumerator> SystemEnumerator();

  // sessionOpened runs on a thread of the audio system whenever a session opens while
  // watching: it must only hand the news on.
  CoreAudioSessions(EnumeratorFactory factory, std::function<void()> sessionOpened);
  ~CoreAudioSessions() override;
  CoreAudioSessions(const CoreAudioSessions&) = delete;
  CoreAudioSessions& operator=(const CoreAudioSessions&) = delete;

  std::vector<std::unique_ptr<AudioSession>> List() override;
  void WatchNewSessions(bool on) override;

 private:
  class Notifier;
  std::vector<win::ComPtr<IAudioSessionManager2>> Managers();

  EnumeratorFactory factory_;
  win::ComPtr<IMMDeviceEnumerator> enumerator_;
  win::ComPtr<Notifier> notifier_;  // made here, with the one reference this object holds
  std::vector<win::ComPtr<IAudioSessionManager2>> watched_;
};

// The audio work of the hide and restore, on a thread of its own. Every call returns at once;
// the work runs in the order it was asked for. Whenever the set of sessions a hide muted
// changes, doneMessage is posted to doneWindow; MutedSessions then tells what is muted.
class AudioWorker {
 public:
  using SessionsFactory =
      std::function<std::unique_ptr<AudioSessions>(std::function<void()> sessionOpened)>;
  // The system's Core Audio.
  static SessionsFactory SystemSessions();

  AudioWorker(HWND doneWindow, UINT doneMessage, SessionsFactory factory = SystemSessions());
  // Finishes the work asked for (an unmute at exit, say) before it returns.
  ~AudioWorker();
  AudioWorker(const AudioWorker&) = delete;
  AudioWorker& operator=(const AudioWorker&) = delete;

  // The hide's processes: their sessions are muted now and as they open, until UnmuteAll.
  void MuteProcesses(std::vector<std::uint32_t> processIds, int hideNumber);
  void UnmuteAll();
  // A record left by a run that ended during a hide.
  void UnmuteRecorded(HiddenRecord record, std::uint64_t currentBootId);
  // Waits until the work asked for so far is done (for tests and the shutdown).
  void Flush();

  // What the hide numbered hideNumber has muted so far (empty for any other hide).
  std::vector<HiddenAudio::Muted> MutedSessions(int hideNumber) const;

 private:
  void Post(std::function<void()> work);
  void Run(SessionsFactory factory);
  void Publish();

  HWND doneWindow_;
  UINT doneMessage_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  bool sessionOpened_ = false;  // coalesces the system's announcements
  // Owned by the worker thread:
  std::unique_ptr<AudioSessions> sessions_;
  std::unique_ptr<HiddenAudio> audio_;
  int hideNumber_ = 0;
  // Shared, under mutex_:
  int publishedHide_ = 0;
  std::vector<HiddenAudio::Muted> published_;
  std::thread thread_;
};

// The processes whose sound a hidden window stands for: its owner, and for the frame of a
// Store app ("ApplicationFrameWindow"), the process of the app's core window inside it.
std::vector<std::uint32_t> AudioProcessesOf(const std::vector<WindowHandle>& windows,
                                            const std::vector<std::uint32_t>& owners);

}  // namespace velmora
