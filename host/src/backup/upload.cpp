// Uploads to a synchronised folder and to WebDAV, and the search for cloud clients' folders.
#include "backup/upload.h"

#include <cctype>
#include <set>

#include "backup/config.h"
#include "common/encoding.h"
#include "http/client.h"
#include "platform/platform.h"

namespace qv::backup {

namespace {

// Text made only of blanks comes back empty, which is how `toFolder` treats a folder setting of
// spaces as undefined.
std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto a = s.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

std::string lower(std::string s) {
  // The cast matters: `std::tolower` is undefined for a negative `char`, which bytes above 127
  // give where `char` is signed.
  for (auto& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

// `substr` shortens itself to the text there is, so an S shorter than HEAD compares unequal
// instead of reading past its end.
bool startsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// The host of an http(s) address: without user information, port or brackets.
std::string hostOf(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 host contains colons itself, so it is taken up to its bracket before the port rule
  // below could cut it; without a closing bracket there is no host.
  if (startsWith(rest, "[")) {
    auto close = rest.find(']');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

// Expects a host already in lower case and without brackets, as `loopbackUrl` passes it. No name
// is resolved: the decision rests on the spelling alone.
bool loopbackHost(const std::string& h) {
  if (h == "localhost" || h == "::1") return true;
  // 127.a.b.c, each part a number up to 255.
  if (!startsWith(h, "127.")) return false;
  int parts = 0;
  std::size_t i = 0;
  // `<=` gives a trailing dot one more round with an empty part, which is refused. "127.1" has
  // only two parts and is refused at the end.
  while (i <= h.size()) {
    std::size_t j = h.find('.', i);
    if (j == std::string::npos) j = h.size();
    std::string part = h.substr(i, j - i);
    // The length and digit tests come before `std::stoi`, which would throw on an empty,
    // non-numeric or huge part.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(part) > 255)
      return false;
    ++parts;
    i = j + 1;
  }
  return parts == 4;
}

Status toFolder(const cloudCfg& target, const std::string& path, const std::string& name) {
  if (trim(target.folder).empty()) return Error{"dossier cloud non défini"};
  if (auto made = platform::makeDirs(target.folder); !made) return Error{"dossier cloud inaccessible : " + made.error()};
  auto bytes = platform::readFile(path);
  if (!bytes) return bytes.failure();
  // The temporary name lies in the synchronised folder too; the rename makes it whole at once,
  // so the cloud client never sends half a file.
  return platform::writeAtomic(platform::joinPath(target.folder, name), bytes.value());
}

Status toWebdav(const cloudCfg& target, const std::string& path, const std::string& name, const CloudNet& net) {
  std::string url = trim(target.url);
  while (!url.empty() && url.back() == '/') url.pop_back();
  const std::string scheme = lower(url.substr(0, 8));
  const bool https = startsWith(scheme, "https://");
  if (!https && !startsWith(scheme, "http://")) return Error{"adresse WebDAV invalide"};
  // In clear, the password would cross the network with every request.
  if (!https && !loopbackUrl(url))
    return Error{"adresse WebDAV refusée : le mot de passe partirait en clair, utilisez une adresse « https:// »"};

  http::Headers auth = {{"Authorization", "Basic " + base64Encode(target.user + ":" + target.pass)}};
  http::ClientRequest mkcol;
  mkcol.method = "MKCOL";
  mkcol.url = url;
  mkcol.headers = auth;
  mkcol.timeoutMs = 0;
  mkcol.stallMs = net.stallMs;
  mkcol.caFile = net.caFile;
  mkcol.maxBody = 64 * 1024;
  // The folder often exists already; whatever goes wrong here shows in the PUT.
  (void)http::fetch(mkcol);

  auto bytes = platform::readFile(path);
  if (!bytes) return bytes.failure();
  // The copy carries over the credentials, the timeouts, the CA file and the answer limit; only
  // what differs for the file is set below.
  http::ClientRequest put = mkcol;
  put.method = "PUT";
  put.url = url + "/" + name;
  put.headers.emplace_back("Content-Type", "application/octet-stream");
  put.body = std::move(bytes).value();
  auto answer = http::fetch(put);
  if (!answer) return Error{transportError(answer.error())};
  const int status = answer.value().status;
  if (status == 401 || status == 403)
    return Error{"identifiants refusés par le serveur (" + std::to_string(status) + ")"};
  // A status of 300 or more, or none above zero, falls through to the error below.
  if (status > 0 && status < 300) return okStatus();
  return Error{"le serveur a répondu " + std::to_string(status)};
}

}  // namespace

// Both schemes are accepted, and anything else is not loopback even if its host is. `toWebdav`
// uses this to decide whether plain http may carry the password.
bool loopbackUrl(std::string_view url) {
  const std::string head = lower(std::string(url.substr(0, 8)));
  if (!startsWith(head, "http://") && !startsWith(head, "https://")) return false;
  return loopbackHost(lower(hostOf(url)));
}

std::string transportError(const std::string& text) { return "connexion impossible (" + text.substr(0, 120) + ")"; }

// Any type other than these two, "gdrive" included, ends in the error.
Status uploadFile(const cloudCfg& target, const std::string& path, const std::string& name, const CloudNet& net) {
  if (target.type == "dossier") return toFolder(target, path, name);
  if (target.type == "webdav") return toWebdav(target, path, name, net);
  return Error{"aucun cloud configuré"};
}

// Builds the list without looking at the disk: entries may not exist, repeat each other or, for an
// unset ONEDRIVEENV, be empty. `detectFolders` filters them and keeps this order.
std::vector<CloudFolder> cloudFolderCandidates(const std::string& home, const std::string& oneDriveEnv) {
  std::vector<CloudFolder> out;
  if (!home.empty())
    for (const char* n : {"My Drive", "Mon Drive", "Google Drive"}) out.push_back({"Google Drive", platform::joinPath(home, n)});
  for (char letter = 'C'; letter <= 'Z'; ++letter)
    for (const char* n : {"My Drive", "Mon Drive"}) out.push_back({"Google Drive", std::string(1, letter) + ":\\" + n});
  out.push_back({"OneDrive", oneDriveEnv});
  if (!home.empty()) {
    out.push_back({"OneDrive", platform::joinPath(home, "OneDrive")});
    out.push_back({"Dropbox", platform::joinPath(home, "Dropbox")});
  }
  return out;
}

std::vector<CloudFolder> detectFolders() {
  std::vector<CloudFolder> out;
  std::set<std::string> seen;
  for (auto& c : cloudFolderCandidates(platform::homeDir(), platform::getEnv("OneDrive"))) {
    // The path is recorded before the disk is asked, so a repeated one is looked up once. When the
    // environment names the same OneDrive folder as the home directory, spelled identically, the
    // first entry stays.
    if (c.path.empty() || !seen.insert(c.path).second || !platform::folderExists(c.path)) continue;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace qv::backup
