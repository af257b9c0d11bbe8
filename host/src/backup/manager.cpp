// The backup manager: one mutex guards its state; encryption, writing, listing and uploads
// run outside it so that a large store never holds up a status request.
#include "backup/manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "backup/envelope.h"
#include "backup/upload.h"
#include "platform/platform.h"

namespace qv::backup {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

namespace {

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string format(const char* pattern, const std::tm& t) {
  char buf[96];
  std::snprintf(buf, sizeof buf, pattern, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468;
}

std::string textMember(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An integer member, 0 when missing or of another type.
long long intMember(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto a = s.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

void readCloud(cloudCfg& c, const json& j) {
  if (!j.is_object()) return;
  for (auto [key, field] : std::initializer_list<std::pair<const char*, std::string cloudCfg::*>>{
           {"type", &cloudCfg::type},
           {"folder", &cloudCfg::folder},
           {"url", &cloudCfg::url},
           {"user", &cloudCfg::user},
           {"email", &cloudCfg::email},
           {"pass", &cloudCfg::pass},
           {"clientId", &cloudCfg::clientId},
           {"clientSecret", &cloudCfg::clientSecret},
           {"refresh", &cloudCfg::refresh},
           {"folderId", &cloudCfg::folderId},
           {"passEnc", &cloudCfg::passEnc},
           {"clientSecretEnc", &cloudCfg::clientSecretEnc},
           {"refreshEnc", &cloudCfg::refreshEnc}})
    if (j.contains(key) && j[key].is_string()) c.*field = j[key].get<std::string>();
}

void readConfig(bkCfg& c, const json& j) {
  if (!j.is_object()) return;
  if (j.contains("enabled") && j["enabled"].is_boolean()) c.enabled = j["enabled"].get<bool>();
  if (j.contains("pass") && j["pass"].is_string()) c.pass = j["pass"].get<std::string>();
  if (j.contains("passEnc") && j["passEnc"].is_string()) c.passEnc = j["passEnc"].get<std::string>();
  if (j.contains("everyMin") && j["everyMin"].is_number_integer())
    c.everyMin = int(std::clamp<long long>(intMember(j, "everyMin"), -1, 1 << 20));
  if (j.contains("keepLocal") && j["keepLocal"].is_number_integer())
    c.keepLocal = int(std::clamp<long long>(intMember(j, "keepLocal"), -1, 1 << 20));
  if (j.contains("dir") && j["dir"].is_string()) c.dir = j["dir"].get<std::string>();
  if (j.contains("cloud")) readCloud(c.cloud, j["cloud"]);
}

// The configuration file: members in a fixed order, empty optional ones left out.
std::string configText(const bkCfg& c) {
  ordered cloud;
  cloud["type"] = c.cloud.type;
  cloud["folder"] = c.cloud.folder;
  cloud["url"] = c.cloud.url;
  cloud["user"] = c.cloud.user;
  auto optional = [&cloud](const char* key, const std::string& v) {
    if (!v.empty()) cloud[key] = v;
  };
  optional("email", c.cloud.email);
  optional("clientId", c.cloud.clientId);
  optional("folderId", c.cloud.folderId);
  optional("passEnc", c.cloud.passEnc);
  optional("clientSecretEnc", c.cloud.clientSecretEnc);
  optional("refreshEnc", c.cloud.refreshEnc);
  ordered out;
  out["enabled"] = c.enabled;
  if (!c.passEnc.empty()) out["passEnc"] = c.passEnc;
  out["everyMin"] = c.everyMin;
  out["keepLocal"] = c.keepLocal;
  out["dir"] = c.dir;
  out["cloud"] = cloud;
  return out.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Characters of a UTF-8 text: an accented letter is one character, not two bytes.
std::size_t characters(const std::string& s) {
  return std::size_t(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool knownCloudType(const std::string& t) { return t.empty() || t == "dossier" || t == "webdav" || t == "gdrive"; }

// Clears a flag under the manager's mutex on every way out, and wakes who waits for it.
struct FlagGuard {
  std::mutex& mu;
  bool& flag;
  std::condition_variable* ended;
  ~FlagGuard() {
    {
      std::lock_guard lock(mu);
      flag = false;
    }
    if (ended) ended->notify_all();
  }
};

}  // namespace

bool safeName(std::string_view name) {
  auto endsWith = [&](std::string_view tail) {
    return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
  };
  return name.rfind("QV_", 0) == 0 && endsWith(".qvb") && name.find_first_of("/\\:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

std::string backupFileName(const std::string& label, std::time_t when) {
  return "QV_" + label + "_" + format("%04d%02d%02d-%02d%02d%02d", platform::localTime(when)) + ".qvb";
}

std::string nameTime(std::string_view name) {
  // "..._yyyymmdd-hhmmss.qvb"
  constexpr std::size_t kTail = 15 + 4;
  if (name.size() < kTail + 1 || name.substr(name.size() - 4) != ".qvb" || name[name.size() - kTail - 1] != '_')
    return {};
  std::string_view stamp = name.substr(name.size() - kTail, 15);
  if (stamp[8] != '-' || !allDigits(stamp.substr(0, 8)) || !allDigits(stamp.substr(9))) return {};
  return std::string(stamp.substr(0, 8)) + std::string(stamp.substr(9));
}

std::string localStamp(std::time_t when) { return format("%04d-%02d-%02d %02d:%02d:%02d", platform::localTime(when)); }

std::string rfc3339(std::time_t when) {
  std::tm t = platform::localTime(when);
  long long asUtc = daysFromCivil(t.tm_year + 1900, unsigned(t.tm_mon + 1), unsigned(t.tm_mday)) * 86400 +
                    t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
  long long offset = (asUtc - (long long)when) / 60;
  char zone[48];
  if (offset == 0)
    std::snprintf(zone, sizeof zone, "Z");
  else
    std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
  return format("%04d-%02d-%02dT%02d:%02d:%02d", t) + zone;
}

std::vector<BackupFile> files(const std::string& folder) {
  std::vector<BackupFile> out;
  auto entries = platform::listDir(folder);
  if (!entries) return out;
  for (const auto& e : entries.value()) {
    const std::string& n = e.name;
    if (e.folder || n.size() < 7 || n.rfind("QV_", 0) != 0 || n.substr(n.size() - 4) != ".qvb") continue;
    out.push_back({n, e.size, e.mtime});
  }
  std::sort(out.begin(), out.end(), [](const BackupFile& a, const BackupFile& b) { return a.name < b.name; });
  return out;
}

bkMgr::bkMgr(std::string defaultDir, std::string configDir, MgrDeps d)
    : dir(std::move(defaultDir)), cfgDir(std::move(configDir)), deps(std::move(d)) {
  if (!deps.now) deps.now = [] { return std::time(nullptr); };
  if (!deps.upload) deps.upload = uploadFile;
  if (!deps.background) deps.background = [](std::function<void()> f) { std::thread(std::move(f)).detach(); };
  if (deps.keyFolder.empty()) deps.keyFolder = cfgDir;
  cfgPath = platform::joinPath(cfgDir, kConfigFile);
  sentPath = platform::joinPath(cfgDir, kSentFile);
  (void)platform::makeDirs(cfgDir);

  std::lock_guard lock(mu);
  if (auto text = platform::readFile(cfgPath)) {
    readConfig(cfg, json::parse(text.value(), nullptr, false));
    // `openSecrets`
    for (auto [enc, plain] : std::initializer_list<std::pair<std::string*, std::string*>>{
             {&cfg.passEnc, &cfg.pass},
             {&cfg.cloud.passEnc, &cfg.cloud.pass},
             {&cfg.cloud.clientSecretEnc, &cfg.cloud.clientSecret},
             {&cfg.cloud.refreshEnc, &cfg.cloud.refresh}}) {
      if (enc->empty()) continue;
      auto opened = platform::unseal(*enc, deps.keyFolder);
      if (opened)
        *plain = opened.value();
      else {
        plain->clear();
        lastErr = kSecretsUnreadable;
      }
    }
  }
  if (auto text = platform::readFile(sentPath)) {
    auto j = json::parse(text.value(), nullptr, false);
    if (j.is_object())
      for (auto& [name, when] : j.items())
        if (when.is_string()) sent[name] = when.get<std::string>();
  }
  if (cfg.everyMin <= 0) cfg.everyMin = 30;
  if (cfg.keepLocal < 3) cfg.keepLocal = 30;
  // Plain secrets of an older file are replaced by sealed ones, and sealed ones renewed.
  if (!cfg.pass.empty() || !cfg.cloud.pass.empty() || !cfg.cloud.clientSecret.empty() || !cfg.cloud.refresh.empty())
    saveCfgLocked();
  deriveNextLocked();
}

std::time_t bkMgr::now() const { return deps.now(); }

std::string bkMgr::effectiveDirLocked() const { return trim(cfg.dir).empty() ? dir : cfg.dir; }

void bkMgr::saveCfgLocked() {
  bkCfg copy = cfg;
  std::string failure;
  for (auto [plain, enc] : std::initializer_list<std::pair<std::string*, std::string*>>{
           {&copy.pass, &copy.passEnc},
           {&copy.cloud.pass, &copy.cloud.passEnc},
           {&copy.cloud.clientSecret, &copy.cloud.clientSecretEnc},
           {&copy.cloud.refresh, &copy.cloud.refreshEnc}}) {
    auto sealed = platform::seal(*plain, deps.keyFolder);
    if (sealed)
      *enc = sealed.value();
    else
      failure = sealed.error();
    plain->clear();
  }
  if (!failure.empty()) {
    lastErr = "protection des secrets impossible : " + failure;
    return;
  }
  (void)platform::writeAtomic(cfgPath, configText(copy));
}

void bkMgr::saveSentLocked() {
  json j = json::object();
  for (const auto& [name, when] : sent) j[name] = when;
  (void)platform::writeAtomic(sentPath, j.dump(-1, ' ', false, json::error_handler_t::replace));
}

void bkMgr::startPass() {
  deps.background([this] { uploadPending(); });
}

void bkMgr::deriveNextLocked() {
  if (cfg.pass.empty() || nextKey.key.valid()) return;
  nextKey.password = cfg.pass;
  try {
    nextKey.key = std::async(std::launch::async, [pass = cfg.pass] { return envelopeKey(pass); });
  } catch (const std::system_error&) {
    // Without a thread, the store derives the key itself.
  }
}

Result<std::string> bkMgr::store(const std::string& label, std::string_view text) {
  std::string folder, pass;
  KeyAhead key;
  int keep = 0;
  {
    std::unique_lock lock(mu);
    // One copy at a time: a second one waits for the first instead of racing it.
    storeEnded.wait(lock, [this] { return !storing; });
    folder = effectiveDirLocked();
    pass = cfg.pass;
    keep = cfg.keepLocal;
    if (pass.empty()) return Error{"mot de passe de sauvegarde non défini", 500};
    storing = true;
    // Each key seals one file.
    key = std::move(nextKey);
  }
  FlagGuard guard{mu, storing, &storeEnded};

  // Ready unless the store follows a start or a new password by less than a derivation.
  auto derived = key.key.valid() && key.password == pass ? key.key.get() : envelopeKey(pass);
  if (!derived) return Error{"chiffrement impossible : " + derived.error(), 500};
  auto envelope = sealQVENC(text, derived.value());
  if (!envelope) return Error{"chiffrement impossible : " + envelope.error(), 500};
  if (auto made = platform::makeDirs(folder); !made)
    return Error{"dossier de sauvegarde inaccessible : " + made.error(), 500};
  const std::time_t when = now();
  const std::string name = backupFileName(label, when);
  auto written = platform::writeAtomic(platform::joinPath(folder, name), [&envelope](const platform::Sink& put) {
    return writeQVENC(envelope.value(), put);
  });
  if (!written) return Error{"écriture impossible : " + written.error(), 500};
  {
    std::lock_guard lock(mu);
    lastLocal = localStamp(when);
    deriveNextLocked();
  }
  rotate(folder, keep, name);
  startPass();
  return name;
}

void bkMgr::rotate(const std::string& folder, int keep, const std::string& justStored) {
  // Oldest first by the time in the names: the label order of the listing would put every
  // "auto" copy before the "manuel" ones and could remove the copy just made. Names without
  // a time are not ours to remove.
  std::vector<std::pair<std::string, std::string>> dated;  // time, name
  for (const auto& f : files(folder))
    if (auto t = nameTime(f.name); !t.empty()) dated.emplace_back(t, f.name);
  std::sort(dated.begin(), dated.end());
  const long long excess = (long long)dated.size() - keep;
  std::lock_guard lock(mu);
  const bool cloud = !cfg.cloud.type.empty();
  long long examined = 0;
  for (const auto& [when, name] : dated) {
    if (examined >= excess) break;
    if (name == justStored) continue;
    ++examined;
    // An unsent file waits for its upload; a later one does not go in its place.
    if (cloud && !sent.count(name)) continue;
    (void)platform::removeFile(platform::joinPath(folder, name));
    sent.erase(name);
  }
  saveSentLocked();
}

void bkMgr::uploadPending() {
  std::string folder;
  cloudCfg target;
  {
    std::lock_guard lock(mu);
    if (uploading || cfg.cloud.type.empty()) return;
    uploading = true;
    folder = effectiveDirLocked();
    target = cfg.cloud;
  }
  FlagGuard guard{mu, uploading, nullptr};
  for (const auto& f : files(folder)) {
    {
      std::lock_guard lock(mu);
      if (sent.count(f.name)) continue;
    }
    Status up = deps.upload(target, platform::joinPath(folder, f.name), f.name);
    std::lock_guard lock(mu);
    lastTry = now();
    if (!up) {
      lastErr = up.error();
      return;
    }
    lastUp = localStamp(lastTry);
    sent[f.name] = lastUp;
    lastErr.clear();
    saveSentLocked();
  }
}

json bkMgr::status() {
  std::string folder;
  {
    std::lock_guard lock(mu);
    folder = effectiveDirLocked();
  }
  auto list = files(folder);
  std::lock_guard lock(mu);
  const cloudCfg& c = cfg.cloud;
  json gdrive = {{"state", gd.state}, {"error", gd.err}};
  json cloud = {{"type", c.type},
                {"folder", c.folder},
                {"url", c.url},
                {"user", c.user},
                {"email", c.email},
                {"clientId", c.clientId},
                {"hasPass", !c.pass.empty()},
                {"hasSecret", !c.clientSecret.empty()},
                {"connected", !c.refresh.empty()},
                {"gdrive", gdrive}};
  long long pending = 0;
  if (!c.type.empty())
    for (const auto& f : list) pending += sent.count(f.name) ? 0 : 1;
  json entries = json::array();
  for (auto it = list.rbegin(); it != list.rend() && entries.size() < kStatusFiles; ++it) {
    auto s = sent.find(it->name);
    entries.push_back({{"name", it->name},
                       {"size", it->size},
                       {"mtime", localStamp(it->mtime)},
                       {"sent", s == sent.end() ? std::string() : s->second}});
  }
  return {{"ok", true},
          {"dir", folder},
          {"customDir", cfg.dir},
          {"enabled", cfg.enabled},
          {"everyMin", cfg.everyMin},
          {"keepLocal", cfg.keepLocal},
          {"hasPass", !cfg.pass.empty()},
          {"cloud", cloud},
          {"pending", pending},
          {"lastErr", lastErr},
          {"lastUp", lastUp},
          {"lastLocal", lastLocal},
          {"files", entries}};
}

Result<json> bkMgr::config(const json& request) {
  KeyAhead stale;  // dropped once the mutex is released
  if (!request.is_object()) return Error{"requête invalide", 400};
  {
    std::lock_guard lock(mu);
    // Every change goes to a copy, taken only when the whole request is acceptable.
    bkCfg next = cfg;
    if (request.contains("enabled") && request["enabled"].is_boolean()) next.enabled = request["enabled"].get<bool>();
    const std::string pass = textMember(request, "pass");
    if (!pass.empty()) {
      if (characters(pass) < 8) return Error{"le mot de passe de sauvegarde doit contenir au moins 8 caractères", 400};
      next.pass = pass;
    }
    if (long long v = intMember(request, "everyMin"); v >= 1 && v <= 1440) next.everyMin = int(v);
    if (long long v = intMember(request, "keepLocal"); v >= 3 && v <= 365) next.keepLocal = int(v);
    if (request.contains("dir")) next.dir = trim(textMember(request, "dir"));
    if (request.contains("cloud")) {
      cloudCfg given;
      readCloud(given, request["cloud"]);
      if (!knownCloudType(given.type)) return Error{"type de cloud inconnu", 400};
      const cloudCfg& cur = cfg.cloud;
      cloudCfg merged;
      merged.type = given.type;
      merged.folder = given.folder;
      merged.url = given.url;
      merged.user = given.user;
      merged.email = given.email;
      merged.clientId = given.clientId;
      merged.pass = given.pass.empty() && given.type == cur.type ? cur.pass : given.pass;
      merged.clientSecret = given.clientSecret;
      if (cur.type == "gdrive" && given.type == "gdrive") {
        if (merged.clientSecret.empty()) merged.clientSecret = cur.clientSecret;
        // The same client keeps its connection; another one must be connected again.
        if (merged.clientId == cur.clientId && merged.clientSecret == cur.clientSecret) {
          merged.refresh = cur.refresh;
          merged.folderId = cur.folderId;
        }
      }
      next.cloud = merged;
    }
    // A key derived for the old password is of no use.
    if (next.pass != cfg.pass) stale = std::move(nextKey);
    cfg = std::move(next);
    saveCfgLocked();
    deriveNextLocked();
  }
  startPass();
  return status();
}

Result<std::string> bkMgr::readBackup(const std::string& name) {
  if (!safeName(name)) return Error{"nom invalide", 400};
  std::string folder;
  {
    std::lock_guard lock(mu);
    folder = effectiveDirLocked();
  }
  auto text = platform::readFile(platform::joinPath(folder, name));
  if (!text) return Error{"fichier introuvable", 404};
  return text;
}

Status bkMgr::testConnection() {
  cloudCfg target;
  {
    std::lock_guard lock(mu);
    target = cfg.cloud;
  }
  if (target.type.empty()) return Error{"aucun cloud configuré", 400};
  const std::string name = "QV_test_connexion.qvb";
  const std::string path = platform::joinPath(platform::tempDir(), name);
  (void)platform::writeAtomic(path, "test de connexion Orvane " + rfc3339(now()));
  Status up = deps.upload(target, path, name);
  (void)platform::removeFile(path);
  if (!up) return Error{up.error(), 502};
  return okStatus();
}

bkCfg bkMgr::configCopy() {
  std::lock_guard lock(mu);
  return cfg;
}

std::string bkMgr::lastError() {
  std::lock_guard lock(mu);
  return lastErr;
}

}  // namespace qv::backup
