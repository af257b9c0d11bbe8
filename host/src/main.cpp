// Entry point of the host: start-up, serving, the browser window and the end of the process.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "backup/routes.h"
#include "http/client.h"
#include "http/front.h"
#include "http/page.h"
#include "http/server.h"
#include "platform/platform.h"
#include "startup/auth.h"
#include "startup/install.h"
#include "startup/leftovers.h"
#include "startup/lifecycle.h"
#include "startup/logfile.h"
#include "startup/netinfo.h"

namespace {

using namespace qv;
using namespace std::chrono_literals;

constexpr int kListenRetries = 15;
constexpr auto kListenRetryDelay = 300ms;
constexpr auto kQuitDelay = 200ms;
constexpr auto kUploadPeriod = 60s;
constexpr auto kFinalUploadLimit = 20s;
constexpr auto kShutdownLimit = 2s;

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string env(const char* name) { return platform::getEnv(name); }

[[noreturn]] void finish() {
  logfile::close();
  std::fflush(stdout);
  std::_Exit(0);
}

void startQuitTimer() {
  std::thread([] {
    std::this_thread::sleep_for(kQuitDelay);
    std::fflush(stdout);
    std::_Exit(0);
  }).detach();
}

bool listenWithRetries(http::Server& server, bool replaced) {
  const auto port = static_cast<std::uint16_t>(std::stoi(kPort));
  if (server.listen(kListenHost, port)) return true;
  if (!replaced) return false;
  for (int i = 0; i < kListenRetries; ++i) {
    std::this_thread::sleep_for(kListenRetryDelay);
    if (server.listen(kListenHost, port)) return true;
  }
  return false;
}

// Final upload pass (at most 20 s), then a graceful stop of the server (at most 2 s).
void stopServing(http::Server& server, backup::bkMgr& manager) {
  auto pass = std::async(std::launch::async, [&manager] { manager.uploadPending(); });
  pass.wait_for(kFinalUploadLimit);
  server.shutdown(std::chrono::duration_cast<std::chrono::milliseconds>(kShutdownLimit));
  // The pass may still run; the process ends without waiting for it.
  std::thread([p = std::move(pass)]() mutable { p.wait(); }).detach();
}

void runWatchdog(http::Server& server, backup::bkMgr& manager, const std::atomic<std::int64_t>& lastHeartbeat) {
  WatchClock clock{nowSeconds, [](int s) { std::this_thread::sleep_for(std::chrono::seconds(s)); }};
  std::string why = watch(clock, lastHeartbeat, [] { return timeoutSec(env("QV_TIMEOUT")); });
  logfile::line(why);
  stopServing(server, manager);
}

}  // namespace

