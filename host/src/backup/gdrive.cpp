// Google Drive through the OAuth 2.0 device flow and the Drive API. The manager's lock guards
// the connection state only: every call to Google runs without it, so a slow or silent
// Google never holds a status request, a heartbeat or a store.
#include "backup/gdrive.h"

#include <algorithm>
#include <cstdio>

#include "backup/manager.h"
#include "common/encoding.h"
#include "crypto/crypto.h"
#include "platform/platform.h"

namespace qv::backup {

using json = nlohmann::json;

namespace {

constexpr int kGoogleTimeoutMs = 60000;
constexpr std::size_t kFormAnswerLimit = 1 << 20;
constexpr std::size_t kSmallAnswerLimit = 64 * 1024;
// A polling interval under 3 seconds, or one missing from the answer, is replaced by
// kDefaultInterval rather than raised to 3.
constexpr int kLeastInterval = 3;
constexpr int kDefaultInterval = 5;
constexpr int kSlowDownStep = 5;
constexpr int kTokenMargin = 60;  // seconds before Google's expiry that a token is renewed

constexpr const char* kNotConnected = "Google Drive n'est pas connecté : cliquez sur « Connecter à Google »";
constexpr const char* kCodeExpired = "le code a expiré : recommencez";
// The name searched here must stay equal to kDriveFolderName, under which gdFolder creates the
// folder: otherwise the search would miss it and another folder would be made. A folder in the bin
// does not count.
constexpr const char* kFolderQuery =
    "name='Orvane - sauvegardes' and mimeType='application/vnd.google-apps.folder' and trashed=false";

std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The text "3599" gives 3599 and "12x" gives 0: the number must fill the whole text. A missing
// member is 0 as well.
long long number(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return 0;
  if (it->is_number()) return it->get<long long>();
  // Some servers send numbers as text.
  if (it->is_string()) {
    char* end = nullptr;
    std::string s = it->get<std::string>();
    long long v = std::strtoll(s.c_str(), &end, 10);
    return end && *end == '\0' ? v : 0;
  }
  return 0;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The device flow ends in STATE: its code is dropped, the access token too (there was none).
void endFlow(gdState& gd, const char* state, std::string err) {
  // Resets the whole record first, so that no code, address or token of the ended flow stays
  // beside the new state.
  gd = gdState{};
  gd.state = state;
  gd.err = std::move(err);
}

std::string randomBoundary() {
  auto bytes = crypto::randomBytes(18);
  return "qv-" + (bytes ? toHex(bytes.value()) : std::string("a7c3e9f1b5d2"));
}

}  // namespace

GoogleBases googleBases(const std::function<std::string(const char*)>& env) {
  GoogleBases b;
  if (env("QV_GOOGLE_MOCK").empty()) return b;
  for (auto [name, base] : {std::pair{"QV_GOOGLE_OAUTH", &b.oauth}, std::pair{"QV_GOOGLE_API", &b.api},
                            std::pair{"QV_GOOGLE_UPLOAD", &b.upload}}) {
    std::string v = env(name);
    while (!v.empty() && v.back() == '/') v.pop_back();
    // An address that loopbackUrl does not accept is passed over without an error and the default
    // stays, since the client secret and the tokens are sent to these bases.
    if (!v.empty() && loopbackUrl(v)) *base = v;
  }
  return b;
}

std::string escapeQuery(const std::string& s) {
  std::string out;
  // Unsigned, because a signed byte above 7F would be widened to a negative int and print as
  // FFFFFFC3 rather than C3. "é a" gives "%C3%A9%20a".
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out.push_back(char(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += escapeQuery(name) + "=" + escapeQuery(value);
  }
  return out;
}

// The caller holds mu. Only what the user needs to approve the connection is given out: the device
// code and the tokens are left out.
json bkMgr::gdPublicLocked() const {
  json j = {{"state", gd.state}, {"error", gd.err}};
  if (gd.state == "pending") {
    j["userCode"] = gd.userCode;
    j["url"] = gd.verifyURL;
    j["interval"] = gd.interval;
    j["expiresIn"] = std::max<long long>(0, (long long)(gd.expires - now()));
  }
  return j;
}

// Only a transport failure is an Error. OAuth reports refusals such as authorization_pending
// through an error status with a JSON body, so the status is handed back with the body. A body
// that is not an object becomes an empty one, in which the readers above find nothing.
Result<bkMgr::GoogleAnswer> bkMgr::gForm(const std::string& path,
                                         const std::vector<std::pair<std::string, std::string>>& fields) {
  http::ClientRequest r;
  r.method = "POST";
  r.url = google.oauth + path;
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  r.body = formBody(fields);
  r.timeoutMs = kGoogleTimeoutMs;
  r.maxBody = kFormAnswerLimit;
  r.caFile = deps.net.caFile;
  auto answer = http::fetch(r);
  if (!answer) return Error{transportError(answer.error())};
  json body = json::parse(answer.value().body, nullptr, false);
  return GoogleAnswer{answer.value().status, body.is_object() ? body : json::object()};
}

Result<json> bkMgr::gdStart() {
  std::string clientId;
  {
    std::lock_guard lock(mu);
    const cloudCfg& c = cfg.cloud;
    auto blank = c.clientId.find_first_not_of(" \t\r\n") == std::string::npos;
    // The secret is required already, although only the client id is sent here: gdPoll needs it to
    // exchange the code.
    if (c.type != "gdrive" || blank || c.clientSecret.empty())
      return Error{"renseignez d'abord l'identifiant client et le secret client Google, puis enregistrez", 400};
    clientId = c.clientId;
  }
  auto answer = gForm("/device/code", {{"client_id", clientId}, {"scope", kDriveScope}});
  if (!answer) return Error{answer.error(), 502};
  const json& body = answer.value().body;
  if (answer.value().status != 200 || text(body, "device_code").empty())
    return Error{"Google a refusé la demande (" + text(body, "error") + ") : vérifiez l'identifiant client", 502};
  std::lock_guard lock(mu);
  // A flow already pending is dropped. A poll still waiting for Google on its behalf finds another
  // device code afterwards and discards its answer.
  gd = gdState{};
  gd.deviceCode = text(body, "device_code");
  gd.userCode = text(body, "user_code");
  gd.verifyURL = text(body, "verification_url");
  if (gd.verifyURL.empty()) gd.verifyURL = text(body, "verification_uri");
  long long interval = number(body, "interval");
  // 2 or a missing interval gives 5, 3 stays 3, 10000 is cut to 3600.
  gd.interval = interval < kLeastInterval ? kDefaultInterval : int(std::min<long long>(interval, 3600));
  gd.expires = now() + std::time_t(std::clamp<long long>(number(body, "expires_in"), 0, 86400));
  gd.state = "pending";
  return json{{"ok", true}, {"gdrive", gdPublicLocked()}};
}

// Asks Google only when the interval has passed, however often it is called; a call in between, or
// with no flow pending, just reports the state. A code left empty is the sign that nothing is to
// be asked.
json bkMgr::gdPoll() {
  std::string code, clientId, secret;
  {
    std::lock_guard lock(mu);
    if (gd.state == "pending") {
      const std::time_t t = now();
      if (t > gd.expires) {
        gd.state = "expired";
        gd.err = kCodeExpired;
        gd.deviceCode.clear();
      } else if (t - gd.lastPoll >= gd.interval) {
        // Set before the request leaves, so that a second poll arriving within the interval does
        // not ask with the same code.
        gd.lastPoll = t;
        code = gd.deviceCode;
        clientId = cfg.cloud.clientId;
        secret = cfg.cloud.clientSecret;
      }
    }
  }
  if (!code.empty()) {
    auto answer = gForm("/token", {{"client_id", clientId},
                                   {"client_secret", secret},
                                   {"device_code", code},
                                   {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}});
    const json body = answer ? answer.value().body : json::object();
    const std::string refresh = text(body, "refresh_token");
    const std::string access = text(body, "access_token");
    // The address is asked before anything is kept, so that one write keeps the whole connection.
    const std::string email = answer && !refresh.empty() ? gdAbout(access) : std::string();
    bool connected = false;
    {
      // writeMu is taken before mu, as in gdDisconnect; the opposite order could deadlock. It is
      // kept until the file is written, so that a disconnection cannot come between the change and
      // its save.
      std::unique_lock order(writeMu);
      std::unique_lock lock(mu);
      // A start or a disconnection while Google answered made this answer stale.
      if (gd.state == "pending" && gd.deviceCode == code) {
        if (!answer) {
          // The state stays pending, so a network failure only shows its message and a later poll
          // tries again.
          gd.err = answer.error();
        } else if (!refresh.empty()) {
          // The list belongs to the account: another address empties it, so that the copies are
          // sent again. When the address could not be learned, the list is kept.
          if (!email.empty() && email != cfg.cloud.email) sent.clear();
          cfg.cloud.refresh = refresh;
          // The remembered folder may belong to another account; gdFolder looks it up again.
          cfg.cloud.folderId.clear();
          if (!email.empty()) cfg.cloud.email = email;
          gd.access = access;
          // An expires_in of 3599 makes the token good for 3539 seconds. If it is missing, the
          // time lies a minute in the past and gdToken renews at its next use.
          gd.accessExp = now() + std::time_t(number(body, "expires_in") - kTokenMargin);
          gd.state = "ok";
          gd.err.clear();
          gd.deviceCode.clear();
          connected = true;
        } else {
          const std::string error = text(body, "error");
          if (error == "slow_down") {
            // The flow goes on with a longer wait: 5 becomes 10, then 15 if Google asks again.
            gd.interval += kSlowDownStep;
          } else if (error == "access_denied") {
            endFlow(gd, "denied", "autorisation refusée sur le compte Google");
          } else if (error == "expired_token") {
            endFlow(gd, "expired", kCodeExpired);
          } else if (!error.empty() && error != "authorization_pending") {
            // An unknown error ends the flow, while an answer with neither token nor error leaves
            // it pending.
            endFlow(gd, "error", "Google : " + error);
          }
        }
      }
      if (connected) {
        bkCfg copy = cfg;
        // The file is written from a copy, without mu, so that status requests do not wait for the
        // disk.
        lock.unlock();
        if (auto saved = saveCfg(copy); !saved) {
          lock.lock();
          lastErr = saved.error();
          lock.unlock();
        }
        (void)saveSentHeld();  // a list not written only means files may be sent again
      }
    }
    if (connected) startPass();
  }
  std::lock_guard lock(mu);
  return {{"ok", true}, {"gdrive", gdPublicLocked()}, {"connected", !cfg.cloud.refresh.empty()},
          {"email", cfg.cloud.email}};
}

Status bkMgr::gdDisconnect() {
  std::string refresh;
  {
    std::lock_guard lock(mu);
    refresh = cfg.cloud.refresh;
  }
  // Google forgets the authorisation; its answer changes nothing here.
  if (!refresh.empty()) (void)gForm("/revoke", {{"token", refresh}});
  std::lock_guard order(writeMu);
  bkCfg copy;
  {
    std::lock_guard lock(mu);
    cfg.cloud.refresh.clear();
    cfg.cloud.folderId.clear();
    cfg.cloud.email.clear();
    // Drops the access token as well, and a pending flow, whose late answer gdPoll then ignores.
    // The client id and secret stay for a later connection.
    gd = gdState{};
    copy = cfg;
  }
  return saveCfg(copy);
}

Result<std::string> bkMgr::gdToken() {
  std::string refresh, clientId, secret;
  {
    std::lock_guard lock(mu);
    if (!gd.access.empty() && now() < gd.accessExp) return gd.access;
    if (cfg.cloud.refresh.empty()) return Error{kNotConnected};
    refresh = cfg.cloud.refresh;
    clientId = cfg.cloud.clientId;
    secret = cfg.cloud.clientSecret;
  }
  auto answer = gForm("/token", {{"client_id", clientId},
                                 {"client_secret", secret},
                                 {"refresh_token", refresh},
                                 {"grant_type", "refresh_token"}});
  if (!answer) return answer.failure();
  const json& body = answer.value().body;
  const std::string error = text(body, "error");
  // invalid_grant means that the refresh token itself is dead, so it is forgotten and the user has
  // to connect again. Other refusals keep it, and a later call can try again.
  if (error == "invalid_grant") {
    changeCfg([&refresh](bkCfg& c) {
      // Only the token that was refused: a connection made meanwhile stays.
      if (c.cloud.refresh != refresh) return;
      c.cloud.refresh.clear();
      c.cloud.folderId.clear();
    });
    return Error{"l'autorisation Google a expiré ou a été retirée : reconnectez Google Drive"};
  }
  const std::string access = text(body, "access_token");
  if (answer.value().status != 200 || access.empty())
    return Error{"Google a refusé le renouvellement (" + error + ")"};
  std::lock_guard lock(mu);
  gd.access = access;
  gd.accessExp = now() + std::time_t(number(body, "expires_in") - kTokenMargin);
  return access;
}

Result<http::ClientResponse> bkMgr::gdReq(const std::string& method, const std::string& url, const std::string& type,
                                          const std::string& body, bool upload) {
  // At most two turns. A 401 on the first drops the cached token, so that gdToken fetches a new
  // one; a second 401 goes back to the caller as an ordinary answer.
  for (int attempt = 0;; ++attempt) {
    auto token = gdToken();
    if (!token) return token.failure();
    http::ClientRequest r;
    r.method = method;
    r.url = url;
    r.headers = {{"Authorization", "Bearer " + token.value()}};
    if (!type.empty()) r.headers.emplace_back("Content-Type", type);
    r.body = body;
    r.caFile = deps.net.caFile;
    if (upload) {
      // A large backup on a slow line takes what it takes, as long as it moves.
      r.timeoutMs = 0;
      r.stallMs = deps.net.stallMs;
      r.maxBody = kSmallAnswerLimit;
    } else {
      r.timeoutMs = kGoogleTimeoutMs;
      r.maxBody = kFormAnswerLimit;
    }
    auto answer = http::fetch(r);
    if (!answer) return Error{transportError(answer.error())};
    if (answer.value().status != 401 || attempt > 0) return answer;
    std::lock_guard lock(mu);
    // Another thread may have renewed the token meanwhile; that newer one is kept. The lock ends
    // with this turn, before gdToken takes it again.
    if (gd.access == token.value()) gd.access.clear();
  }
}

Result<std::string> bkMgr::gdFolder() {
  std::string refresh;
  {
    std::lock_guard lock(mu);
    if (!cfg.cloud.folderId.empty()) return cfg.cloud.folderId;
    refresh = cfg.cloud.refresh;
  }
  std::string id;
  auto found = gdReq("GET", google.api + "/drive/v3/files?fields=files(id)&q=" + escapeQuery(kFolderQuery), "", "",
                     false);
  if (!found) return found.failure();
  // A refused or unreadable search leaves the id empty and falls through to the creation, whose
  // status then makes the error message.
  if (found.value().status == 200) {
    json j = json::parse(found.value().body, nullptr, false);
    if (j.is_object() && j.contains("files") && j["files"].is_array() && !j["files"].empty() &&
        j["files"][0].is_object())
      id = text(j["files"][0], "id");
  }
  if (id.empty()) {
    json folder = {{"mimeType", "application/vnd.google-apps.folder"}, {"name", kDriveFolderName}};
    auto made = gdReq("POST", google.api + "/drive/v3/files?fields=id", "application/json", folder.dump(), false);
    if (!made) return made.failure();
    json j = json::parse(made.value().body.substr(0, kSmallAnswerLimit), nullptr, false);
    if (made.value().status < 300 && j.is_object()) id = text(j, "id");
    if (id.empty())
      return Error{"création du dossier Google Drive impossible (" + std::to_string(made.value().status) + ")"};
  }
  changeCfg([&](bkCfg& c) {
    // If the account was disconnected or changed during the calls, the id is not stored: it would
    // belong to another connection. The running upload still gets it.
    if (c.cloud.refresh == refresh) c.cloud.folderId = id;
  });
  return id;
}

Status bkMgr::gdUpload(const std::string& path, const std::string& name) {
  // Read before Google is asked for a folder, so that an unreadable file costs no request.
  auto bytes = platform::readFile(path);
  if (!bytes) return bytes.failure();
  auto folder = gdFolder();
  if (!folder) return folder.failure();
  const std::string boundary = randomBoundary();
  json meta = {{"name", name}, {"parents", json::array({folder.value()})}};
  std::string body;
  body.reserve(bytes.value().size() + 512);
  // multipart/related puts the JSON metadata first and the content second; it needs the CRLF line
  // ends, the empty line after the headers of a part and the closing boundary with its two extra
  // dashes.
  body += "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + meta.dump() + "\r\n";
  body += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\n\r\n";
  body += bytes.value();
  body += "\r\n--" + boundary + "--\r\n";
  auto answer = gdReq("POST", google.upload + "/drive/v3/files?uploadType=multipart&fields=id",
                      "multipart/related; boundary=" + boundary, body, true);
  if (!answer) return answer.failure();
  const int status = answer.value().status;
  if (status == 404) {
    // Forgets the folder only if it is still the one just tried; the next gdUpload then searches
    // or creates again.
    changeCfg([&](bkCfg& c) {
      if (c.cloud.folderId == folder.value()) c.cloud.folderId.clear();
    });
    return Error{"dossier Google Drive introuvable : il sera recréé au prochain essai"};
  }
  if (status == 403) return Error{"Google Drive a refusé l'envoi (espace plein ou droit insuffisant)"};
  if (status > 0 && status < 300) return okStatus();
  return Error{"Google Drive a répondu " + std::to_string(status)};
}

// Takes the token as an argument because gdPoll calls this before storing it. A failure gives an
// empty address, and gdPoll connects all the same, keeping the address it had.
std::string bkMgr::gdAbout(const std::string& access) {
  if (access.empty()) return {};
  http::ClientRequest r;
  r.url = google.api + "/drive/v3/about?fields=user(emailAddress)";
  r.headers = {{"Authorization", "Bearer " + access}};
  r.timeoutMs = kGoogleTimeoutMs;
  r.maxBody = kSmallAnswerLimit;
  r.caFile = deps.net.caFile;
  auto answer = http::fetch(r);
  if (!answer || answer.value().status != 200) return {};
  json j = json::parse(answer.value().body, nullptr, false);
  if (!j.is_object() || !j.contains("user") || !j["user"].is_object()) return {};
  return text(j["user"], "emailAddress");
}

}  // namespace qv::backup
