// The request handler of the loopback front: guards, routes and the small endpoints.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace qv::http {

struct Front {
  std::string listenAddress;  // "127.0.0.1:47831"
  std::string page;           // delivered page
  std::string manifest;
  std::string icon;  // "/favicon.ico", asked by the browser on every load
  std::string version;
  std::atomic<std::int64_t>* lastHeartbeat = nullptr;
  std::function<std::int64_t()> nowSeconds;
  std::function<std::vector<std::string>()> lanAddresses;
  // Answers "/__qv/bk/<action>"; receives the action (possibly empty) and may take the body.
  std::function<Response(const std::string& action, Request&)> backup;
  // Judges the head of a "/__qv/bk/<action>" request that passed the front's guards, before
  // its body is read: the page key, the action's body limit. Absent: small bodies only.
  std::function<Admission(const std::string& action, const Request& head)> backupHead;
  // Proof that this host knows the user's host secret, for a nonce; empty when refused.
  std::function<std::string(const std::string& nonce)> proof;
  // Ends the process shortly after the answer went out.
  std::function<void()> quit;
  // Whether the caller may do ACTION ("quit", "code"): it proves that it holds this user's host
  // secret, or (quit only) it is a page this host opened (startup/auth.h).
  std::function<bool(const std::string& action, const Request&)> permits;
  // A fresh challenge for that proof; a new one-time opening code for a window; the page key
  // for an opening code (empty when refused).
  std::function<std::string()> challenge;
  std::function<std::string()> openCode;
  std::function<std::string(const std::string& code)> keyForCode;
};

// Judges a request's head before any of its body is read: the Host, X-QV and Origin guards,
// the backup's own, and how large a body the route takes.
Admission admit(const Front& front, const Request& head);
Response handle(const Front& front, Request& request);

// {"ipv4":[...]} or {"ipv4":null} when there is none.
std::string lanJson(const std::vector<std::string>& addresses);

}  // namespace qv::http
