// Start-up decisions of the host: folders, browser, heartbeat watchdog, replacement of a
// running host and the proof that a running host is this user's own.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "http/client.h"

namespace qv {

constexpr const char* kProductName = "Orvane";
constexpr const char* kEditionLabel = "Nouveau";
constexpr const char* kPort = "47831";
constexpr const char* kListenHost = "127.0.0.1";
constexpr int kNoPageLimitSec = 120;
constexpr int kDefaultTimeoutSec = 180;

std::string listenAddress();  // "127.0.0.1:47831"
std::string baseUrl();        // "http://127.0.0.1:47831/"

using EnvFn = std::function<std::string(const char*)>;

struct Folders {
  std::string profileBase;
  std::string browserProfile;
  std::string config;
  std::string backup;
};
Folders computeFolders(const EnvFn& env, const std::string& home);

struct BrowserSearch {
  EnvFn env;
  std::function<bool(const std::string&)> exists;
  std::function<std::string(const std::string&)> onPath;
};
std::string findBrowser(const BrowserSearch& search);
// The window opens on the base address with a one-time opening code in its fragment
// ("#qvc=<code>"), which the page exchanges for its key (startup/auth.h). Without a code, the
// plain address.
std::vector<std::string> browserArguments(const std::string& profileFolder, const std::string& openingCode);
// The base address, with the opening code's fragment when there is one.
std::string windowAddress(const std::string& openingCode);

// What to tell the user when the browser launcher has ended: when it failed (non-zero
// exit code) before any page reached the host (no display, a broken browser), the window
// will never come, so the notice names ADDRESS for the user to open by hand. Empty when
// nothing needs saying.
std::string browserFailureNotice(int exitCode, std::int64_t lastHeartbeat, const std::string& address);

// QV_TIMEOUT: a positive integer of seconds, else 180.
int timeoutSec(const std::string& value);

// The verdict of one watchdog check; an empty message means "go on".
std::string heartbeatVerdict(std::int64_t start, std::int64_t now, std::int64_t last, int timeout);

struct WatchClock {
  std::function<std::int64_t()> now;      // Unix seconds
  std::function<void(int seconds)> sleep;
};
// Checks every 2 s until the page is gone; returns the log message that says why.
std::string watch(const WatchClock& clock, const std::atomic<std::int64_t>& lastHeartbeat,
                  const std::function<int()>& timeout);

using FetchFn = std::function<Result<http::ClientResponse>(const http::ClientRequest&)>;

struct ReplaceDeps {
  FetchFn fetch;
  std::function<void(int ms)> sleepMs;
  std::function<void()> killPortOwner;
};
// True when a host of another build held the port and was told to quit. The quit carries a
// proof under SECRET, which a host of this user honours; a host of another edition (another
// secret) or of an older build that refuses it is ended by its process id.
bool replaceOldServer(const std::string& ownVersion, const std::string& secret, const ReplaceDeps& deps);

// The running host's answer to a nonce: HMAC-SHA-256 of it under the user's host secret.
std::string proofFor(const std::string& secret, const std::string& nonce);
// Asks the host on the port to prove that it knows SECRET.
bool hostProvesSecret(const std::string& secret, const FetchFn& fetch);
// Asks the running host of this user for an opening code for a new window; empty when refused.
std::string askOpeningCode(const std::string& secret, const FetchFn& fetch);
// Reads the user's host secret from FOLDER, creating it at the first start; empty when it can
// be neither read nor made.
std::string loadHostSecret(const std::string& folder);
}  // namespace qv
