// Start-up decisions of the host: folders, browser, heartbeat watchdog, replacement of a
// running host and the proof that a running host is this user's own.
#include "startup/lifecycle.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "common/encoding.h"
#include "crypto/crypto.h"
#include "platform/platform.h"
#include "startup/auth.h"

namespace qv {

namespace {
// Gathers what a start decides: which folders and browser to use, whether to replace a host
// already on the port, and when to stop for lack of a page. Requests to a running host go through
// call, which turns every failure into an empty string, so the checks built on it treat silence as
// a refusal. The secret from loadHostSecret underlies both directions of proof: hostProvesSecret
// tests the running host, while proven shows that host who is asking. System access arrives mostly
// as function parameters, except for the secret's file and the random source.
constexpr std::size_t kProbeBytes = 400;
constexpr int kProbeTimeoutMs = 1500;
constexpr int kQuitGraceMs = 600;
constexpr const char* kSecretFile = "hote.cle";
constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kNonceBytes = 16;
constexpr const char* kProofContext = "orvane-proof|";
// A flood of challenges from another account can push ours out between asking and answering.
constexpr int kProofTries = 3;
constexpr int kWatchEverySec = 2;

// A failed fetch, a status other than 200 and an empty 200 answer all come back as the same empty
// string, so callers cannot tell them apart.
std::string call(const FetchFn& fetch, const std::string& method, const std::string& path, http::Headers headers = {}) {
  http::ClientRequest req;
  req.method = method;
  req.url = "http://" + listenAddress() + path;
  req.headers = std::move(headers);
  req.timeoutMs = kProbeTimeoutMs;
  req.maxBody = kProbeBytes;
  auto res = fetch(req);
  if (!res || res.value().status != 200) return {};
  return res.value().body;
}

std::string get(const FetchFn& fetch, const std::string& path, http::Headers headers = {}) {
  return call(fetch, "GET", path, std::move(headers));
}

// The "X-QV-Proof" header for ACTION on a fresh challenge of the host on the port; none when
// that host gives no challenge (an older build).
http::Headers proven(const FetchFn& fetch, const std::string& secret, const std::string& action) {
  http::Headers headers{{"X-QV", "1"}};
  // A missing challenge comes back as an empty nonce, for which proofHeader gives an empty string;
  // the request then goes out with "X-QV" alone.
  std::string proof = proofHeader(secret, action, get(fetch, "/__nonce", {{"X-QV", "1"}}));
  if (!proof.empty()) headers.emplace_back("X-QV-Proof", proof);
  return headers;
}

// An empty string passes, so each caller checks the length as well. Upper-case digits are accepted
// too.
bool isHex(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit((unsigned char)c); });
}
}  // namespace

std::string listenAddress() { return std::string(kListenHost) + ":" + kPort; }
std::string baseUrl() { return "http://" + listenAddress() + "/"; }

Folders computeFolders(const EnvFn& env, const std::string& home) {
  using platform::joinPath;
  Folders f;
  std::string local = env("LocalAppData");
  f.profileBase = joinPath(local.empty() ? home : local, std::string(kProductName) + "_" + kEditionLabel);
  f.browserProfile = joinPath(f.profileBase, "profil");
  std::string qvHome = env("QV_HOME");
  // QV_HOME moves the configuration only; the browser profile stays under profileBase.
  f.config = qvHome.empty() ? f.profileBase : qvHome;
  std::string backupDir = env("QV_BACKUP_DIR");
  // QV_BACKUP_DIR wins, then the home's Documents folder; without a home, backups go under the
  // configuration folder, which itself follows QV_HOME.
  if (!backupDir.empty()) f.backup = backupDir;
  else if (!home.empty())
    f.backup = joinPath(joinPath(home, "Documents"), std::string("Sauvegardes_") + kProductName + "_" + kEditionLabel);
  else f.backup = joinPath(f.config, "sauvegardes");
  return f;
}

std::string findBrowser(const BrowserSearch& s) {
  using platform::joinPath;
  // Returned without testing that it exists, so a wrong QV_BROWSER is not replaced by a browser
  // found elsewhere.
  if (auto forced = s.env("QV_BROWSER"); !forced.empty()) return forced;
  for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LocalAppData"}) {
    std::string base = s.env(var);
    if (base.empty()) continue;
    // Both browsers are tried in one base folder before the next, so Chrome under the first folder
    // wins over Edge under the second.
    for (auto candidate : {joinPath(joinPath(joinPath(joinPath(base, "Microsoft"), "Edge"), "Application"), "msedge.exe"),
                           joinPath(joinPath(joinPath(joinPath(base, "Google"), "Chrome"), "Application"), "chrome.exe")})
      if (s.exists(candidate)) return candidate;
  }
  for (const char* name : {"msedge", "google-chrome", "chromium", "chrome"})
    if (auto hit = s.onPath(name); !hit.empty()) return hit;
  return {};
}

std::vector<std::string> browserArguments(const std::string& profileFolder, const std::string& code) {
  // A user data folder of its own keeps Chromium browsers from handing the window over to an
  // instance already running on the user's usual profile.
  return {"--app=" + windowAddress(code), "--user-data-dir=" + profileFolder, "--no-first-run",
          "--no-default-browser-check",    "--window-size=1400,900",          "--disable-features=Translate"};
}

std::string windowAddress(const std::string& code) {
  // The code sits in the URL fragment, which browsers do not send in the page request; the page's
  // script has to read it.
  return baseUrl() + (code.empty() ? std::string() : "#qvc=" + code);
}

