// Uploads to a folder and to a real WebDAV server (rclone, over TLS with a certificate made
// here), the pure decisions around them, and a target that never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <random>

#include "backup/config.h"
#include "backup/gdrive.h"
#include "backup/manager.h"
#include "backup/upload.h"
#include "child_process.h"
#include "platform/platform.h"
#include "temp_dir.h"

using namespace qv;
using namespace qv::backup;
using json = nlohmann::json;

namespace {

// The seed is fixed, so equal sizes give equal bytes. A test can call this again to get the
// expected content instead of keeping a copy.
std::string randomBytes(std::size_t n) {
  std::mt19937_64 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return s;
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next line reads it.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

cloudCfg webdav(const std::string& url, const std::string& user, const std::string& pass) {
  cloudCfg c;
  c.type = "webdav";
  c.url = url;
  c.user = user;
  c.pass = pass;
  return c;
}

// `rclone serve webdav` on loopback over TLS, with a user and a password.
struct Dav {
  // Declared first because the paths below are built from it. Members are destroyed in reverse, so
  // the server is stopped before its folder's owner goes.
  TempDir root;
  std::string ca = root / "cert.pem", key = root / "key.pem", dir = root / "dav";
  int port = freePort();
  std::unique_ptr<Child> server;
  Dav() {
    // The certificate is self-signed, so the same file serves as the authority to trust. The
    // address is in subjectAltName because a client that connects to an IP address checks it
    // there.
    std::string gen = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + ca + " 2>/dev/null";
    EXPECT_EQ(std::system(gen.c_str()), 0);
    std::filesystem::create_directories(dir);
    // The configuration path lies in the temporary folder, which keeps the developer's own rclone
    // settings out of the test.
    std::vector<std::string> argv = {"rclone", "serve", "webdav", dir, "--addr", "127.0.0.1:" + std::to_string(port),
                                     "--user", "ecole", "--pass", "s3cret-dav", "--cert", ca, "--key", key,
                                     "--config", root / "rclone.conf", "-q"};
    server = std::make_unique<Child>(argv, false, true);
    // The process exists before it listens; without this wait the first upload could be refused.
    EXPECT_TRUE(waitForPort(port));
  }
  // Nothing here creates "sauvegardes": the upload has to make that folder itself.
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + "/sauvegardes"; }
  // Trusts the certificate above and allows 60 seconds without progress.
  CloudNet net() const { return {ca, 60000}; }
};

// Accepts connections and never answers: a server gone silent.
struct Silent {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  std::mutex heldMu;
  // Accepted connections are kept open. Closing them would tell the client that the server is
  // gone, which is a different case from silence.
  std::vector<int> held;
  std::atomic<bool> done{false};
  // The connection accepted in the Ith place, or -1 while none is.
  int accepted(std::size_t i) {
    // The acceptor thread appends to the list while tests and the worker of Answering read it.
    std::lock_guard lock(heldMu);
    return i < held.size() ? held[i] : -1;
  }
  std::thread acceptor;
  Silent() {
    // The port stays 0, so the system picks a free one at bind, and getsockname then tells which.
    // Nobody can take it in between.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    ::listen(fd, 16);
    acceptor = std::thread([this] {
      for (;;) {
        int c = ::accept(fd, nullptr, nullptr);
        // The shutdown in the destructor makes the blocked accept fail, which ends the thread.
        if (c < 0 || done) break;
        std::lock_guard lock(heldMu);
        held.push_back(c);
      }
    });
  }
  ~Silent() {
    // Set before the shutdown, so the acceptor sees it when it wakes.
    done = true;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // Joined before the list is walked: after this no thread can add to it, and no lock is needed.
    acceptor.join();
    for (int c : held) ::close(c);
  }
};

// Answers every request with STATUS once it has read its body, in slices PAUSE_MS apart when
// asked (a slow line), and keeps the method and path of each.
struct Answering {
  // Takes the connections and owns their descriptors, so serve never closes one. It is declared
  // first, hence destroyed after the worker has been joined.
  Silent listener;
  int status;
  int pauseMs;
  std::mutex mu;
  std::vector<std::string> seen;
  std::thread worker;
  explicit Answering(int s, int pause = 0) : status(s), pauseMs(pause) {
    worker = std::thread([this] {
      // This local counter is the place of the next connection to serve and hides nothing of
      // listener.done, the stop signal. Connections are served one at a time, in order of arrival.
      for (std::size_t done = 0; !listener.done;) {
        int c = listener.accepted(done);
        if (c < 0) {
          // No connection yet: look again in 5 ms, which also bounds how long the destructor waits
          // for an idle worker.
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        ++done;
        serve(c);
      }
    });
  }
  void serve(int c) {
    std::string in;
    char buf[64 * 1024];
    std::size_t end = std::string::npos;
    // A read may end in the middle of the head, so the search runs again over all the bytes so
    // far.
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      auto n = ::read(c, buf, sizeof buf);
      if (n <= 0) return;
      in.append(buf, std::size_t(n));
    }
    std::string head = in.substr(0, end);
    // Header names may come in any case; lower-casing the copy allows plain searches. The original
    // stays as sent for the record in SEEN.
    for (auto& ch : head) ch = char(std::tolower((unsigned char)ch));
    // Stays 0 for a request without the header, which is then answered at once.
    std::size_t length = 0;
    if (auto at = head.find("content-length:"); at != std::string::npos) length = std::stoul(head.substr(at + 15));
    // A client that sends this header may hold its body back until the interim answer arrives.
    if (head.find("expect: 100-continue") != std::string::npos) (void)!::write(c, "HTTP/1.1 100 Continue\r\n\r\n", 25);
    // The first reads may already hold part of the body. With the blank line found at 200 and 1000
    // bytes read, 1000 - 200 - 4 = 796 bytes of body are in.
    std::size_t got = in.size() - end - 4;
    while (got < length) {
      // The pause comes before each read of at most 64 KiB, so the sender is slowed once the
      // socket buffers are full.
      if (pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      auto n = ::read(c, buf, sizeof buf);
      if (n <= 0) return;
      got += std::size_t(n);
    }
    {
      std::lock_guard lock(mu);
      // Keeps the method and path, such as "PUT /dav/f.qvb". It is recorded before the reply goes
      // out, so a client that has its answer finds the entry.
      seen.push_back(in.substr(0, in.find(" HTTP/")));
    }
    // Closing after each answer makes the client open a new connection per request, which the
    // worker relies on: it serves one request per connection.
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::write(c, reply.data(), reply.size());
    ::shutdown(c, SHUT_WR);
  }
  ~Answering() {
    // Ends the worker's loop; the join must come before the members it uses are destroyed.
    listener.done = true;
    worker.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener.port) + "/dav"; }
};

}  // namespace

