/*
 * Checks how the host starts, stops and recognises another host on its port. Time, environment,
 * files and network are passed in as functions, so minutes of waiting and a foreign server are
 * played in memory. The watchdog tests follow a heartbeat until the stop; the later ones follow a
 * challenge, the nonce, to the proof computed from a shared secret. Only the last test needs a
 * real folder, for the secret file and its permissions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/platform.h"
#include "startup/auth.h"
#include "startup/lifecycle.h"
#include "temp_dir.h"

using namespace qv;

TEST(Timeout, onlyPositiveIntegersCount) {
  // Zero, a negative number, trailing letters and a number too large for an int all fall back to
  // 180, so a bad setting can neither stop the host at once nor keep it for ever.
  const std::pair<std::string, int> cases[] = {{"", 180},  {"0", 180},   {"-5", 180}, {"abc", 180},
                                               {"12x", 180}, {"99999999999", 180}, {"30", 30}, {"1", 1}};
  for (const auto& [text, seconds] : cases) EXPECT_EQ(timeoutSec(text), seconds) << text;
}

TEST(Watchdog, verdicts) {
  // An empty verdict means carry on. A last heartbeat of 0 means that no page has ever connected,
  // and the fixed 120 s then apply instead of the timeout. Both limits are strict: 120 s and 180 s
  // pass, 121 s and 181 s stop. The text gives the time elapsed, not the limit: 10 s in the last
  // case, with a timeout of 5.
  struct Case {
    std::int64_t start, now, last;
    int timeout;
    std::string verdict;
  } cases[] = {
      {1000, 1120, 0, 180, ""},
      {1000, 1121, 0, 180, "aucune page connectée après 120 s : arrêt"},
      {1000, 5000, 4820, 180, ""},
      {1000, 5000, 4819, 180, "plus de signal de la page depuis 181 s : arrêt"},
      {1000, 1010, 1000, 5, "plus de signal de la page depuis 10 s : arrêt"},
  };
  for (const auto& c : cases) EXPECT_EQ(heartbeatVerdict(c.start, c.now, c.last, c.timeout), c.verdict);
}

// A clock that jumps forward at each sleep, so minutes pass without waiting.
struct FakeClock {
  std::int64_t t = 1'000'000;
  int sleeps = 0;
  // Called after the time has moved, so a test sees the new t and can place a heartbeat there. It
  // does nothing by default.
  std::function<void()> onSleep = [] {};
  // The functions keep this, so the fake has to outlive the watch that uses them.
  WatchClock clock() {
    return {[this] { return t; }, [this](int s) {
              t += s;
              ++sleeps;
              onSleep();
            }};
  }
};

TEST(Watchdog, stopsAtTheFirstCheckPast120sWithoutAnyHeartbeat) {
  FakeClock fake;
  std::atomic<std::int64_t> beat{0};
  EXPECT_EQ(watch(fake.clock(), beat, [] { return 180; }), "aucune page connectée après 120 s : arrêt");
  // Each check sleeps 2 s. After 60 sleeps exactly 120 s have passed, which is still allowed; the
  // 61st makes it 122.
  EXPECT_EQ(fake.sleeps, 61);  // 122 s after start
}

TEST(Watchdog, stopsAfterTheTimeoutMeasuredFromTheLastHeartbeat) {
  FakeClock fake;
  std::atomic<std::int64_t> beat{0};
  // The page pings for ten minutes, then its window closes.
  const std::int64_t closedAt = fake.t + 600;
  fake.onSleep = [&] {
    // t starts as a multiple of 8 and moves by 2, so there is a beat every fourth sleep. 600 is a
    // multiple of 8 as well, so the last beat falls exactly on closedAt.
    if (fake.t <= closedAt && fake.t % 8 == 0) beat = fake.t;
  };
  int timeoutReads = 0;
  std::string why = watch(fake.clock(), beat, [&] {
    ++timeoutReads;
    // An unreadable setting gives 180, so the watch stops at the first even number of seconds
    // above it, 182.
    return timeoutSec("abc");
  });
  EXPECT_EQ(why, "plus de signal de la page depuis 182 s : arrêt");
  EXPECT_GT(fake.t - beat.load(), 180);
  // The longest wait after closing is the timeout, plus one ping period of 8 s, plus one sleep of
  // 2 s.
  EXPECT_LE(fake.t - closedAt, 180 + 8 + 2);
  EXPECT_GT(timeoutReads, 100);  // read again at every check
}

TEST(Folders, followTheEnvironment) {
  std::map<std::string, std::string> vars;
  // Reads vars by reference, so later changes to the map reach the same function. An unset
  // variable gives an empty text.
  EnvFn env = [&](const char* n) { return vars.count(n) ? vars[n] : std::string(); };
  Folders f = computeFolders(env, "/home/u");
  EXPECT_EQ(f.profileBase, "/home/u/Orvane_Nouveau");
  EXPECT_EQ(f.browserProfile, "/home/u/Orvane_Nouveau/profil");
  EXPECT_EQ(f.config, "/home/u/Orvane_Nouveau");
  EXPECT_EQ(f.backup, "/home/u/Documents/Sauvegardes_Orvane_Nouveau");
  // LocalAppData replaces the home folder for the profile. QV_HOME moves the configuration and the
  // backups but leaves the profile where it was.
  vars = {{"LocalAppData", "/l"}, {"QV_HOME", "/q"}};
  f = computeFolders(env, "");
  EXPECT_EQ(f.profileBase, "/l/Orvane_Nouveau");
  EXPECT_EQ(f.config, "/q");
  EXPECT_EQ(f.backup, "/q/sauvegardes");
  // The variable made for the backups wins over the folder derived from QV_HOME.
  vars["QV_BACKUP_DIR"] = "/b";
  EXPECT_EQ(computeFolders(env, "/home/u").backup, "/b");
}

// Candidates are added from the weakest to the strongest while the earlier ones stay, so each
// check shows that the new one takes precedence. Among the names looked up on the path, chromium
// comes before chrome.
TEST(Browser, searchOrder) {
  std::map<std::string, std::string> vars{{"ProgramFiles", "/pf"}, {"LocalAppData", "/la"}};
  std::set<std::string> files;
  std::map<std::string, std::string> path{{"chromium", "/usr/bin/chromium"}, {"chrome", "/usr/bin/chrome"}};
  BrowserSearch s{[&](const char* n) { return vars.count(n) ? vars[n] : std::string(); },
                  [&](const std::string& p) { return files.count(p) > 0; },
                  [&](const std::string& n) { return path.count(n) ? path[n] : std::string(); }};
  EXPECT_EQ(findBrowser(s), "/usr/bin/chromium");
  files.insert("/la/Google/Chrome/Application/chrome.exe");
  EXPECT_EQ(findBrowser(s), "/la/Google/Chrome/Application/chrome.exe");
  files.insert("/pf/Google/Chrome/Application/chrome.exe");
  EXPECT_EQ(findBrowser(s), "/pf/Google/Chrome/Application/chrome.exe");
  files.insert("/pf/Microsoft/Edge/Application/msedge.exe");
  EXPECT_EQ(findBrowser(s), "/pf/Microsoft/Edge/Application/msedge.exe");
  // A browser named by the user is taken as given: this path is not among the existing files, and
  // is returned all the same.
  vars["QV_BROWSER"] = "/not/checked";
  EXPECT_EQ(findBrowser(s), "/not/checked");
  vars.clear();
  path.clear();
  files.clear();
  EXPECT_EQ(findBrowser(s), "");
}

TEST(Browser, argumentsInOrder) {
  // The code travels after the #, a part of the address that browsers do not send to the server.
  // Without a code the fragment is left out entirely.
  EXPECT_EQ(browserArguments("/p/profil", "ab12"),
            (std::vector<std::string>{"--app=http://127.0.0.1:47831/#qvc=ab12", "--user-data-dir=/p/profil",
                                      "--no-first-run", "--no-default-browser-check", "--window-size=1400,900",
                                      "--disable-features=Translate"}));
  EXPECT_EQ(browserArguments("/p/profil", "")[0], "--app=http://127.0.0.1:47831/");
}

TEST(BrowserFailureNotice, namesTheWindowAddressOnlyWhenTheLauncherFailedBeforeAnyPage) {
  const std::string address = windowAddress("ab12");
  // Exit code 1 and no heartbeat (0): both are needed for a notice. It ends with the full address,
  // code included, so that the user can open the page by hand.
  const std::string notice = browserFailureNotice(1, 0, address);
  EXPECT_NE(notice.find("Le navigateur n'a pas pu ouvrir"), std::string::npos) << notice;
  EXPECT_NE(notice.find("code de sortie 1)"), std::string::npos) << notice;
  EXPECT_TRUE(notice.ends_with(" : http://127.0.0.1:47831/#qvc=ab12")) << notice;
  // A launcher that handed the window to a running browser, or a page already connected.
  EXPECT_EQ(browserFailureNotice(0, 0, address), "");
  EXPECT_EQ(browserFailureNotice(1, 1700000000, address), "");
  // Killed by a signal (128 + n) counts as a failure too.
  EXPECT_NE(browserFailureNotice(139, 0, address), "");
}

namespace {
// A pretend host on the port, answering by path.
struct FakePort {
  std::map<std::string, http::ClientResponse> answers;
  std::vector<std::string> calls;
  std::vector<http::Headers> sent;
  FetchFn fetch() {
    return [this](const http::ClientRequest& r) -> Result<http::ClientResponse> {
      std::string path = r.url.substr(std::string("http://127.0.0.1:47831").size());
      // Noted before the lookup, so unanswered requests are recorded too. The query is cut off
      // because it may change from call to call.
      calls.push_back(r.method + " " + path.substr(0, path.find('?')));
      sent.push_back(r.headers);
      auto it = answers.find(path.substr(0, path.find('?')));
      if (it == answers.end()) return Error{"connexion refusée"};
      http::ClientResponse res = it->second;
      // Honours the limit set by the caller; the case with the name past 400 bytes depends on this
      // cut.
      if (res.body.size() > r.maxBody) res.body.resize(r.maxBody);
      return res;
    };
  }
};
}  // namespace

std::string headerOf(const http::Headers& headers, const std::string& name) {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  // A text no real header would hold, to tell a missing header from an empty one.
  return "(absent)";
}
const std::string kNonce = "00112233445566778899aabbccddeeff";

TEST(Replace, onlyAnotherBuildOfTheProductIsReplaced) {
  const std::string secret(64, 'a');
  // The proof covers the action as well as the nonce, so one made for "quit" differs from one made
  // for "code".
  const std::string proof = proofHeader(secret, "quit", kNonce);
  // The order matters: identify the build, then the product, fetch the challenge, and only then
  // ask it to quit.
  const std::vector<std::string> quitCalls = {"GET /__ver", "GET /manifest.json", "GET /__nonce", "POST /__quit"};
  // CALLS is the exact list of requests expected. A host of the same build is left alone after the
  // first one, and a server with another name is never asked to quit. The 404 case carries the
  // same build text on purpose: the body counts only with a successful status.
  struct Case {
    std::string name;
    std::map<std::string, http::ClientResponse> answers;
    bool replaced;
    std::vector<std::string> calls;
    std::string proof;  // the X-QV-Proof of the quit
  } cases[] = {
      {"same build", {{"/__ver", {200, "aaaaaaaaaaaa"}}}, false, {"GET /__ver"}, ""},
      {"other build",
       {{"/__ver", {200, "bbbbbbbbbbbb"}},
        {"/manifest.json", {200, R"({"name":"Orvane","x":1})"}},
        {"/__nonce", {200, kNonce}}},
       true, quitCalls, proof},
      // It refuses the quit without a challenge; the kill by process id ends it.
      {"old build without version route nor challenge",
       {{"/__ver", {404, "aaaaaaaaaaaa"}}, {"/manifest.json", {200, R"({"name":"Orvane"})"}}},
       true, quitCalls, "(absent)"},
      {"foreign server", {{"/__ver", {200, "x"}}, {"/manifest.json", {200, R"({"name":"Other"})"}}}, false,
       {"GET /__ver", "GET /manifest.json"}, ""},
      {"name past the first 400 bytes",
       {{"/manifest.json", {200, R"({"pad":")" + std::string(400, 'x') + R"(","name":"Orvane"})"}}},
       false,
       {"GET /__ver", "GET /manifest.json"}, ""},
      {"nothing answers", {}, false, {"GET /__ver", "GET /manifest.json"}, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePort port{c.answers, {}, {}};
    int slept = 0, kills = 0;
    // The sleep and the kill are only counted. A replacement has to wait 600 ms in total and kill
    // once, even if the quit was accepted; the other cases do neither.
    bool replaced =
        replaceOldServer("aaaaaaaaaaaa", secret, {port.fetch(), [&](int ms) { slept += ms; }, [&] { ++kills; }});
    EXPECT_EQ(replaced, c.replaced);
    EXPECT_EQ(port.calls, c.calls);
    EXPECT_EQ(kills, c.replaced ? 1 : 0);
    EXPECT_EQ(slept, c.replaced ? 600 : 0);
    if (c.replaced) {
      // The quit is the last request sent, so its headers are at the back of the list.
      EXPECT_EQ(headerOf(port.sent.back(), "X-QV"), "1");
      EXPECT_EQ(headerOf(port.sent.back(), "X-QV-Proof"), c.proof);
    }
  }
}

TEST(OpeningCode, askedOfTheRunningHostWithAProofOfTheSecret) {
  const std::string secret(64, 'a'), code(32, 'c');
  struct Case {
    std::string name;
    // CALL is the number of the request, from 1, and lets a host change its answer over time.
    std::function<Result<http::ClientResponse>(const http::ClientRequest&, int call)> host;
    std::string code;
  } cases[] = {
      {"the host checks the proof and answers a code",
       [&](const http::ClientRequest& r, int) -> Result<http::ClientResponse> {
         if (r.url.ends_with("/__nonce")) return http::ClientResponse{200, kNonce};
         bool proven = r.method == "POST" && headerOf(r.headers, "X-QV-Proof") == proofHeader(secret, "code", kNonce);
         return http::ClientResponse{proven ? 200 : 403, proven ? code : "forbidden\n"};
       },
       code},
      {"a flood pushed the first challenge out",
       [&](const http::ClientRequest& r, int call) -> Result<http::ClientResponse> {
         if (r.url.ends_with("/__nonce")) return http::ClientResponse{200, kNonce};
         // The first challenge is request 1 and its refused proof request 2. The retry must fetch
         // a new challenge, request 3, and so succeeds at request 4.
         return http::ClientResponse{call < 3 ? 403 : 200, call < 3 ? "forbidden\n" : code};
       },
       code},
      {"always refused",
       [&](const http::ClientRequest& r, int) -> Result<http::ClientResponse> {
         if (r.url.ends_with("/__nonce")) return http::ClientResponse{200, kNonce};
         return http::ClientResponse{403, "forbidden\n"};
       },
       ""},
      {"an answer that is no code goes nowhere near the command line",
       [&](const http::ClientRequest& r, int) -> Result<http::ClientResponse> {
         if (r.url.ends_with("/__nonce")) return http::ClientResponse{200, kNonce};
         // The answer would end up in a browser argument, so the status 200 is not enough: text
         // without the form of a code is dropped and the result is empty.
         return http::ClientResponse{200, "x --no-sandbox"};
       },
       ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    FetchFn fetch = [&](const http::ClientRequest& r) { return c.host(r, ++calls); };
    EXPECT_EQ(askOpeningCode(secret, fetch), c.code);
    // Each attempt takes two requests, so a host that keeps refusing is given up after three
    // attempts at the latest.
    EXPECT_LE(calls, 6);
  }
}

TEST(Proof, onlyTheHolderOfTheSecretProves) {
  const std::string secret(64, 'a'), other(64, 'b');
  FakePort owner;
  // The fake answers whatever nonce arrives with the proof under SECRET.
  FetchFn fetch = [&](const http::ClientRequest& r) -> Result<http::ClientResponse> {
    // The nonce is chosen by the caller and sent in the address, so an answer recorded earlier
    // would not fit a new question.
    std::string nonce = r.url.substr(r.url.find("n=") + 2);
    return http::ClientResponse{200, proofFor(secret, nonce)};
  };
  EXPECT_TRUE(hostProvesSecret(secret, fetch));
  // The host answers correctly for its own secret, but the caller expects the proof under another
  // one.
  EXPECT_FALSE(hostProvesSecret(other, fetch));
  EXPECT_FALSE(hostProvesSecret(secret, owner.fetch()));  // nothing answers
  // Neither a malformed nonce nor an empty secret yields a proof. The empty result must therefore
  // not be mistaken for one.
  EXPECT_EQ(proofFor(secret, "not-a-nonce"), "");
  EXPECT_EQ(proofFor("", std::string(32, '0')), "");
}

TEST(Proof, secretIsCreatedOnceAndKeptOwnerOnly) {
  auto dir = std::filesystem::temp_directory_path() / ("qv_secret_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // Remains of an earlier run would hide whether the secret is really created. The folder "base"
  // does not exist either and has to be made by the first load.
  std::filesystem::remove_all(dir);
  std::string first = loadHostSecret((dir / "base").string());
  EXPECT_EQ(first.size(), 64u);
  // The second load must read the stored secret; a new one would no longer match the proofs of a
  // host already running.
  EXPECT_EQ(loadHostSecret((dir / "base").string()), first);
  auto perms = std::filesystem::status(dir / "base" / "hote.cle").permissions();
  // No right at all for the group or others: whoever can read this file can produce valid proofs.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  std::filesystem::remove_all(dir);
}
