#include "hiding/request_queue.h"

#include <exception>
#include <utility>

namespace velmora {

RequestQueue::RequestQueue(std::function<void(Request)> run,
                           std::function<void(const std::string&)> failed)
    : run_(std::move(run)), failed_(std::move(failed)) {}

void RequestQueue::Submit(Request request) {
  if (closed_) return;
  waiting_.push_back(request);
  if (running_) return;
  running_ = true;
  while (!waiting_.empty() && !closed_) {
    const Request next = waiting_.front();
    waiting_.pop_front();
    try {
      run_(next);
    } catch (const std::exception& e) {
      if (failed_) failed_(e.what());
    } catch (...) {
      if (failed_) failed_("Unknown error");
    }
  }
  running_ = false;
}

void RequestQueue::Close() {
  closed_ = true;
  waiting_.clear();
}

}  // namespace velmora