TEST(LoopbackUrl, onlyThisComputer) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080/dav", true},
      {"https://127.0.0.1/dav", true},
      {"http://127.1.2.3", true},
      {"HTTP://LOCALHOST:80/x", true},
      {"http://[::1]:9/x", true},
      {"http://user:pw@127.0.0.1/x", true},
      {"http://127.0.0.1.evil.example/x", false},
      {"http://evil.example/?h=127.0.0.1", false},
      {"http://127.0.0.1@evil.example/x", false},
      {"http://10.0.0.5/dav", false},
      {"http://localhost.example/x", false},
      {"http://127.0.0.256/x", false},
      {"ftp://127.0.0.1/x", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(loopbackUrl(url), ok) << url;
}

TEST(GoogleBases, takenOnlyWithTheMockAndOnlyTowardThisComputer) {
  const GoogleBases real;
  auto bases = [](std::map<std::string, std::string> vars) {
    // Stands in for the environment: an absent variable reads as an empty string.
    return googleBases([&vars](const char* n) { return vars.count(n) ? vars[n] : std::string(); });
  };
  // The override points to this computer, yet without QV_GOOGLE_MOCK it is ignored.
  auto without = bases({{"QV_GOOGLE_API", "http://127.0.0.1:9/"}});
  EXPECT_EQ(without.api, real.api);
  // Each variable is judged alone: the loopback one is taken and loses its final slash, while the
  // foreign one and the empty one leave the real address in place.
  auto mocked = bases({{"QV_GOOGLE_MOCK", "1"},
                       {"QV_GOOGLE_OAUTH", "http://127.0.0.1:9/"},
                       {"QV_GOOGLE_API", "https://collector.example"},
                       {"QV_GOOGLE_UPLOAD", ""}});
  EXPECT_EQ(mocked.oauth, "http://127.0.0.1:9");
  EXPECT_EQ(mocked.api, real.api);
  EXPECT_EQ(mocked.upload, real.upload);
}

