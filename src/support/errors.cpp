/*
 * Renders an error as its name followed by its payload, such as Types.ParsingError("x").
 */
#include "support/errors.hpp"

namespace tally {

Error::Error(std::string name, std::vector<std::string> payload)
    : name_(std::move(name)), payload_(std::move(payload)) {}

std::string Error::describe() const {
  std::string out = name_;
  if (!payload_.empty()) {
    out += '(';
    for (std::size_t i = 0; i < payload_.size(); ++i) {
      if (i) out += ", ";
      out += payload_[i];
    }
    out += ')';
  }
  return out;
}

// The text lives in what_, so the pointer holds until the next call; if building it throws, the
// bare name serves.
const char* Error::what() const noexcept {
  try {
    what_ = describe();
  } catch (...) {
    return name_.c_str();
  }
  return what_.c_str();
}

std::string Error::quoted(const std::string& s) { return "\"" + s + "\""; }

// The base is built first, so quoted reads message before it is moved.
MessageError::MessageError(std::string name, std::string message)
    : Error(std::move(name), {quoted(message)}), message_(std::move(message)) {}

}  // namespace tally
