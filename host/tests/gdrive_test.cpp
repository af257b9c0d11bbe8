// The Google Drive connection against a fake of Google's device flow and Drive API
// (fake_google.py), the manager's clock in the test's hands.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "backup/gdrive.h"
#include "backup/manager.h"
#include "backup/routes.h"
#include "child_process.h"
#include "http/client.h"
#include "platform/platform.h"
#include "temp_dir.h"

using namespace qv;
using namespace qv::backup;
using json = nlohmann::json;

namespace {

struct FakeGoogle {
  Child process{{"python3", QV_TESTS_DIR "/fake_google.py"}, true};
  // The child prints its port as its first line. process must stay declared above base, because
  // members are initialised in declaration order and base reads firstLine.
  std::string base = "http://127.0.0.1:" + process.firstLine;

  // Sends one control request to the fake. A transport failure is recorded as a test failure and
  // gives a null value; an unreadable body gives a discarded value, since the parser is told not
  // to throw. BODY is sent with POST alone.
  json call(const std::string& method, const std::string& path, const json& body = json::object()) {
    http::ClientRequest r;
    r.method = method;
    r.url = base + path;
    r.body = method == "POST" ? body.dump() : "";
    r.timeoutMs = 5000;
    auto a = http::fetch(r);
    EXPECT_TRUE(a.ok());
    return a.ok() ? json::parse(a.value().body, nullptr, false) : json();
  }
  void set(const json& settings) { call("POST", "/__set", settings); }
  // The requests Google received at PATH, with the given grant when one is named.
  int count(const std::string& path, const std::string& grant = "") {
    int n = 0;
    // The log is read again at each count and keeps growing while the fake runs, so the tests
    // compare running totals, not the requests since the last count.
    for (const auto& e : call("GET", "/__log"))
      if (e["path"] == path && (grant.empty() || e["grant"] == grant)) ++n;
    return n;
  }
};

// A configured manager with its own fake and folders, one per scenario. The manager is declared
// last, so it is destroyed first, while the folder, the fake and the clock its dependencies refer
// to still exist.
struct Drive {
  TempDir root;
  FakeGoogle google;
  std::atomic<std::time_t> clock{1'800'000'000};
  std::unique_ptr<bkMgr> m;

  Drive() {
    MgrDeps d;
    // The lambda keeps this, so the tests move the manager's time by adding to clock. The clock is
    // atomic because aSlowGoogleHoldsNothing runs gdStart on another thread.
    d.now = [this] { return clock.load(); };
    // Background jobs are dropped, so a stored backup stays pending until a test calls
    // uploadPending itself. This makes the counts of requests and files predictable.
    d.background = [](std::function<void()>) {};
    d.keyFolder = root / "key";
    d.google = GoogleBases{google.base, google.base, google.base + "/upload"};
    m = std::make_unique<bkMgr>(root / "bk", root / "cfg", d);
    // The client identifier and secret must be saved before gdStart is called, which is otherwise
    // refused with status 400.
    auto c = m->config(json{{"pass", "motdepasse-long"},
                            {"cloud", {{"type", "gdrive"}, {"clientId", "id.apps"}, {"clientSecret", "secret"}}}});
    EXPECT_TRUE(c.ok());
  }
  // One poll is enough: the first poll after a start goes out at once, without waiting for the
  // interval, and the fake grants access when no other answers were set.
  void connect() {
    ASSERT_TRUE(m->gdStart().ok());
    auto polled = m->gdPoll();
    ASSERT_EQ(polled["connected"], true) << polled.dump();
  }
  json status() { return m->status(); }
};

}  // namespace

// Nothing is configured here, so gdStart has to stop at its own check: the 400 and its text ask
// for the client settings and do not report a failed connection.
TEST(GoogleDrive, startRefusedWithoutClientAndUntilConfigured) {
  TempDir root;
  MgrDeps d;
  d.keyFolder = root / "key";
  d.background = [](std::function<void()>) {};
  d.google = GoogleBases{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"};
  bkMgr m(root / "bk", root / "cfg", d);
  auto r = m.gdStart();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status(), 400);
  EXPECT_EQ(r.error(), "renseignez d'abord l'identifiant client et le secret client Google, puis enregistrez");
}

TEST(GoogleDrive, pollsNoFasterThanFiveSecondsAndSlowDownAddsFive) {
  Drive g;
  // An interval of 1 s is below the floor, so the manager announces 5. The three answers are used
  // up in order, one for each poll that reaches the fake.
  g.google.set({{"interval", 1}, {"poll_answers", {"authorization_pending", "slow_down", "authorization_pending"}}});
  auto started = g.m->gdStart();
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(started.value()["gdrive"]["interval"], 5);
  EXPECT_EQ(started.value()["gdrive"]["userCode"], "QVTE-STOK");
  // The grant name of the OAuth device flow. Counting on it keeps token refreshes, which use the
  // same path, out of the total.
  const std::string device = "urn:ietf:params:oauth:grant-type:device_code";
  // Polls asked every second; Google sees one at 0, 5 (slow_down), then 15.
  std::vector<int> seen;
  for (int s = 0; s <= 16; ++s) {
    // A poll asked too early returns without a request. With the clock moving 1 s per turn, the
    // first goes out at s = 0 and the next at 5; slow_down then makes the interval 5 + 5 = 10, so
    // the third waits until 15.
    g.m->gdPoll();
    seen.push_back(g.google.count("/token", device));
    g.clock += 1;
  }
  const std::vector<int> expected = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(g.status()["cloud"]["gdrive"]["state"], "pending");
  // The added five seconds stay: the authorization_pending received at 15 does not bring the
  // interval back to 5.
  EXPECT_EQ(g.status()["cloud"]["gdrive"]["interval"], 10);
}

TEST(GoogleDrive, anExpiredCodeTurnsExpiredWithoutAskingGoogle) {
  Drive g;
  g.google.set({{"expires_in", 30}});
  ASSERT_TRUE(g.m->gdStart().ok());
  // 31 s is one past the 30 s the code lives. The expiry is judged on the manager's clock before
  // any request, hence no call to /token below.
  g.clock += 31;
  auto polled = g.m->gdPoll();
  EXPECT_EQ(polled["gdrive"]["state"], "expired");
  EXPECT_EQ(polled["gdrive"]["error"], "le code a expiré : recommencez");
  EXPECT_EQ(g.google.count("/token"), 0);
}

TEST(GoogleDrive, googleRefusalsEndThePendingState) {
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"access_denied", {"denied", "autorisation refusée sur le compte Google"}},
      {"expired_token", {"expired", "le code a expiré : recommencez"}},
      {"invalid_client", {"error", "Google : invalid_client"}},
  };
  for (const auto& [answer, outcome] : cases) {
    // Each answer needs a fresh connection, because each one ends the pending state. A code
    // without its own wording, such as invalid_client, is shown as it came after "Google : ".
    Drive g;
    g.google.set({{"poll_answers", {answer}}});
    ASSERT_TRUE(g.m->gdStart().ok());
    auto polled = g.m->gdPoll();
    EXPECT_EQ(polled["gdrive"]["state"], outcome.first) << answer;
    EXPECT_EQ(polled["gdrive"]["error"], outcome.second) << answer;
    EXPECT_EQ(polled["connected"], false);
  }
}