TEST(SameTarget, aNewPlaceIsANewTarget) {
  auto c = [](std::string type, std::string folder, std::string url, std::string email) {
    cloudCfg x;
    x.type = type;
    x.folder = folder;
    x.url = url;
    x.email = email;
    return x;
  };
  struct Case {
    cloudCfg a, b;
    bool same;
  };
  // Blanks around a folder and a final separator don't make a new place, but another type does,
  // even with equal fields. For "gdrive" the account decides: another e-mail is a new target,
  // another folder is not.
  const Case cases[] = {
      {c("dossier", "D:\\Drive\\QV", "", ""), c("dossier", " D:\\Drive\\QV\\ ", "", ""), true},
      {c("dossier", "/a", "", ""), c("dossier", "/b", "", ""), false},
      {c("webdav", "", "https://h/dav", ""), c("webdav", "", "https://h/dav/", ""), true},
      {c("webdav", "", "https://h/dav", ""), c("webdav", "", "https://other/dav", ""), false},
      {c("webdav", "/a", "https://h/dav", ""), c("dossier", "/a", "https://h/dav", ""), false},
      {c("gdrive", "", "", "a@x.org"), c("gdrive", "", "", "b@x.org"), false},
      {c("gdrive", "/a", "", "a@x.org"), c("gdrive", "/b", "", "a@x.org"), true},
  };
  for (const auto& k : cases) EXPECT_EQ(sameTarget(k.a, k.b), k.same) << k.a.type << " " << k.b.type;
}

TEST(CloudFolders, candidatesInTheirOrder) {
  auto list = cloudFolderCandidates("/home/u", "/od");
  // Three folders under the home, then two names on each drive from C to Z (24 x 2 = 48), then at
  // least three more. Index 3 + 47 = 50 is thus the last drive entry and 51 the first after them.
  ASSERT_GE(list.size(), 3u + 48u + 3u);
  EXPECT_EQ(list[0].path, platform::joinPath("/home/u", "My Drive"));
  EXPECT_EQ(list[2].path, platform::joinPath("/home/u", "Google Drive"));
  EXPECT_EQ(list[3].path, "C:\\My Drive");
  EXPECT_EQ(list[4].path, "C:\\Mon Drive");
  EXPECT_EQ(list[3 + 47].path, "Z:\\Mon Drive");
  EXPECT_EQ(list[51].kind, "OneDrive");
  EXPECT_EQ(list[51].path, "/od");
  EXPECT_EQ(list.back().kind, "Dropbox");
  // With neither a home nor a OneDrive path, the 48 drive entries and one other remain.
  EXPECT_EQ(cloudFolderCandidates("", "").size(), 48u + 1u);
}

TEST(FolderUpload, writesTheSameBytesAndRefusesABlankFolder) {
  TempDir t;
  writeFile(t / "QV_a.qvb", randomBytes(5000));
  cloudCfg c;
  c.type = "dossier";
  // Two blanks count as no folder at all.
  c.folder = "  ";
  auto blank = uploadFile(c, t / "QV_a.qvb", "QV_a.qvb");
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), "dossier cloud non défini");
  // Neither level exists yet, so the upload must create both.
  c.folder = t / "cloud/sub";
  ASSERT_TRUE(uploadFile(c, t / "QV_a.qvb", "QV_a.qvb").ok());
  EXPECT_EQ(platform::readFile(t / "cloud/sub/QV_a.qvb").value(), randomBytes(5000));
}

