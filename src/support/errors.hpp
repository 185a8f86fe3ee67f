// The error kinds of the system. Every failure is a thrown `Error`; only the
// driver catches them and reports the escaping ones as
// "Fatal error: exception <describe()>" (see fatal.hpp).
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace tally {

// Base of every thrown error. `name` is the qualified name under which the
// error is reported; `payload` holds the already rendered values it carries
// (a string in double quotes, an integer in decimal, anything else "_").
class Error : public std::exception {
 public:
  Error(std::string name, std::vector<std::string> payload);
  const std::string& name() const noexcept { return name_; }
  const std::vector<std::string>& payload() const noexcept { return payload_; }
  // The name followed, when there is a payload, by "(v1, v2, ...)".
  std::string describe() const;
  const char* what() const noexcept override;

  // Renders a string payload: the text between double quotes, unescaped.
  static std::string quoted(const std::string& s);

 private:
  std::string name_;
  std::vector<std::string> payload_;
  mutable std::string what_;
};

// An error that carries one message string.
class MessageError : public Error {
 public:
  MessageError(std::string name, std::string message);
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// The system's own error kinds.
struct LexingError : MessageError {
  explicit LexingError(std::string m) : MessageError("Types.LexingError", std::move(m)) {}
};
struct ParsingError : MessageError {
  explicit ParsingError(std::string m) : MessageError("Types.ParsingError", std::move(m)) {}
};
struct SemanticError : MessageError {
  explicit SemanticError(std::string m) : MessageError("Types.SemanticError", std::move(m)) {}
};
struct NotImplemented : MessageError {
  explicit NotImplemented(std::string m) : MessageError("Types.NotImplemented", std::move(m)) {}
};
struct Usage : Error {
  Usage() : Error("Types.Usage", {}) {}
};
struct Version : Error {
  Version() : Error("Types.Version", {}) {}
};
struct FileFormat : Error {
  FileFormat() : Error("Types.FileFormat", {}) {}
};

// The platform's errors, under the names the fatal-error path prints.
struct InvalidArgument : MessageError {
  explicit InvalidArgument(std::string m) : MessageError("Invalid_argument", std::move(m)) {}
};
struct Failure : MessageError {
  explicit Failure(std::string m) : MessageError("Failure", std::move(m)) {}
};
struct SysError : MessageError {
  explicit SysError(std::string m) : MessageError("Sys_error", std::move(m)) {}
};
struct NotFound : Error {
  NotFound() : Error("Not_found", {}) {}
};
struct DivisionByZero : Error {
  DivisionByZero() : Error("Division_by_zero", {}) {}
};
// The control-flow error "Exit" (thrown by `solve` and caught by its callers).
struct ExitError : Error {
  ExitError() : Error("Exit", {}) {}
};
struct StackOverflow : Error {
  StackOverflow() : Error("Stack_overflow", {}) {}
};
// An operation on numbers with infinities that has no defined result
// ("add", "sub", "inv" or "div").
struct OperationUndefined : MessageError {
  explicit OperationUndefined(std::string op)
      : MessageError("Domain.OperationUndefined", std::move(op)) {}
};

}  // namespace tally