TEST(GoogleDrive, connectsAndAFolderDeletedByHandIsRecreatedAfterOneFailure) {
  Drive g;
  g.connect();
  EXPECT_EQ(g.status()["cloud"]["email"], "ecole@example.org");
  EXPECT_EQ(g.status()["cloud"]["gdrive"]["state"], "ok");
  ASSERT_TRUE(g.m->store("auto", "{\"a\":1}").ok());
  // Uploading creates the folder when none is known, then sends the file; the fake must hold one
  // of each afterwards.
  g.m->uploadPending();
  EXPECT_EQ(g.status()["pending"], 0) << g.m->lastError();
  auto drive = g.google.call("GET", "/__files");
  ASSERT_EQ(drive["files"].size(), 1u);
  EXPECT_EQ(drive["folders"].size(), 1u);

  g.google.call("POST", "/__delete-folder");
  // Moves the time on so that the second backup is not made in the same second as the first.
  g.clock += 2;
  ASSERT_TRUE(g.m->store("auto", "{\"a\":2}").ok());
  // The manager still uses the folder it knew, and this attempt fails. The backup has to stay
  // pending and the folder be forgotten, or the next attempt would fail in the same way.
  g.m->uploadPending();
  EXPECT_EQ(g.m->lastError(), "dossier Google Drive introuvable : il sera recréé au prochain essai");
  EXPECT_EQ(g.status()["pending"], 1);
  g.m->uploadPending();
  EXPECT_EQ(g.m->lastError(), "");
  EXPECT_EQ(g.status()["pending"], 0);
  drive = g.google.call("GET", "/__files");
  // Both backups are listed by the fake, while the folder count is back to one: the new folder
  // took the place of the deleted one.
  EXPECT_EQ(drive["files"].size(), 2u);
  EXPECT_EQ(drive["folders"].size(), 1u);
}

