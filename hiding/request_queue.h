// The user's requests to hide, show and open windows, in the one order they arrived, one at a
// time: the hot keys, the tray icon and its menu, the Hide button and the commands that a
// second start hands over all pass through one queue on the user-interface thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace velmora {

enum class Request : std::uint8_t {
  kHideKey,     // the hide hot key: toggles
  kOptionsKey,  // the Options hot key
  kToggle,      // the tray icon, the menu's Hide item, the Hide button, /toggle
  kHide,        // /hide
  kShow,        // /show
  kOptions,     // the menu's Options item, /options
  kExit,        // the menu's Exit item, /exit, the taskbar button's Close
};

class RequestQueue {
 public:
  // run carries out one request; failed is told the message of a request that threw, and the
  // requests behind it still run.
  RequestQueue(std::function<void(Request)> run, std::function<void(const std::string&)> failed);

  // Queues the request behind those before it and, unless one is running already, runs the
  // queue until it is empty: the request has been carried out when this returns. Called while
  // a request runs (from a message loop inside it), it only queues: nothing runs inside a
  // request, and the request waits its turn.
  void Submit(Request request);
  // True while a request runs: a caller that must answer only once its request has run asks
  // again later instead of queueing.
  bool Running() const { return running_; }
  std::size_t Waiting() const { return waiting_.size(); }
  // Drops what waits, and takes nothing more: the program ends.
  void Close();

 private:
  std::function<void(Request)> run_;
  std::function<void(const std::string&)> failed_;
  std::deque<Request> waiting_;
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace velmora
