// Target windows for the end-to-end tests, in a process of their own:
//   velmora_test_targets TITLE...
// One visible window per title (the wide calls, so any title can be given), then a message
// loop until the process is ended. Markers in a title change what its window does:
//   "[stubborn]"  the window shows itself again whenever it is hidden;
//   "[audio]"     the process plays silence on a shared-mode stream of the default output
//                 device, and the window tells how that stream's session stands in its
//                 property "VelmoraAudio" (see AudioState);
//   "[muted]"     with "[audio]": the process mutes its own session before anything else;
//   "[frame]"     the window is of the class of a Store app's frame, "ApplicationFrameWindow".
//   "[core]"      the window is of the class of a Store app's core window,
//                 "Windows.UI.Core.CoreWindow" (a test puts it inside a frame of another process);
//   "[owns]"      the window owns a visible box titled "Find what", of class "VelmoraTestOwned",
//                 as an editor owns its Find box.
#include <windows.h>
// after windows.h, which they need
#include <audioclient.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>
#include <shellapi.h>

#include <cwchar>

namespace {

constexpr UINT kShowAgain = WM_APP + 50;
constexpr UINT_PTR kAudioTimer = 1;

// The value of the property "VelmoraAudio": 0 not yet known, 1 no output device or no
// stream, 2 playing, 3 playing and muted. The property "VelmoraAudioSessions" is 1 when the
// system lists audio sessions to a program (Windows), 2 when it does not (Wine 8).
enum AudioState { kUnknown = 0, kNoAudio = 1, kPlaying = 2, kPlayingMuted = 3 };

IAudioClient* client = nullptr;
IAudioRenderClient* render = nullptr;
ISimpleAudioVolume* volume = nullptr;
UINT32 bufferFrames = 0;

bool StartAudio(bool muted, bool& sessionsListed) {
  IMMDeviceEnumerator* devices = nullptr;
  IMMDevice* device = nullptr;
  WAVEFORMATEX* format = nullptr;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&devices))) ||
      FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device)) ||
      FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                              reinterpret_cast<void**>(&client))) ||
      FAILED(client->GetMixFormat(&format)) ||
      FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 2000000, 0, format, nullptr)) ||
      FAILED(client->GetBufferSize(&bufferFrames)) ||
      FAILED(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render))) ||
      FAILED(client->GetService(__uuidof(ISimpleAudioVolume), reinterpret_cast<void**>(&volume))))
    return false;
  if (muted) volume->SetMute(TRUE, nullptr);
  BYTE* data = nullptr;
  if (SUCCEEDED(render->GetBuffer(bufferFrames, &data)))
    render->ReleaseBuffer(bufferFrames, AUDCLNT_BUFFERFLAGS_SILENT);
  IAudioSessionManager2* sessions = nullptr;
  IAudioSessionEnumerator* list = nullptr;
  sessionsListed = SUCCEEDED(device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr,
                                              reinterpret_cast<void**>(&sessions))) &&
                   SUCCEEDED(sessions->GetSessionEnumerator(&list));
  return SUCCEEDED(client->Start());
}

// Keeps the stream fed with silence and the windows' property up to date.
void CALLBACK AudioTick(HWND hwnd, UINT, UINT_PTR, DWORD) {
  UINT32 padding = 0;
  BYTE* data = nullptr;
  if (SUCCEEDED(client->GetCurrentPadding(&padding)) && padding < bufferFrames &&
      SUCCEEDED(render->GetBuffer(bufferFrames - padding, &data)))
    render->ReleaseBuffer(bufferFrames - padding, AUDCLNT_BUFFERFLAGS_SILENT);
  BOOL muted = FALSE;
  volume->GetMute(&muted);
  SetPropW(hwnd, L"VelmoraAudio",
           reinterpret_cast<HANDLE>(static_cast<INT_PTR>(muted ? kPlayingMuted : kPlaying)));
}

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SHOWWINDOW && !wParam && GetPropW(hwnd, L"VelmoraStubborn"))
    PostMessageW(hwnd, kShowAgain, 0, 0);
  if (message == kShowAgain) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"VelmoraTestTarget";
  RegisterClassW(&wc);
  WNDCLASSW frame = wc;
  frame.lpszClassName = L"ApplicationFrameWindow";
  RegisterClassW(&frame);
  WNDCLASSW core = wc;
  core.lpszClassName = L"Windows.UI.Core.CoreWindow";
  RegisterClassW(&core);
  WNDCLASSW owned = wc;
  owned.lpszClassName = L"VelmoraTestOwned";
  RegisterClassW(&owned);
  int count = 0;
  LPWSTR* titles = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; i < count; ++i) {
    const bool isFrame = std::wcsstr(titles[i], L"[frame]") != nullptr;
    const bool isCore = std::wcsstr(titles[i], L"[core]") != nullptr;
    const wchar_t* className = isFrame  ? frame.lpszClassName
                               : isCore ? core.lpszClassName
                                        : wc.lpszClassName;
    HWND w = CreateWindowExW(0, className, titles[i], WS_OVERLAPPEDWINDOW, 60 + i * 12, 60 + i * 12,
                             240, 120, nullptr, nullptr, instance, nullptr);
    if (std::wcsstr(titles[i], L"[stubborn]"))
      SetPropW(w, L"VelmoraStubborn", reinterpret_cast<HANDLE>(1));
    if (std::wcsstr(titles[i], L"[audio]")) {
      bool listed = false;
      const bool playing = StartAudio(std::wcsstr(titles[i], L"[muted]") != nullptr, listed);
      SetPropW(w, L"VelmoraAudioSessions",
               reinterpret_cast<HANDLE>(static_cast<INT_PTR>(listed ? 1 : 2)));
      if (playing)
        SetTimer(w, kAudioTimer, 50, AudioTick);
      else
        SetPropW(w, L"VelmoraAudio", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(kNoAudio)));
    }
    ShowWindow(w, SW_SHOWNOACTIVATE);
    if (std::wcsstr(titles[i], L"[owns]")) {
      HWND box = CreateWindowExW(WS_EX_TOOLWINDOW, owned.lpszClassName, L"Find what",
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU, 100 + i * 12, 100 + i * 12,
                                 200, 80, w, nullptr, instance, nullptr);
      ShowWindow(box, SW_SHOWNOACTIVATE);
    }
  }
  LocalFree(titles);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
