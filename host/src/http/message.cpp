// Requests and answers of the local front.
#include "http/message.h"

#include <nlohmann/json.hpp>

namespace qv::http {

namespace {

// Takes apart the raw target and headers of a request and builds answers for the front. The path
// and the query are cut at their separators first and decoded afterwards, so an escaped separator
// stays data. Header names are compared with only ASCII letters folded, both when a request is
// read and when an answer's header is set.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view pathPart(std::string_view target) {
  // An absolute-form target ("http://host/path") names the same path.
  if (target.rfind("http://", 0) == 0) {
    auto slash = target.find('/', 7);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  return target.substr(0, target.find('?'));
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsNoCase(key, name)) return value;
  return std::nullopt;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must be there: in "%41" i + 2 is 2, below the size 3, while "%4" is malformed.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(char(hi * 16 + lo));
      // With the loop's own step this passes the whole escape, so decoded bytes are not scanned
      // again: "%2541" gives "%41".
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A plus stays a plus in a path; only query parts read it as a space.
std::optional<std::string> Request::path() const { return percentDecode(pathPart(target), false); }

std::string Request::query(std::string_view name) const {
  auto q = target.find('?');
  if (q == std::string::npos) return {};
  std::string_view rest = std::string_view(target).substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    auto eq = pair.find('=');
    // Without "=" the whole pair is the key. A malformed key is skipped and the search goes on.
    auto key = percentDecode(pair.substr(0, eq), true);
    if (key && *key == name) {
      if (eq == std::string_view::npos) return {};
      // A malformed value reads as empty, which callers cannot tell from an absent parameter.
      return percentDecode(pair.substr(eq + 1), true).value_or("");
    }
  }
  return {};
}

void Response::set(std::string name, std::string value) {
  for (auto& [key, old] : headers)
    if (equalsNoCase(key, name)) {
      old = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

Response textResponse(int status, std::string contentType, std::string body) {
  Response r;
  r.status = status;
  r.set("Content-Type", std::move(contentType));
  r.body = std::move(body);
  return r;
}

Response fixedResponse(int status, std::string contentType, std::string_view body) {
  Response r = textResponse(status, std::move(contentType), {});
  // Takes precedence over body when the answer is sent. Only the view is kept, so the caller's
  // bytes must stay in place until then.
  r.fixedBody = body;
  return r;
}

Response jsonError(int status, const std::string& message) {
  // A list made up of pairs that start with a string becomes a JSON object, not an array.
  nlohmann::json j = {{"error", message}, {"ok", false}};
  return textResponse(status, "application/json", j.dump());
}

}  // namespace qv::http