// With a life of 3600 s the token is held good until 3540 s after the connection. The uploads
// happen at 1, 3539, 3542 and 3543 s, and the refresh count shows which of them needed a new
// token.
TEST(GoogleDrive, theTokenIsRenewedAMinuteEarlyAndOnceAfterA401) {
  Drive g;
  g.google.set({{"access_expires_in", 3600}});
  g.connect();
  auto upload = [&g] {
    // Each upload costs one second, which gives each backup its own time and has to be counted in
    // the sums below.
    g.clock += 1;
    auto name = g.m->store("auto", "{}");
    ASSERT_TRUE(name.ok());
    g.m->uploadPending();
    EXPECT_EQ(g.m->lastError(), "");
  };
  upload();
  EXPECT_EQ(g.google.count("/token", "refresh_token"), 0);
  // 1 + 3537 = 3538, and upload() adds one more: 3539, the last second before the early end.
  g.clock += 3600 - 60 - 3;  // just before the token's local end
  upload();
  EXPECT_EQ(g.google.count("/token", "refresh_token"), 0);
  // 3539 + 2 + 1 = 3542 is past 3540, so the token is renewed before the upload, although the fake
  // would still accept the old one.
  g.clock += 2;
  upload();
  EXPECT_EQ(g.google.count("/token", "refresh_token"), 1);
  // Google forgets the token early: one refresh, then the same request again.
  g.google.call("POST", "/__expire-access");
  upload();
  EXPECT_EQ(g.google.count("/token", "refresh_token"), 2);
  // Four uploads and four files: the request repeated after the 401 left no second copy.
  EXPECT_EQ(g.google.call("GET", "/__files")["files"].size(), 4u);
}

TEST(GoogleDrive, invalidGrantDropsTheConnection) {
  Drive g;
  g.connect();
  // The expired access token forces a refresh during the upload, and the refresh itself is
  // refused. That is final, unlike a network failure, so the stored refresh token has to go.
  g.google.set({{"refresh_error", "invalid_grant"}});
  g.google.call("POST", "/__expire-access");
  ASSERT_TRUE(g.m->store("auto", "{}").ok());
  g.m->uploadPending();
  EXPECT_EQ(g.m->lastError(), "l'autorisation Google a expiré ou a été retirée : reconnectez Google Drive");
  EXPECT_EQ(g.status()["cloud"]["connected"], false);
  EXPECT_EQ(g.m->configCopy().cloud.refresh, "");
  // Without a refresh token the upload stops with another message, asking to connect. The backup
  // is kept as pending for the time after a reconnection.
  g.m->uploadPending();
  EXPECT_EQ(g.m->lastError(), "Google Drive n'est pas connecté : cliquez sur « Connecter à Google »");
  EXPECT_EQ(g.status()["pending"], 1);
}

TEST(GoogleDrive, disconnectForgetsTheConnectionAndRevokes) {
  Drive g;
  g.connect();
  ASSERT_TRUE(g.m->gdDisconnect().ok());
  // The grant is withdrawn at Google too, by one call to /revoke, besides being erased here.
  EXPECT_EQ(g.google.count("/revoke"), 1);
  auto s = g.status();
  EXPECT_EQ(s["cloud"]["connected"], false);
  EXPECT_EQ(s["cloud"]["email"], "");
  EXPECT_EQ(s["cloud"]["gdrive"]["state"], "");
}

// Google answering after 30 s holds neither the status nor a store.
TEST(GoogleDrive, aSlowGoogleHoldsNothing) {
  Drive g;
  g.google.set({{"delay", 30}});
  // gdStart blocks on the slow answer, so it needs its own thread. The future is declared after g
  // and its destructor waits for the thread, so the thread cannot outlive the manager it uses.
  auto start = std::async(std::launch::async, [&g] { return g.m->gdStart().ok(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Proves that the start is still waiting; otherwise the calls below would show nothing about
  // being held up.
  ASSERT_EQ(start.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(g.status()["ok"], true);
  EXPECT_TRUE(g.m->store("auto", "{}").ok());
  EXPECT_EQ(g.m->gdPoll()["ok"], true);
  // The bound lies well under the 30 s delay: a lock kept during the request would make one of
  // these three calls exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  // Google goes away: the start ends with a transport failure.
  g.google.process.stop();
  EXPECT_FALSE(start.get());
}

TEST(GoogleDrive, theRoutesAskForPostWhereTheyChangeSomething) {
  Drive g;
  auto call = [&g](const std::string& method, const std::string& action) {
    // The request goes straight to the router, without a socket. It carries the key that the check
    // passed to answer() accepts, so the statuses come from the method and the action.
    http::Request request{method, "/__qv/bk/" + action, {{"X-QV-Key", "k"}}, "{}"};
    return answer(*g.m, [](const std::string& key) { return key == "k"; }, action, request);
  };
  for (const char* action : {"gdrive/start", "gdrive/disconnect"}) {
    auto r = call("GET", action);
    EXPECT_EQ(r.status, 405) << action;
    EXPECT_NE(r.body.find("POST attendu"), std::string::npos);
  }
  // The 405 must come before any effect: no device code was requested by the refused GET.
  EXPECT_EQ(g.google.count("/device/code"), 0);
  auto started = call("POST", "gdrive/start");
  EXPECT_EQ(started.status, 200);
  EXPECT_NE(started.body.find("QVTE-STOK"), std::string::npos);
  EXPECT_EQ(call("GET", "gdrive/poll").status, 200);
  // Polling accepts GET, while the action "run" is not found by that method.
  EXPECT_EQ(call("GET", "run").status, 404);
}
