// Errors as values: a Result holds either a value or an Error, a French message with, when it
// answers a request, the HTTP status of that answer. A Result dropped unread does not compile.
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace qv {

struct Error {
  std::string message;
  int status = 0;  // the HTTP status when the error answers a request; 0 otherwise
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(v_); }
  T& value() & { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  const std::string& error() const { return std::get<Error>(v_).message; }
  int status() const { return std::get<Error>(v_).status; }
  const Error& failure() const { return std::get<Error>(v_); }

 private:
  std::variant<T, Error> v_;
};

using Status = Result<std::monostate>;
inline Status okStatus() { return std::monostate{}; }

}  // namespace qv
