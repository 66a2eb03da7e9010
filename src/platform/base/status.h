// Status and Result: how an error crosses a folder.
//
// A function that can fail for reasons outside the caller's control (a file, a peer, a script,
// the disk) answers a Status, or a Result<T> that holds either its value or the Status that says
// why there is none. Both are [[nodiscard]]: a caller handles the error, hands it on, or says that
// it ignores it with `.IgnoreError()`. The message is the text a user or a script sees; an error
// may also carry its cause (the lower-level error behind it), which logs show after the message.
// The facade that scripts see logs an error once and answers its neutral result (false, absent,
// empty).
//
// Header only, no dependencies: every folder, the lowest included, may use it.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace kingdoms {

class [[nodiscard]] Status {
 public:
  // The success value; also what a default-constructed Status is.
  Status() = default;
  static Status Ok() { return Status(); }
  // REQUIRES: `message` is not empty (an empty message would read as success).
  static Status Error(std::string message, std::string cause = {}) {
    assert(!message.empty());
    Status status;
    status.message_ = std::move(message);
    if (status.message_.empty()) status.message_ = "unknown error";
    status.cause_ = std::move(cause);
    return status;
  }

  bool ok() const { return message_.empty(); }
  explicit operator bool() const { return ok(); }
  // Empty when ok().
  const std::string& message() const { return message_; }
  // The lower-level error behind this one; often empty.
  const std::string& cause() const { return cause_; }
  // The message followed by the cause, for a log line.
  std::string Describe() const { return cause_.empty() ? message_ : message_ + ": " + cause_; }

  // A new error whose message is `context` + ": " + this message; success stays success.
  Status WithContext(const std::string& context) const {
    return ok() ? Status() : Error(context + ": " + message_, cause_);
  }

  // Marks a status as deliberately not looked at.
  void IgnoreError() const {}

 private:
  std::string message_;
  std::string cause_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // REQUIRES: !error.ok().
  Result(Status error) : error_(std::move(error)) {  // NOLINT(google-explicit-constructor)
    assert(!error_.ok());
    if (error_.ok()) error_ = Status::Error("no value");
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  T value_or(T fallback) const& { return ok() ? *value_ : std::move(fallback); }
  T value_or(T fallback) && { return ok() ? std::move(*value_) : std::move(fallback); }

  // Ok when a value is held.
  const Status& status() const { return error_; }
  const std::string& error() const { return error_.message(); }

  void IgnoreError() const {}

 private:
  std::optional<T> value_;
  Status error_;
};

}  // namespace kingdoms
