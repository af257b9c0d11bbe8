// The backup manager `bkMgr`: encrypts the backups the page posts, writes them into the
// backup folder, keeps the newest, and hands unsent files to the cloud upload. Its
// configuration and sent list live in two files of the configuration folder, secrets sealed.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backup/config.h"
#include "backup/envelope.h"
#include "backup/gdrive.h"
#include "backup/upload.h"
#include "common/result.h"
#include "http/client.h"

namespace qv::backup {

// The Google Drive connection, in memory only: the device flow and the access token.
struct gdState {
  std::string access;
  std::time_t accessExp = 0;  // the token is not used from this time on
  std::string deviceCode, userCode, verifyURL;
  int interval = 0;  // seconds between two polls
  std::time_t expires = 0;
  std::time_t lastPoll = 0;
  std::string state;  // "", "pending", "ok", "expired", "denied", "error"
  std::string err;
};

constexpr const char* kConfigFile = "sauvegarde_auto.json";
constexpr const char* kSentFile = "sauvegarde_envoyees.json";
constexpr const char* kSecretsUnreadable =
    "secrets illisibles sur cet ordinateur : saisissez-les à nouveau (mot de passe de sauvegarde, cloud)";

// A name the "file" action may read: "QV_"..".qvb" without "/", "\", ":" or "..".
bool safeName(std::string_view name);
// "QV_<label>_<yyyymmdd-hhmmss>.qvb" in local time.
std::string backupFileName(const std::string& label, std::time_t when);
// The time written in a backup file name as yyyymmddhhmmss; empty when the name holds none.
std::string nameTime(std::string_view name);
// Rotation: the backup files of NAMES to remove so that KEEP remain, oldest first by the time
// in the names (the label order of a listing would put every "auto" copy before the "manuel"
// ones). JUST_STORED never goes, and names without a time are not ours: neither is counted.
// With a cloud target (CLOUD), a file not in SENT waits for its upload, and no later one goes
// in its place.
std::vector<std::string> namesBeyond(const std::vector<std::string>& names, int keep, const std::string& justStored,
                                     bool cloud, const std::map<std::string, std::string>& sent);
// Local time as yyyy-mm-dd hh:mm:ss.
std::string localStamp(std::time_t when);
// Local time in RFC 3339 form with its offset.
std::string rfc3339(std::time_t when);

struct BackupFile {
  std::string name;
  std::uint64_t size = 0;
  std::time_t mtime = 0;
};
// The backup files of a folder ("QV_*.qvb", not folders) in ascending byte order of name;
// empty when the folder cannot be read.
std::vector<BackupFile> files(const std::string& folder);

struct MgrDeps {
  std::function<std::time_t()> now;  // default: the system clock
  // Sends one file to the cloud target; default: uploadFile (upload.h), and the manager's own
  // Drive upload for "gdrive".
  std::function<Status(const cloudCfg&, const std::string& path, const std::string& name)> upload;
  // Runs a pending-upload pass started by a store or a configuration change; default: a
  // detached thread.
  std::function<void(std::function<void()>)> background;
  // Where the sealing key lives on systems without a per-account protection service.
  std::string keyFolder;
  // Google's addresses; default: googleBases over the environment.
  std::optional<GoogleBases> google;
  // How WebDAV and Drive uploads reach the network.
  CloudNet net;
};

class bkMgr {
 public:
  // `newBkMgr`: creates the configuration folder, reads both files, unseals the secrets.
  bkMgr(std::string defaultDir, std::string cfgDir, MgrDeps deps = {});
  bkMgr(const bkMgr&) = delete;
  bkMgr& operator=(const bkMgr&) = delete;