TEST(WebdavUpload, refusedAddressesSendNothing) {
  TempDir t;
  writeFile(t / "f.qvb", "x");
  Silent listener;  // would see a connection if one were made
  const std::pair<std::string, std::string> cases[] = {
      {"ftp://x", "adresse WebDAV invalide"},
      {"  127.0.0.1:" + std::to_string(listener.port), "adresse WebDAV invalide"},
      {"http://192.0.2.1/dav", "adresse WebDAV refusée : le mot de passe partirait en clair, utilisez une adresse « https:// »"},
  };
  for (const auto& [url, message] : cases) {
    auto up = uploadFile(webdav(url, "u", "p"), t / "f.qvb", "f.qvb");
    ASSERT_FALSE(up.ok()) << url;
    EXPECT_EQ(up.error(), message);
  }
  // Gives the acceptor thread time to record a connection, so that the check below doesn't pass
  // merely by being early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(listener.accepted(0), -1);
}

TEST(WebdavUpload, aLargeBackupArrivesWholeOverVerifiedTls) {
  Dav dav;
  TempDir t;
  // 30 << 20 is 31457280 bytes, many times what a single read or write carries.
  const std::string bytes = randomBytes(30 << 20);
  writeFile(t / "QV_auto_20261218-080509.qvb", bytes);
  // The address ends in a slash here; the file must still land directly in the folder.
  auto up = uploadFile(webdav(dav.url() + "/", "ecole", "s3cret-dav"), t / "QV_auto_20261218-080509.qvb",
                       "QV_auto_20261218-080509.qvb", dav.net());
  ASSERT_TRUE(up.ok()) << up.error();
  auto there = platform::readFile(dav.dir + "/sauvegardes/QV_auto_20261218-080509.qvb");
  ASSERT_TRUE(there.ok());
  // Compared as a boolean, so a failure doesn't print 30 MiB of binary data.
  EXPECT_TRUE(there.value() == bytes);

  // Without the test's authority the certificate is not trusted, and nothing is sent.
  auto untrusted = uploadFile(webdav(dav.url(), "ecole", "s3cret-dav"), t / "QV_auto_20261218-080509.qvb", "QV_b.qvb");
  ASSERT_FALSE(untrusted.ok());
  // Only the start is fixed; what follows in the parentheses is the detail of the failure.
  EXPECT_EQ(untrusted.error().rfind("connexion impossible (", 0), 0u) << untrusted.error();
  EXPECT_FALSE(platform::fileExists(dav.dir + "/sauvegardes/QV_b.qvb"));
}

TEST(WebdavUpload, refusedCredentialsAndUnreachableServers) {
  Dav dav;
  TempDir t;
  writeFile(t / "f.qvb", "contenu");
  auto wrong = uploadFile(webdav(dav.url(), "ecole", "faux"), t / "f.qvb", "f.qvb", dav.net());
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "identifiants refusés par le serveur (401)");
  // Both refusals of access name the credentials; another status is reported by its number alone.
  for (auto [status, message] : {std::pair{403, "identifiants refusés par le serveur (403)"},
                                 std::pair{507, "le serveur a répondu 507"}}) {
    Answering server(status);
    auto refused = uploadFile(webdav(server.url(), "ecole", "s3cret-dav"), t / "f.qvb", "f.qvb");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), message);
    std::lock_guard lock(server.mu);
    // The folder request is refused with the same status, yet the file is still sent: the answer
    // to PUT decides. Two entries also show that nothing is tried again.
    EXPECT_EQ(server.seen, (std::vector<std::string>{"MKCOL /dav", "PUT /dav/f.qvb"}));
  }
  // freePort has closed its socket, so nothing listens there and the connection fails at once.
  auto gone = uploadFile(webdav("https://127.0.0.1:" + std::to_string(freePort()), "ecole", "x"), t / "f.qvb", "f.qvb",
                         dav.net());
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().rfind("connexion impossible (", 0), 0u);
}

