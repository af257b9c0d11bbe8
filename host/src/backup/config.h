// The backup configuration: its record, its file form and what a "config" request makes of
// it. All pure: the manager seals the secrets and reads and writes the file.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv::backup {

// Limits and defaults of the configuration.
constexpr int kDefaultEveryMin = 30;   // minutes between automatic copies (read by the page)
constexpr int kDefaultKeepLocal = 30;  // copies kept in the backup folder
constexpr int kEveryMinLeast = 1;
constexpr int kEveryMinMost = 1440;
constexpr int kKeepLocalLeast = 3;
constexpr int kKeepLocalMost = 365;
constexpr std::size_t kPasswordLeastChars = 8;  // characters, not bytes

struct cloudCfg {
  std::string type;  // "", "dossier", "webdav" or "gdrive"
  std::string folder, url, user, email;
  std::string pass, clientId, clientSecret, refresh, folderId;  // plain, in memory only
  std::string passEnc, clientSecretEnc, refreshEnc;             // sealed, on disk
  bool operator==(const cloudCfg&) const = default;
};

struct bkCfg {
  bool enabled = true;
  std::string pass;  // plain, in memory only
  std::string passEnc;
  int everyMin = kDefaultEveryMin;
  int keepLocal = kDefaultKeepLocal;
  std::string dir;
  cloudCfg cloud;
  bool operator==(const bkCfg&) const = default;
};

// The configuration of a file's text: the defaults, then what the text holds over them; an
// everyMin of 0 or less, or a keepLocal below the least, goes back to its default. Sealed
// secrets stay sealed; a text that is not a JSON object gives the defaults.
bkCfg configFromText(std::string_view text);
// The file's text: members in a fixed order, empty optional ones left out, the plain secrets
// never (the manager puts them, sealed, in their "Enc" members first).
std::string configText(const bkCfg& c);
// What a "config" request makes of CURRENT, or why it is refused (status 400); a refused
// request changes nothing.
Result<bkCfg> mergeConfig(const bkCfg& current, const nlohmann::json& request);
// Whether A and B send to the same place: same type, and the same folder, WebDAV address or
// Google account (white space and trailing separators aside).
bool sameTarget(const cloudCfg& a, const cloudCfg& b);
// The folder the copies go to: the one chosen, unless it is blank, else DEFAULT_DIR.
std::string effectiveDir(const bkCfg& c, const std::string& defaultDir);

}  // namespace qv::backup
