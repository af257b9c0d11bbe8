/*
 * Answers the page's calls as plain values: a request passes the Host and Origin guards in handle,
 * then call picks the route, authorised checks the bearer token or the session cookie, and the
 * table store does the work. Sessions sit in a map from cookie value to last use: a right token
 * adds one, an accepted cookie renews it, logout or idling drops it. One mutex covers that map and
 * the store calls; authorised takes and releases it before call locks it again.
 */
#include "bridge.h"

#include <algorithm>

#include "common/encoding.h"

namespace qv::bridge {

namespace {

using nlohmann::json;

Response answer(int status, const json& body) {
  Response r;
  r.status = status;
  r.body = body.dump();
  return r;
}

Response failure(int status, const std::string& message) {
  return answer(status, json{{"ok", false}, {"error", message}});
}

std::string pathOf(const std::string& target) {
  return target.substr(0, target.find('?'));
}

bool startsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

}  // namespace

// Splits the header at each ';' and takes the first part that begins with the name and '='. In
// "autre=1; qvpont=s1" the first part ends at 7, the next starts at 8, loses its leading space and
// gives "s1".
std::string cookieValue(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(at, end - at);
    part.erase(0, part.find_first_not_of(' '));
    if (startsWith(part, name + "=")) return part.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

Bridge::Bridge(std::string token, int port, std::vector<std::string> pageOrigins, TableStore& store,
               RandomText random, Clock clock)
    : token_(std::move(token)), port_(port), pageOrigins_(std::move(pageOrigins)), store_(store),
      random_(std::move(random)), clock_(std::move(clock)) {}

Response Bridge::handle(const Request& request) {
  // Only this computer's names: a page elsewhere that points a name of its own at 127.0.0.1
  // still sends its own name.
  const std::string port = ":" + std::to_string(port_);
  // A browser leaves the default port out of Host, so on port 80 the bare names count too.
  const bool named = request.host == "127.0.0.1" + port || request.host == "localhost" + port ||
                     (port_ == 80 && (request.host == "127.0.0.1" || request.host == "localhost"));
  if (!named) {
    return failure(403, "Adresse du pont refusée.");
  }
  const bool pageOrigin =
      std::find(pageOrigins_.begin(), pageOrigins_.end(), request.origin) != pageOrigins_.end();
  // "null" is a page opened from a file: it may call with the token, never with a cookie.
  if (!request.origin.empty() && !pageOrigin && request.origin != "null") {
    return failure(403, "Origine refusée.");
  }
  Response r;
  // A preflight carries neither cookie nor token, so it is answered here, before call could refuse
  // it with 401.
  if (request.method == "OPTIONS") {
    r.status = 204;
    r.headers["Access-Control-Allow-Methods"] = "GET, POST";
    r.headers["Access-Control-Allow-Headers"] = "Content-Type, Authorization";
    r.headers["Access-Control-Allow-Private-Network"] = "true";
    r.headers["Access-Control-Max-Age"] = "600";
  } else {
    r = call(request);
  }
  // Set on failures from call as well, or the page could not read why it got a 401. The origin is
  // echoed because browsers refuse "*" for calls with credentials, and Vary keeps caches from
  // reusing the answer for another origin.
  if (!request.origin.empty()) {
    r.headers["Access-Control-Allow-Origin"] = request.origin;
    if (pageOrigin) r.headers["Access-Control-Allow-Credentials"] = "true";
    r.headers["Vary"] = "Origin";
  }
  r.headers["Cache-Control"] = "no-store";
  if (r.status != 204) r.headers["Content-Type"] = "application/json; charset=utf-8";
  return r;
}

// A bearer header decides alone: a wrong token is refused without a look at the cookie.
bool Bridge::authorised(const Request& request) {
  const std::string bearer = "Bearer ";
  if (startsWith(request.authorization, bearer)) {
    return constantTimeEqual(request.authorization.substr(bearer.size()), token_);
  }
  if (request.origin == "null") return false;
  const std::string id = cookieValue(request.cookie, kCookie);
  if (id.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  // Idle sessions go before the comparison, so a cookie unused for more than 12 hours is refused;
  // at exactly 12 hours it still counts.
  std::erase_if(sessions_, [&](const auto& s) { return now - s.second > kSessionIdle; });
  // Every live session is compared whole, so the time taken tells nothing of a guessed cookie.
  bool found = false;
  for (auto& [known, seen] : sessions_) {
    if (constantTimeEqual(known, id)) {
      seen = now;
      found = true;
    }
  }
  return found;
}

Response Bridge::openSession(const Request& request) {
  // With exceptions off, unreadable JSON becomes a discarded value, which is no object; it ends as
  // an empty token, like a missing or non-text "jeton".
  json body = json::parse(request.body, nullptr, false);
  const std::string given = body.is_object() && body.contains("jeton") && body["jeton"].is_string()
                                ? body["jeton"].get<std::string>()
                                : std::string();
  if (!constantTimeEqual(given, token_)) {
    return failure(403, "Jeton incorrect : recopiez le jeton affiché par le pont au premier lancement.");
  }
  const std::string id = random_();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_[id] = clock_();
  }
  Response r = answer(200, json{{"ok", true}});
  r.headers["Set-Cookie"] = std::string(kCookie) + "=" + id + "; Path=/; HttpOnly; SameSite=Strict";
  return r;
}

Response Bridge::call(const Request& request) {
  const std::string path = pathOf(request.target);
  const bool post = request.method == "POST";
  if (path == "/api/session" && post) return openSession(request);
  // Logout asks for no authorisation: an unknown or missing cookie erases nothing and still gets
  // 200.
  if (path == "/api/logout" && post) {
    const std::string id = cookieValue(request.cookie, kCookie);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!id.empty()) sessions_.erase(id);
    }
    Response r = answer(200, json{{"ok", true}});
    r.headers["Set-Cookie"] = std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0";
    return r;
  }
  const bool known = (path == "/api/ping" && request.method == "GET") ||
                     (path == "/api/pull" && request.method == "GET") || (path == "/api/push" && post);
  if (!known) return failure(404, "Appel inconnu.");
  // Must come before the lock below: authorised locks the same mutex, which is not recursive.
  if (!authorised(request)) return failure(401, "Session fermée ou jeton invalide.");

  // One database call at a time: a push and a pull never cross in the file.
  std::lock_guard<std::mutex> lock(mutex_);
  Result<json> result = Error{"", 500};
  if (path == "/api/ping") {
    result = store_.describe();
  } else if (path == "/api/pull") {
    result = store_.readAll();
  } else {
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("tables") || !body["tables"].is_array()) {
      return failure(400, "Envoi illisible : un objet avec « tables » est attendu.");
    }
    result = store_.replace(body["tables"]);
  }
  // A store error without a status goes out as 500.
  if (!result) return failure(result.status() ? result.status() : 500, result.error());
  json out = result.value();
  out["ok"] = true;
  return answer(200, out);
}

}  // namespace qv::bridge