// A server that stops answering holds neither the status nor a store, the upload ends for
// lack of progress, and the file stays pending, then goes once the server is back.
TEST(WebdavUpload, aSilentServerHoldsNothingAndTheFileWaits) {
  TempDir t;
  Silent silent;
  Dav dav;
  MgrDeps deps;
  deps.keyFolder = t / "key";
  // Drops background work, so uploads run only where the test calls uploadPending.
  deps.background = [](std::function<void()>) {};
  // Two seconds without progress end an upload, which keeps the test short.
  deps.net = {dav.ca, 2000};
  bkMgr m(t / "bk", t / "cfg", deps);
  auto cfg = m.config(json{{"pass", "motdepasse-long"},
                           {"cloud", {{"type", "webdav"},
                                      {"url", "https://127.0.0.1:" + std::to_string(silent.port) + "/dav"},
                                      {"user", "ecole"},
                                      {"pass", "s3cret-dav"}}}});
  ASSERT_TRUE(cfg.ok()) << cfg.error();
  ASSERT_TRUE(m.store("auto", "{\"a\":1}").ok());
  // Runs in its own thread because the call blocks on the silent server. The future is declared
  // after the manager, so it is destroyed first and waits for the thread while the manager still
  // exists.
  auto pass = std::async(std::launch::async, [&m] { m.uploadPending(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Proves that the upload is still stuck; otherwise the next checks would say nothing about a
  // held lock.
  ASSERT_EQ(pass.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(m.status()["pending"], 1);
  EXPECT_TRUE(m.store("manuel", "{\"a\":2}").ok());
  // Covers the status and the store together, both made while the upload was under way.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_EQ(pass.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(m.lastError().rfind("connexion impossible (", 0), 0u) << m.lastError();
  // The file that failed and the one stored meanwhile are both still waiting.
  EXPECT_EQ(m.status()["pending"], 2);

  // No password is given with the new address. The uploads below can only succeed with the one set
  // earlier, so leaving it out keeps it.
  ASSERT_TRUE(m.config(json{{"cloud", {{"type", "webdav"}, {"url", dav.url()}, {"user", "ecole"}}}}).ok());
  m.uploadPending();
  EXPECT_EQ(m.status()["pending"], 0) << m.lastError();
  EXPECT_EQ(files(dav.dir + "/sauvegardes").size(), 2u);
}

// Sent to a folder, then the target changes: the new one receives the same files.
TEST(CloudTarget, aNewTargetReceivesWhatThePreviousOneHad) {
  TempDir t;
  MgrDeps deps;
  deps.keyFolder = t / "key";
  deps.background = [](std::function<void()>) {};
  bkMgr m(t / "bk", t / "cfg", deps);
  ASSERT_TRUE(m.config(json{{"pass", "motdepasse-long"}, {"cloud", {{"type", "dossier"}, {"folder", t / "one"}}}}).ok());
  ASSERT_TRUE(m.store("auto", "{\"a\":1}").ok());
  m.uploadPending();
  EXPECT_EQ(files(t / "one").size(), 1u);
  // Setting the same target again must not mark its files as unsent.
  ASSERT_TRUE(m.config(json{{"cloud", {{"type", "dossier"}, {"folder", t / "one"}}}}).ok());
  EXPECT_EQ(m.status()["pending"], 0);
  // The file already sent to the first folder becomes pending again, because the new one doesn't
  // have it.
  ASSERT_TRUE(m.config(json{{"cloud", {{"type", "dossier"}, {"folder", t / "two"}}}}).ok());
  EXPECT_EQ(m.status()["pending"], 1);
  m.uploadPending();
  EXPECT_EQ(files(t / "two").size(), 1u);
  EXPECT_EQ(m.status()["pending"], 0);
}

// A line slower than the stall limit in total, but always moving: the upload ends well.
TEST(WebdavUpload, aSlowButMovingUploadIsNotCutShort) {
  TempDir t;
  writeFile(t / "f.qvb", randomBytes(12 << 20));
  // 12 MiB in slices of at most 64 KiB is at least 192 reads, and 25 ms before nearly each one
  // makes about 4.8 seconds.
  Answering slow(201, 25);
  auto started = std::chrono::steady_clock::now();
  // The limit is one second without progress. If it covered the whole transfer, this upload would
  // be cut off.
  auto up = uploadFile(webdav(slow.url(), "ecole", "x"), t / "f.qvb", "f.qvb", CloudNet{"", 1000});
  EXPECT_TRUE(up.ok()) << up.error();
  // Guards the test itself: an upload faster than the limit would prove nothing.
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
}

// Only folders that exist, each once, in the order of the candidates.
TEST(CloudFolders, detectedFromTheHomeAndTheOneDriveVariable) {
  TempDir t;
  const std::string home = t / "home";
  for (const char* d : {"Mon Drive", "OneDrive", "Dropbox"}) std::filesystem::create_directories(home + "/" + d);
  // A file with a candidate's name must not be reported as a folder.
  writeFile(home + "/My Drive", "un fichier, pas un dossier");
  // Puts a variable back when the test ends, even through a failed assertion. WAS tells a variable
  // that was unset from one that was empty.
  struct Restore {
    std::string name, value;
    bool was;
    ~Restore() { was ? ::setenv(name.c_str(), value.c_str(), 1) : ::unsetenv(name.c_str()); }
  };
  const char* home0 = std::getenv("HOME");
  const char* od0 = std::getenv("OneDrive");
  // The old values are copied into strings before the setenv calls, which may invalidate the
  // pointers from getenv.
  Restore keepHome{"HOME", home0 ? home0 : "", home0 != nullptr}, keepOd{"OneDrive", od0 ? od0 : "", od0 != nullptr};
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("OneDrive", (home + "/OneDrive").c_str(), 1);
  auto found = detectFolders();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& f : found) got.emplace_back(f.kind, f.path);
  // The OneDrive variable names a folder that also lies in the home, yet it is listed once.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"Google Drive", home + "/Mon Drive"},
                                                                   {"OneDrive", home + "/OneDrive"},
                                                                   {"Dropbox", home + "/Dropbox"}}));
}