int main(int argc, char** argv) {
  const bool serverOnly = !env("QV_NOBROWSER").empty();
  const std::string page(http::embeddedPage());
  const Folders folders = computeFolders(env, platform::homeDir());
  // Made by the host that owns the port, before it serves: it creates and rewrites its files,
  // which a start that hands over to the running host must leave alone. The process ends
  // through finish(), never by leaving main, so what the threads hold of main stays alive.
  std::optional<backup::bkMgr> manager;
  // When the page last said it is there (Unix seconds); 0 until it first does.
  std::atomic<std::int64_t> lastHeartbeat{0};

  http::Front front;
  front.listenAddress = listenAddress();
  front.version = http::versionId(page);
  front.page = http::pageWithHeartbeat(page);
  front.manifest = std::string(http::embeddedManifest());
  front.icon = std::string(http::embeddedIcon());
  front.lastHeartbeat = &lastHeartbeat;
  front.nowSeconds = nowSeconds;
  front.lanAddresses = lanIPv4s;
  const std::string secret = loadHostSecret(folders.profileBase);
  front.proof = [secret](const std::string& nonce) { return proofFor(secret, nonce); };
  front.quit = startQuitTimer;
  HostAuth auth(secret, systemAuthDeps());
  front.permits = [&auth](const std::string& action, const http::Request& r) {
    return auth.permits(action, r.header("X-QV-Proof").value_or(""), r.header("X-QV-Key").value_or(""));
  };
  front.backup = [&manager, &auth](const std::string& action, http::Request& r) {
    return backup::answer(
        *manager, [&auth](const std::string& key) { return auth.pageKeyValid(key); }, action, r);
  };
  front.backupHead = [&auth](const std::string& action, const http::Request& head) {
    return backup::admitHead([&auth](const std::string& key) { return auth.pageKeyValid(key); }, action, head);
  };
  front.challenge = [&auth] { return auth.challenge(); };
  front.openCode = [&auth] { return auth.openCode(); };
  front.keyForCode = [&auth](const std::string& code) { return auth.exchange(code).key; };

  http::Server server([&front](const http::Request& head) { return http::admit(front, head); },
                      [&front](http::Request& r) { return http::handle(front, r); });

  bool replaced = false;
  bool owner = server.listen(kListenHost, static_cast<std::uint16_t>(std::stoi(kPort))).ok();
  if (!owner && !serverOnly) {
    replaced = replaceOldServer(front.version, secret, {http::fetch, [](int ms) {
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                                },
                                                [] { platform::killPortOwner(kPort); }});
    if (replaced) owner = listenWithRetries(server, true);
  }

  if (owner) {
    manager.emplace(folders.backup, folders.config, backup::MgrDeps{{}, {}, {}, folders.profileBase});
    // No other host of this user runs now, so what a temporary file holds is from a killed one.
    removeLeftovers(manager->ownFolders());
    std::thread([&server] { server.serve(); }).detach();
    std::thread([&manager] {
      for (;;) {
        std::this_thread::sleep_for(kUploadPeriod);
        manager->uploadPending();
      }
    }).detach();
    std::thread([&manager] { manager->uploadPending(); }).detach();
  }

  if (serverOnly) {
    if (!owner) finish();
    std::printf("serveur sur %s\n", baseUrl().c_str());
    std::fflush(stdout);
    runWatchdog(server, *manager, lastHeartbeat);
    finish();
  }

  // A window never opens on a program that has not shown it is this user's host: the
  // school's whole database lives in that origin's storage.
  if (!owner && !hostProvesSecret(secret, http::fetch)) {
    platform::box(kProductName,
                  std::string("Le port ") + kPort +
                      " de cet ordinateur est déjà utilisé par un autre programme.\n"
                      "Fermez ce programme, puis relancez le logiciel.",
                  platform::kBoxInformation, logfile::line);
    finish();
  }

  const std::string browser = findBrowser({env, platform::fileExists, platform::findOnPath});
  if (browser.empty()) {
    platform::box(kProductName,
                  "Microsoft Edge ou Google Chrome est introuvable sur cet ordinateur.\n"
                  "Installez l'un des deux, puis relancez le logiciel.",
                  platform::kBoxInformation, logfile::line);
    finish();
  }

  // This also makes the folder of the log; when it cannot, the log stays closed and the
  // browser makes its profile itself.
  (void)platform::makeDirs(folders.browserProfile);
  if (platform::kOffersInstall) maybeInstall(folders.profileBase, argc > 1 ? argv[1] : "", systemInstallDeps());
  logfile::open(platform::joinPath(folders.profileBase, "journal.txt"));
  logfile::line(std::string("démarrage ") + kEditionLabel + ", serveur propriétaire=" + (owner ? "true" : "false") +
                ", navigateur=" + browser + ", version=" + ownBuildStamp());

  // The code is all that the command line, readable by every account, shows of the window's key.
  const std::string code = owner ? auth.openCode() : askOpeningCode(secret, http::fetch);
  auto process = platform::startProcess(browser, browserArguments(folders.browserProfile, code));
  if (!process) {
    logfile::line("échec lancement navigateur : " + process.error());
    std::string text = process.error();
    auto first = text.find_first_not_of(" \t\r\n");
    auto last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    platform::box(kProductName, "Impossible d'ouvrir le navigateur : " + text, platform::kBoxInformation, logfile::line);
    finish();
  }
  std::thread([p = std::move(process).value(), owner, &auth, &secret, &lastHeartbeat]() mutable {
    const int code = platform::waitProcess(*p);
    logfile::line("le lanceur du navigateur s'est terminé (le serveur reste actif tant que la fenêtre répond)");
    // The server stays up for the address the notice gives; the watchdog still ends it
    // if no page comes. The address carries a code of its own, made for a person to type.
    if (browserFailureNotice(code, lastHeartbeat.load(), "").empty()) return;
    const std::string handCode = owner ? auth.openCode(kHandCodeLifeMs) : askOpeningCode(secret, http::fetch);
    platform::box(kProductName, browserFailureNotice(code, lastHeartbeat.load(), windowAddress(handCode)),
                  platform::kBoxInformation, logfile::line);
  }).detach();

  if (owner) runWatchdog(server, *manager, lastHeartbeat);
  finish();
}
