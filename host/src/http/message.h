// Requests and answers of the local front, independent of the server library.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  Headers headers;
  std::string body;
  // The body's length as the head declares it; none when the body comes in chunks.
  std::optional<std::uint64_t> bodyLength = 0;

  // First header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;
  // The path without the query string, percent-decoded; nullopt when malformed.
  std::optional<std::string> path() const;
  // First value of a query parameter, percent-decoded; empty when absent.
  std::string query(std::string_view name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // A body that outlives every answer (the page, the manifest), sent as it lies: thousands of
  // clients that ask for the page and never read it cannot make the host hold a copy each.
  std::optional<std::string_view> fixedBody;

  std::string_view text() const { return fixedBody ? *fixedBody : std::string_view(body); }

  void set(std::string name, std::string value);
};

// The verdict on a request's head, given before any of its body is read.
struct Admission {
  // Sent at once when present: the body is not read and the connection closes after it.
  std::optional<Response> refusal;
  std::uint64_t bodyLimit = 0;  // the largest body the route takes
  bool lengthy = false;         // may take long: answered away from the threads that serve heartbeats
};

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

Response textResponse(int status, std::string contentType, std::string body);
// The same for a body that outlives the answer.
Response fixedResponse(int status, std::string contentType, std::string_view body);
// {"ok":false,"error":message} with the given status.
Response jsonError(int status, const std::string& message);

}  // namespace qv::http