  // The actions answer a request: their errors carry its HTTP status.
  // Encrypts TEXT with the backup password and writes it as a file labelled LABEL; the name.
  // A store asked while another runs waits for it.
  Result<std::string> store(const std::string& label, std::string_view text);
  // The same for a text that may be overwritten (a request's body): it is sealed where it lies.
  Result<std::string> storeInPlace(const std::string& label, std::span<char> text);
  // One pending-upload pass; returns at once when one is already running.
  void uploadPending();
  nlohmann::json status();
  // The "config" action; a refused request, or one whose configuration cannot be written,
  // changes nothing.
  Result<nlohmann::json> config(const nlohmann::json& request);
  // The "file" action: the content of a backup file of the folder.
  Result<std::string> readBackup(const std::string& name);
  // The "test" action: uploads a small file to the configured target.
  Status testConnection();

  // The Google actions: "gdrive/start", "gdrive/poll", "gdrive/disconnect". None holds the
  // lock while Google answers.
  Result<nlohmann::json> gdStart();
  nlohmann::json gdPoll();
  Status gdDisconnect();
  // Sends one file into the Drive folder (`gdUpload`).
  Status gdUpload(const std::string& path, const std::string& name);

  bkCfg configCopy();
  std::string lastError();
  // Every folder the manager writes to: configuration, default and chosen backup folders, and
  // the temporary folder of the connection test.
  std::vector<std::string> ownFolders();

 private:
  std::string effectiveDirLocked() const;
  // Writes C, its secrets sealed; the failure of the write is the error (status 500). A secret
  // that cannot be sealed writes nothing and leaves the reason in lastErr. With WRITEMU held,
  // without MU.
  Status saveCfg(const bkCfg& c);
  // Writes the sent list as it is now; without either lock, or with WRITEMU only (Held).
  Status saveSent();
  Status saveSentHeld();
  // Applies CHANGE to the configuration under both locks and writes it; the failure of the write
  // goes to lastErr. Without either lock.
  void changeCfg(const std::function<void(bkCfg&)>& change);
  nlohmann::json gdPublicLocked() const;
  // A form POST to Google (`gForm`): the status and the answer as an object.
  struct GoogleAnswer {
    int status = 0;
    nlohmann::json body;
  };
  Result<GoogleAnswer> gForm(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields);
  Result<std::string> gdToken();
  Result<http::ClientResponse> gdReq(const std::string& method, const std::string& url, const std::string& type,
                                     const std::string& body, bool upload);
  Result<std::string> gdFolder();
  std::string gdAbout(const std::string& access);
  void rotate(const std::string& folder, int keep, const std::string& justStored);
  void startPass();
  std::time_t now() const;

  // A key derivation on a thread of its own, for the password it was started with. Dropping
  // one waits for its thread (so a manager ends after its derivations): never with MU held.
  struct KeyAhead {
    std::string password;
    std::future<Result<EnvelopeKey>> key;  // not valid when none was started
  };
  // Starts deriving the next store's key when none is on its way.
  void deriveNextLocked();

  // The secrets whose sealed form could not be opened at start (another user's or
  // computer's file): "secrets illisibles" stays the last error until none is missing.
  enum class Secret { pass, cloudPass, clientSecret, refresh };
  std::vector<Secret> unreadable;
  bool secretsReadableLocked();

  // Guards the state below, never a file or a sealing.
  std::mutex mu;
  // Orders the writes of the two files so that the disk follows memory, and holds a "config"
  // change from its merge to memory so that none is lost. Taken before MU, never while MU is
  // held; no status request waits for it.
  std::mutex writeMu;
  std::condition_variable storeEnded;  // waits on mu
  bool storing = false;
  bool uploading = false;

  std::string dir;
  std::string cfgDir;
  std::string cfgPath;
  std::string sentPath;
  gdState gd;
  bkCfg cfg;
  std::map<std::string, std::string> sent;
  std::string lastErr;
  std::time_t lastTry = 0;
  std::string lastUp;
  std::string lastLocal;
  // The key of the next store, derived while none runs: the 210,000 rounds of PBKDF2 would
  // otherwise be the longest step of a store.
  KeyAhead nextKey;
  MgrDeps deps;
  GoogleBases google;
};

}  // namespace qv::backup