std::string browserFailureNotice(int exitCode, std::int64_t lastHeartbeat, const std::string& address) {
  // Any heartbeat proves that a page did open, so a later non-zero exit code is not reported as a
  // failure to open.
  if (exitCode == 0 || lastHeartbeat != 0) return {};
  return "Le navigateur n'a pas pu ouvrir la fenêtre du logiciel (code de sortie " + std::to_string(exitCode) +
         ").\nOuvrez cette adresse dans un navigateur de cet ordinateur : " + address;
}

int timeoutSec(const std::string& value) {
  // Nine digits at most, 999999999, fit in an int, so std::stoi below cannot throw. A sign, a
  // space or a decimal point gives the default.
  if (value.empty() || value.size() > 9 || !std::all_of(value.begin(), value.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return kDefaultTimeoutSec;
  int v = std::stoi(value);
  return v > 0 ? v : kDefaultTimeoutSec;
}

std::string heartbeatVerdict(std::int64_t start, std::int64_t now, std::int64_t last, int timeout) {
  // Zero means that no page has ever signalled; the wait is then measured from the start, against
  // a limit of its own.
  if (last == 0) {
    if (now - start > kNoPageLimitSec)
      return "aucune page connectée après " + std::to_string(kNoPageLimitSec) + " s : arrêt";
    return {};
  }
  std::int64_t elapsed = now - last;
  // Strictly greater: with a time-out of 30, a signal 30 s old keeps the host running and one 31 s
  // old stops it. All the times must come from the same clock, in seconds.
  if (elapsed > timeout) return "plus de signal de la page depuis " + std::to_string(elapsed) + " s : arrêt";
  return {};
}

// Blocks its thread until there is a reason to stop, and returns that reason. Since checks are two
// seconds apart, the stop can come a little after the limit is passed.
std::string watch(const WatchClock& clock, const std::atomic<std::int64_t>& lastHeartbeat,
                  const std::function<int()>& timeout) {
  const std::int64_t start = clock.now();
  for (;;) {
    clock.sleep(kWatchEverySec);
    std::int64_t last = lastHeartbeat.load();
    std::int64_t now = clock.now();
    // The time-out is read at every check, so a change of QV_TIMEOUT takes effect at once.
    std::string verdict = heartbeatVerdict(start, now, last, last == 0 ? kDefaultTimeoutSec : timeout());
    if (!verdict.empty()) return verdict;
  }
}

bool replaceOldServer(const std::string& ownVersion, const std::string& secret, const ReplaceDeps& deps) {
  if (get(deps.fetch, "/__ver") == ownVersion) return false;
  // Guards the kill below: a program whose manifest does not carry the product name is left alone.
  // A port where nothing answers also ends here, since both probes then give an empty string.
  if (get(deps.fetch, "/manifest.json").find(kProductName) == std::string::npos) return false;
  http::ClientRequest quit;
  quit.method = "POST";
  quit.url = "http://" + listenAddress() + "/__quit";
  quit.headers = proven(deps.fetch, secret, "quit");
  quit.timeoutMs = kProbeTimeoutMs;
  // An older build may close the connection without answering; it is ended by its id below.
  (void)deps.fetch(quit);
  deps.sleepMs(kQuitGraceMs);
  // Runs whatever became of the quit request. The true returned next says that a replacement was
  // attempted, not that the port is free.
  deps.killPortOwner();
  return true;
}

std::string proofFor(const std::string& secret, const std::string& nonce) {
  // The context hashed with the nonce differs from the one in actionProof, so an answer given here
  // cannot be passed off as permission for an action.
  if (secret.empty() || nonce.size() != kNonceBytes * 2 || !isHex(nonce)) return {};
  return toHex(crypto::hmacSha256(secret, kProofContext + nonce));
}

bool hostProvesSecret(const std::string& secret, const FetchFn& fetch) {
  auto nonce = crypto::randomBytes(kNonceBytes);
  if (!nonce || secret.empty()) return false;
  // A new nonce for each check makes an answer recorded earlier useless, and the secret itself
  // never travels.
  std::string n = toHex(nonce.value());
  std::string answer = get(fetch, "/__proof?n=" + n, {{"X-QV", "1"}});
  std::string expected = proofFor(secret, n);
  return !expected.empty() && constantTimeEqual(answer, expected);
}

std::string askOpeningCode(const std::string& secret, const FetchFn& fetch) {
  // Each try fetches a new challenge through proven, since HostAuth accepts a nonce only once. The
  // 32 hex digits expected match the 16 random bytes of openCode.
  for (int i = 0; i < kProofTries; ++i)
    if (auto code = call(fetch, "POST", "/__code", proven(fetch, secret, "code")); code.size() == 32 && isHex(code))
      return code;
  return {};
}

// Returns only a secret that is in the file, because one kept in memory alone would not match what
// other starts read. Existing garbage is not overwritten: after three attempts the result is
// empty, and the proof functions then yield nothing.
std::string loadHostSecret(const std::string& folder) {
  const std::string path = platform::joinPath(folder, kSecretFile);
  auto valid = [](const std::string& s) { return s.size() == kSecretBytes * 2 && isHex(s); };
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (auto text = platform::readFile(path); text && valid(text.value())) return text.value();
    auto fresh = crypto::randomBytes(kSecretBytes);
    if (!fresh) return {};
    std::string secret = toHex(fresh.value());
    // A folder that cannot be made fails the creation just below.
    (void)platform::makeDirs(folder);
    // Creation, rather than a plain write, settles a race between two starts: the loser goes round
    // again and reads the winner's secret.
    if (platform::createNewFile(path, secret)) return secret;
    // Another start created it first, or it holds garbage; read it again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

}  // namespace qv