// After a change of target, a file the former one had is not removed by the rotation until the
// new one confirms it, even while the new one fails.
TEST(CloudTarget, nothingLocalGoesBeforeTheNewTargetHasIt) {
  TempDir t;
  std::atomic<std::time_t> clock{1'800'000'000};
  MgrDeps deps;
  // Each reading is one second later than the last, so files stored in quick succession get
  // different times without any waiting.
  deps.now = [&clock] { return clock += 1; };
  deps.keyFolder = t / "key";
  deps.background = [](std::function<void()>) {};
  bkMgr m(t / "bk", t / "cfg", deps);
  auto folder = [](const std::string& path) { return json{{"cloud", {{"type", "dossier"}, {"folder", path}}}}; };
  ASSERT_TRUE(m.config(json{{"pass", "motdepasse-long"}, {"keepLocal", 3}}).ok());
  ASSERT_TRUE(m.config(folder(t / "one")).ok());
  // Exactly as many as keepLocal allows, so the next store is the first to put rotation to work.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.store("auto", "{}").ok());
  m.uploadPending();
  EXPECT_EQ(files(t / "one").size(), 3u);

  // A regular file stands where a parent folder is needed, so "plein/cloud" can't be created and
  // the upload fails.
  writeFile(t / "plein", "un fichier à la place du dossier");
  ASSERT_TRUE(m.config(folder(t / "plein/cloud")).ok());
  ASSERT_TRUE(m.store("auto", "{}").ok());
  m.uploadPending();
  EXPECT_EQ(m.lastError().rfind("dossier cloud inaccessible : ", 0), 0u) << m.lastError();
  // One more than keepLocal: the three files that the first folder has are kept too, as the
  // current target has confirmed none.
  EXPECT_EQ(files(t / "bk").size(), 4u);
  // The change of target made the three sent files pending again, and the new one joins them.
  EXPECT_EQ(m.status()["pending"], 4);

  ASSERT_TRUE(m.config(folder(t / "two")).ok());
  m.uploadPending();
  EXPECT_EQ(files(t / "two").size(), 4u);
  ASSERT_TRUE(m.store("auto", "{}").ok());
  // The second folder has confirmed four files, so the fifth store brings the five local files
  // back down to three.
  EXPECT_EQ(files(t / "bk").size(), 3u);
}
