// The request handler of the loopback front: guards, routes and the small endpoints.
#include "http/front.h"

#include <nlohmann/json.hpp>

#include "http/page.h"

namespace qv::http {

namespace {

// Judges a request twice by the same guards: admit looks at the head alone and fixes the body
// limit, then handle checks the Host again and lets route pick the endpoint by its decoded path.
// Endpoints that need state call into Front; its heartbeat pointer and its callbacks, backupHead
// excepted, are used without a null check, so they must be set before requests arrive.
constexpr std::string_view kBackupPrefix = "/__qv/bk/";
// Every route but the backup's takes no body of use; a short one is read and ignored.
constexpr std::uint64_t kSmallBodyLimit = 4096;
const std::string kTextPlain = "text/plain; charset=utf-8";

Response refusal(int status, std::string body) {
  Response r = textResponse(status, kTextPlain, std::move(body));
  r.set("X-Content-Type-Options", "nosniff");
  return r;
}

Response forbidden() { return refusal(403, "forbidden\n"); }
Response notFound() { return refusal(404, "404 page not found\n"); }

Response noContent() {
  Response r;
  r.status = 204;
  return r;
}

// A browser sends a custom header across origins only after a CORS preflight, so a plain link or
// form on another site cannot carry this one.
bool hasXqv(const Request& request) { return request.header("X-QV").value_or("") == "1"; }

bool hostAccepted(const Front& front, const Request& request) {
  return request.header("Host").value_or("") == front.listenAddress;
}

// The bare prefix passes and yields an empty action, while "/__qv/bk" without the last slash ends
// in the 404.
bool isBackupPath(const std::string& path) { return path.size() > 8 && path.rfind(kBackupPrefix, 0) == 0; }

bool backupGuardsPass(const Front& front, const Request& request) {
  std::string origin = request.header("Origin").value_or("");
  // A request without Origin passes on X-QV alone; an Origin that is sent must match in full, so
  // "null" is refused.
  return hasXqv(request) && (origin.empty() || origin == "http://" + front.listenAddress);
}

Response route(const Front& front, Request& request) {
  auto path = request.path();
  if (!path) return notFound();

  if (isBackupPath(*path)) {
    if (!backupGuardsPass(front, request)) return forbidden();
    return front.backup(path->substr(kBackupPrefix.size()), request);
  }

  // The answer only points into front.page, so Front must outlive the sending and the string must
  // not change meanwhile.
  if (*path == "/" || *path == "/index.html") return fixedResponse(200, "text/html; charset=utf-8", front.page);
  if (*path == "/manifest.json") return fixedResponse(200, "application/manifest+json", front.manifest);
  if (*path == "/favicon.ico") return fixedResponse(200, "image/x-icon", front.icon);
  if (*path == "/sw.js") return textResponse(200, "application/javascript", std::string(kServiceWorkerScript));
  if (*path == "/__ver") return textResponse(200, kTextPlain, front.version);
  if (*path == "/__ping") {
    front.lastHeartbeat->store(front.nowSeconds());
    return noContent();
  }
  if (*path == "/__lan") {
    if (!hasXqv(request)) return forbidden();
    return textResponse(200, "application/json", lanJson(front.lanAddresses()));
  }
  if (*path == "/__quit") {
    // Another account could stop the host and take its port, and with it the school's origin.
    if (!hasXqv(request) || request.method != "POST" || !front.permits("quit", request)) return forbidden();
    front.quit();
    return noContent();
  }
  if (*path == "/__nonce" || *path == "/__code" || *path == "/__key") {
    if (!hasXqv(request)) return forbidden();
    std::string answer;
    if (*path == "/__nonce") answer = front.challenge();
    else if (request.method != "POST") return forbidden();
    else if (*path == "/__code") answer = front.permits("code", request) ? front.openCode() : std::string();
    else answer = front.keyForCode(request.header("X-QV-Code").value_or(""));
    // An empty string stands for a refusal by any of the callbacks above, so this one check turns
    // them all into a 403.
    if (answer.empty()) return forbidden();
    return textResponse(200, kTextPlain, answer);
  }
  if (*path == "/__proof") {
    // A second start asks this before it opens a window here (see lifecycle).
    std::string answer = hasXqv(request) ? front.proof(request.query("n")) : std::string();
    if (answer.empty()) return forbidden();
    return textResponse(200, kTextPlain, answer);
  }
  return notFound();
}

}  // namespace

std::string lanJson(const std::vector<std::string>& addresses) {
  nlohmann::json j;
  j["ipv4"] = addresses.empty() ? nlohmann::json(nullptr) : nlohmann::json(addresses);
  return j.dump();
}

Admission admit(const Front& front, const Request& head) {
  Admission verdict;
  // Holds unless backupHead gives a verdict, which replaces this one whole, limit included;
  // lengthy is therefore set after that assignment.
  verdict.bodyLimit = kSmallBodyLimit;
  auto path = head.path();
  if (!hostAccepted(front, head)) {
    verdict.refusal = forbidden();
  } else if (path && isBackupPath(*path)) {
    if (!backupGuardsPass(front, head))
      verdict.refusal = forbidden();
    else if (front.backupHead)
      verdict = front.backupHead(path->substr(kBackupPrefix.size()), head);
    // Backups, their keys and their uploads take long; heartbeats must not wait behind them.
    verdict.lengthy = true;
  } else if (path && *path == "/__lan") {
    verdict.lengthy = true;  // a scan of the network interfaces
  }
  // A chunked body declares no length and counts as 0 here; the server applies bodyLimit again
  // while reading it. A declared 5000 against 4096 is refused at once.
  if (!verdict.refusal && head.bodyLength.value_or(0) > verdict.bodyLimit)
    verdict.refusal = refusal(413, "payload too large\n");
  // The server sends this refusal without calling handle, so the header has to be added here too.
  if (verdict.refusal) verdict.refusal->set("Cache-Control", "no-store");
  return verdict;
}

Response handle(const Front& front, Request& request) {
  if (!hostAccepted(front, request)) {
    Response r = forbidden();
    r.set("Cache-Control", "no-store");
    return r;
  }
  Response r = route(front, request);
  // Replaces a Cache-Control that the backup callback may have set.
  r.set("Cache-Control", "no-store");
  return r;
}

}  // namespace qv::http
