#pragma once

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace velmora {

// A failure that carries the message the user sees. The program's own failures throw this
// rather than std::runtime_error: the library's runtime_error keeps its message in the older
// copy-on-write string, which would bring a second copy of all the string code, and the
// library's random device with it, into a program that is otherwise free of them. The message
// is shared, so copying the error never allocates and never throws.
class MessageError : public std::exception {
 public:
  explicit MessageError(std::string message)
      : message_(std::make_shared<const std::string>(std::move(message))) {}

  const char* what() const noexcept override { return message_->c_str(); }

 private:
  std::shared_ptr<const std::string> message_;
};

}  // namespace velmora
