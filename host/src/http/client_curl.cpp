// The HTTP client through libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "http/client.h"

namespace qv::http {

namespace {

// One blocking request runs on a fresh curl handle, with the reply's body gathered by a write
// callback into a sink on the caller's stack. The sink holds the size limit and notes when it was
// reached, which lets the end of the request tell a deliberate stop from a real failure. HTTP
// error statuses come back as ordinary responses; only transfer failures become errors.
struct Sink {
  std::string body;
  std::size_t max = 0;
  bool truncated = false;
};

// With a limit of 10, 8 bytes held and 5 arriving, 2 are kept and the transfer stops. The body
// never exceeds the limit, so the room left cannot wrap.
std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  std::size_t room = sink->max - sink->body.size();
  if (n > room) {
    sink->body.append(data, room);
    sink->truncated = true;
    return 0;  // stops the transfer: the rest is not wanted
  }
  sink->body.append(data, n);
  return n;
}

}  // namespace

Result<ClientResponse> fetch(const ClientRequest& request) {
  static std::once_flag once;
  // Global set-up must run once, even when several threads make their first request together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  CURL* curl = curl_easy_init();
  if (!curl) return Error{"client HTTP indisponible"};
  Sink sink;
  sink.max = request.maxBody;
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "POST" || !request.body.empty()) {
    // curl keeps this pointer without copying, so the body must stay alive until the transfer
    // ends. The explicit size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(std::max(request.timeoutMs, 0)));
  if (request.stallMs > 0) {
    // A handshake that stops moving is no progress either.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.stallMs));
    // Less than a byte a second over the whole window counts as no progress.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, rounded down: 1500 ms gives 1. The minimum of 1 matters because 0 would
    // switch the check off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(request.stallMs / 1000, 1)));
  }
  if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for time-outs, which is unsuited to threaded programs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Bypasses any proxy named in the environment, for every host.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  // The status must be read before the handle is freed.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // A write error caused by the size limit counts as success, with the shortened body.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.truncated)) return Error{curl_easy_strerror(rc)};
  return ClientResponse{int(status), std::move(sink.body)};
}

}  // namespace qv::http
