// The backup configuration: its file form and the merge of a "config" request.
#include "backup/config.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace qv::backup {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

namespace {

// Numbers of a file are held to this range before their own checks, so that no int overflows.
constexpr long long kFileNumberMost = 1 << 20;

std::string textMember(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An integer member, 0 when missing or of another type.
long long intMember(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// " a b\n" starts at 1 and ends at 3, so 3 characters are kept: "a b". A text of white space alone
// gives an empty string.
std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto a = s.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// Overwrites only the fields whose member is a string; the others keep what C held. An empty
// string does overwrite. Both the file and a request come through here, so sealed members and a
// Google connection are read from a request too, and mergeCloud is what leaves them out.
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
  // Clamped before the narrowing to int: 5000000000 becomes 1048576. The floor of -1 keeps a
  // negative value recognisable, so that configFromText puts the default back.
  if (j.contains("everyMin") && j["everyMin"].is_number_integer())
    c.everyMin = int(std::clamp<long long>(intMember(j, "everyMin"), -1, kFileNumberMost));
  if (j.contains("keepLocal") && j["keepLocal"].is_number_integer())
    c.keepLocal = int(std::clamp<long long>(intMember(j, "keepLocal"), -1, kFileNumberMost));
  if (j.contains("dir") && j["dir"].is_string()) c.dir = j["dir"].get<std::string>();
  if (j.contains("cloud")) readCloud(c.cloud, j["cloud"]);
}

// Characters of a UTF-8 text: an accented letter is one character, not two bytes.
std::size_t characters(const std::string& s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, of which only
  // C3 counts.
  return std::size_t(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool knownCloudType(const std::string& t) { return t.empty() || t == "dossier" || t == "webdav" || t == "gdrive"; }

// The cloud target of a request over the current one: secrets kept where the user did not
// type them again, and the Google connection only for the same client.
cloudCfg mergeCloud(const cloudCfg& cur, const cloudCfg& given) {
  // Built from an empty record, so what is not copied below is dropped: the sealed members of both
  // sides, and a refresh or folderId that came with the request.
  cloudCfg merged;
  merged.type = given.type;
  merged.folder = given.folder;
  merged.url = given.url;
  merged.user = given.user;
  merged.email = given.email;
  merged.clientId = given.clientId;
  // A password left empty is inherited only within the same type, so that a WebDAV password does
  // not end up in another kind of target.
  merged.pass = given.pass.empty() && given.type == cur.type ? cur.pass : given.pass;
  merged.clientSecret = given.clientSecret;
  if (cur.type == "gdrive" && given.type == "gdrive") {
    // Filled in before the comparison below; otherwise an unchanged secret left blank would look
    // like another client and lose the connection.
    if (merged.clientSecret.empty()) merged.clientSecret = cur.clientSecret;
    // The same client keeps its connection; another one must be connected again.
    if (merged.clientId == cur.clientId && merged.clientSecret == cur.clientSecret) {
      merged.refresh = cur.refresh;
      merged.folderId = cur.folderId;
    }
  }
  return merged;
}

}  // namespace

bkCfg configFromText(std::string_view text) {
  bkCfg c;
  // Parsing does not throw here: bad text gives a discarded value, which is not an object, and
  // readConfig then leaves the defaults.
  readConfig(c, json::parse(text, nullptr, false));
  if (c.everyMin <= 0) c.everyMin = kDefaultEveryMin;
  if (c.keepLocal < kKeepLocalLeast) c.keepLocal = kDefaultKeepLocal;
  return c;
}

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
  // Bytes that are not valid UTF-8, in a folder name for instance, are replaced instead of making
  // dump throw.
  return out.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<bkCfg> mergeConfig(const bkCfg& current, const json& request) {
  if (!request.is_object()) return Error{"requête invalide", 400};
  bkCfg next = current;
  if (request.contains("enabled") && request["enabled"].is_boolean()) next.enabled = request["enabled"].get<bool>();
  // An empty password keeps the current one: it cannot be removed through a request.
  const std::string pass = textMember(request, "pass");
  if (!pass.empty()) {
    if (characters(pass) < kPasswordLeastChars)
      return Error{
          "le mot de passe de sauvegarde doit contenir au moins " + std::to_string(kPasswordLeastChars) + " caractères",
          400};
    next.pass = pass;
  }
  // Out of range, or missing (0), keeps the current value.
  if (long long v = intMember(request, "everyMin"); v >= kEveryMinLeast && v <= kEveryMinMost) next.everyMin = int(v);
  // Out of range is not a refusal: a keepLocal of 2 or 400 is ignored and the rest of the request
  // still applies.
  if (long long v = intMember(request, "keepLocal"); v >= kKeepLocalLeast && v <= kKeepLocalMost)
    next.keepLocal = int(v);
  // A member present but blank, or not a text, empties the folder, and effectiveDir then falls
  // back to the default one.
  if (request.contains("dir")) next.dir = trim(textMember(request, "dir"));
  if (request.contains("cloud")) {
    // Starts empty, not from the current target: a url or folder missing from the request is
    // cleared, while mergeCloud brings back the secrets.
    cloudCfg given;
    readCloud(given, request["cloud"]);
    if (!knownCloudType(given.type)) return Error{"type de cloud inconnu", 400};
    next.cloud = mergeCloud(current.cloud, given);
  }
  return next;
}

bool sameTarget(const cloudCfg& a, const cloudCfg& b) {
  auto place = [](const cloudCfg& c) {
    // The field that locates the target depends on the type; with no type it is empty, so two
    // configurations without a cloud have the same target. Trailing separators go, but a lone "/"
    // stays.
    std::string p = trim(c.type == "dossier" ? c.folder : c.type == "webdav" ? c.url : c.type == "gdrive" ? c.email : "");
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return p;
  };
  return a.type == b.type && place(a) == place(b);
}

// The trimmed text serves only as the test; a chosen folder is returned as it was written.
std::string effectiveDir(const bkCfg& c, const std::string& defaultDir) {
  return trim(c.dir).empty() ? defaultDir : c.dir;
}

}  // namespace qv::backup
