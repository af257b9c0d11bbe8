// The backup manager: one mutex guards its state, and only its state. Encryption, sealing,
// every file written, listed or removed, and uploads run outside it, so that neither a large
// store nor a slow disk holds up a status request.
#include "backup/manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <tuple>

#include "backup/envelope.h"
#include "backup/upload.h"
#include "platform/platform.h"

namespace qv::backup {

using json = nlohmann::json;

namespace {

// The status lists at most this many files, the newest.
constexpr std::size_t kStatusFiles = 60;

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

std::vector<std::string> namesBeyond(const std::vector<std::string>& names, int keep, const std::string& justStored,
                                     bool cloud, const std::map<std::string, std::string>& sent) {
  std::vector<std::pair<std::string, std::string>> dated;  // time, name
  for (const auto& name : names)
    if (auto t = nameTime(name); !t.empty()) dated.emplace_back(t, name);
  std::sort(dated.begin(), dated.end());
  const long long excess = (long long)dated.size() - keep;
  std::vector<std::string> out;
  long long examined = 0;
  for (const auto& [when, name] : dated) {
    if (examined >= excess) break;
    if (name == justStored) continue;
    ++examined;
    if (cloud && !sent.count(name)) continue;
    out.push_back(name);
  }
  return out;
}

bkMgr::bkMgr(std::string defaultDir, std::string configDir, MgrDeps d)
    : dir(std::move(defaultDir)), cfgDir(std::move(configDir)), deps(std::move(d)) {
  if (!deps.now) deps.now = [] { return std::time(nullptr); };
  google = deps.google ? *deps.google : googleBases(platform::getEnv);
  if (!deps.upload)
    deps.upload = [this](const cloudCfg& target, const std::string& path, const std::string& name) {
      return target.type == "gdrive" ? gdUpload(path, name) : uploadFile(target, path, name, deps.net);
    };
  if (!deps.background) deps.background = [](std::function<void()> f) { std::thread(std::move(f)).detach(); };
  if (deps.keyFolder.empty()) deps.keyFolder = cfgDir;
  cfgPath = platform::joinPath(cfgDir, kConfigFile);
  sentPath = platform::joinPath(cfgDir, kSentFile);
  // A folder that cannot be made shows when the configuration is written.
  (void)platform::makeDirs(cfgDir);

  // Nobody else sees the manager yet: the files are read and the secrets opened without the lock.
  if (auto text = platform::readFile(cfgPath)) {
    cfg = configFromText(text.value());
    // `openSecrets`
    for (auto [secret, enc, plain] : std::initializer_list<std::tuple<Secret, std::string*, std::string*>>{
             {Secret::pass, &cfg.passEnc, &cfg.pass},
             {Secret::cloudPass, &cfg.cloud.passEnc, &cfg.cloud.pass},
             {Secret::clientSecret, &cfg.cloud.clientSecretEnc, &cfg.cloud.clientSecret},
             {Secret::refresh, &cfg.cloud.refreshEnc, &cfg.cloud.refresh}}) {
      if (enc->empty()) continue;
      auto opened = platform::unseal(*enc, deps.keyFolder);
      if (opened)
        *plain = opened.value();
      else {
        plain->clear();
        unreadable.push_back(secret);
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
  // Plain secrets of an older file are replaced by sealed ones, and sealed ones renewed.
  // A failure leaves the older file in place: the page shows it, unless the secrets that could
  // not be opened already call for the user.
  if (!cfg.pass.empty() || !cfg.cloud.pass.empty() || !cfg.cloud.clientSecret.empty() || !cfg.cloud.refresh.empty()) {
    std::lock_guard order(writeMu);
    if (auto saved = saveCfg(cfg); !saved && lastErr.empty()) lastErr = saved.error();
  }
  std::lock_guard lock(mu);
  deriveNextLocked();
}

std::time_t bkMgr::now() const { return deps.now(); }

// A secret that could not be opened at start is readable again once it was typed anew, or
// once the configuration no longer uses it (another cloud type).
bool bkMgr::secretsReadableLocked() {
  std::erase_if(unreadable, [this](Secret s) {
    switch (s) {
      case Secret::pass: return !cfg.pass.empty();
      case Secret::cloudPass: return !cfg.cloud.pass.empty() || cfg.cloud.type != "webdav";
      case Secret::clientSecret: return !cfg.cloud.clientSecret.empty() || cfg.cloud.type != "gdrive";
      case Secret::refresh: return !cfg.cloud.refresh.empty() || cfg.cloud.type != "gdrive";
    }
    return true;
  });
  return unreadable.empty();
}

std::string bkMgr::effectiveDirLocked() const { return effectiveDir(cfg, dir); }

Status bkMgr::saveCfg(const bkCfg& c) {
  bkCfg copy = c;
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
  // Without sealing the configuration lives in memory only, and lastErr says why.
  if (!failure.empty()) {
    std::lock_guard lock(mu);
    lastErr = "protection des secrets impossible : " + failure;
    return okStatus();
  }
  if (auto written = platform::writeAtomic(cfgPath, configText(copy)); !written)
    return Error{"écriture de la configuration impossible : " + written.error(), 500};
  return okStatus();
}

Status bkMgr::saveSent() {
  std::lock_guard order(writeMu);
  return saveSentHeld();
}

Status bkMgr::saveSentHeld() {
  json j = json::object();
  {
    std::lock_guard lock(mu);
    for (const auto& [name, when] : sent) j[name] = when;
  }
  if (auto written = platform::writeAtomic(sentPath, j.dump(-1, ' ', false, json::error_handler_t::replace)); !written)
    return Error{"écriture de la liste des envois impossible : " + written.error()};
  return okStatus();
}

void bkMgr::changeCfg(const std::function<void(bkCfg&)>& change) {
  std::lock_guard order(writeMu);
  bkCfg copy;
  {
    std::lock_guard lock(mu);
    change(cfg);
    copy = cfg;
  }
  if (auto saved = saveCfg(copy); !saved) {
    std::lock_guard lock(mu);
    lastErr = saved.error();
  }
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
  std::string copy(text);
  return storeInPlace(label, copy);
}

Result<std::string> bkMgr::storeInPlace(const std::string& label, std::span<char> text) {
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
  if (auto made = platform::makeDirs(folder); !made)
    return Error{"dossier de sauvegarde inaccessible : " + made.error(), 500};
  const std::time_t when = now();
  const std::string name = backupFileName(label, when);
  // The cipher's failure is told apart from the disk's.
  bool sealFailed = false;
  auto written = platform::writeAtomic(platform::joinPath(folder, name), [&](const platform::Sink& put) {
    bool putFailed = false;
    auto sealed = sealQVENC(text, derived.value(), [&](std::string_view piece) {
      auto s = put(piece);
      putFailed = !s;
      return s;
    });
    sealFailed = !sealed && !putFailed;
    return sealed;
  });
  if (sealFailed) return Error{"chiffrement impossible : " + written.error(), 500};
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
  std::vector<std::string> names;
  for (const auto& f : files(folder)) names.push_back(f.name);
  std::vector<std::string> beyond;
  {
    std::lock_guard lock(mu);
    beyond = namesBeyond(names, keep, justStored, !cfg.cloud.type.empty(), sent);
  }
  // A file that cannot be removed stays; the next rotation counts it again.
  for (const auto& name : beyond) (void)platform::removeFile(platform::joinPath(folder, name));
  bool changed = false;
  {
    std::lock_guard lock(mu);
    for (const auto& name : beyond) changed = sent.erase(name) || changed;
  }
  // An unchanged list is not written again: each writing costs the store two flushes.
  if (!changed) return;
  if (auto saved = saveSent(); !saved) {
    std::lock_guard lock(mu);
    lastErr = saved.error();
  }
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
    {
      std::lock_guard lock(mu);
      lastTry = now();
      if (!up) {
        lastErr = up.error();
        return;
      }
      lastUp = localStamp(lastTry);
      sent[f.name] = lastUp;
    }
    // The file is sent; a list that cannot be written only means it may be sent again.
    auto saved = saveSent();
    std::lock_guard lock(mu);
    lastErr = saved ? std::string() : saved.error();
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
  json gdrive = gdPublicLocked();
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
  KeyAhead stale;  // dropped once the locks are released
  {
    // One change at a time from merge to memory, so that none is lost and the file holds the last.
    std::lock_guard order(writeMu);
    Result<bkCfg> next = Error{};
    {
      std::lock_guard lock(mu);
      next = mergeConfig(cfg, request);
    }
    if (!next) return next.failure();
    // A configuration that cannot be written is refused, not kept for this session only.
    if (auto saved = saveCfg(next.value()); !saved) return saved.failure();
    bool newTarget = false;
    {
      std::lock_guard lock(mu);
      // A key derived for the old password is of no use.
      if (next.value().pass != cfg.pass) stale = std::move(nextKey);
      // Another target has none of the files: each is sent again, and none is removed by the
      // rotation before it is.
      newTarget = !next.value().cloud.type.empty() && !sameTarget(cfg.cloud, next.value().cloud);
      if (newTarget) sent.clear();
      cfg = std::move(next).value();
      deriveNextLocked();
      if (lastErr == kSecretsUnreadable && secretsReadableLocked()) lastErr.clear();
    }
    if (newTarget)
      if (auto saved = saveSentHeld(); !saved) {
        std::lock_guard lock(mu);
        lastErr = saved.error();
      }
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
  // A file that cannot be written fails its upload, which says why; one left behind is
  // replaced by the next test.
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

std::vector<std::string> bkMgr::ownFolders() {
  std::lock_guard lock(mu);
  return {cfgDir, dir, effectiveDirLocked(), platform::tempDir()};
}

std::string bkMgr::lastError() {
  std::lock_guard lock(mu);
  return lastErr;
}

}  // namespace qv::backup
