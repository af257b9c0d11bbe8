/*
 * Drives the host's request handling in memory: a test builds a Request, passes it to handle with
 * a Front whose callbacks are stubs, then looks at the Response and at what the stubs recorded.
 * The fixture owns the state those callbacks read or write, so a test can change the LAN list
 * before a request, or read the heartbeat and the quit count after it. The Page tests need no
 * fixture; they cover the insertion of the heartbeat script and the version identifier.
 */
#include <gtest/gtest.h>

#include "http/front.h"
#include "http/page.h"

using namespace qv::http;

namespace {

struct FrontFixture : ::testing::Test {
  // Front holds only its address, so the test reads here what handle stores. Zero means that no
  // ping was recorded, as the fixed clock below gives another value.
  std::atomic<std::int64_t> beat{0};
  int quits = 0;
  // Not empty at the start, because an empty action is a real outcome: the path /__qv/bk/ produces
  // it.
  std::string lastAction = "(none)";
  std::vector<std::string> lan = {"192.168.1.20", "10.0.0.5"};
  // Its callbacks capture this and so see the fixture's current members; declared last, it is
  // destroyed before them.
  Front front;

  void SetUp() override {
    front.listenAddress = "127.0.0.1:47831";
    front.page = "<html>page</html>";
    front.manifest = R"({"name":"Orvane"})";
    // The length 4 is given because the bytes begin with a zero, at which a plain C string would
    // end.
    front.icon = std::string("\0\0\1\0", 4) + "png";
    front.version = "0123456789ab";
    front.lastHeartbeat = &beat;
    front.nowSeconds = [] { return std::int64_t(1700000000); };
    front.lanAddresses = [this] { return lan; };
    // Answers 404 to whatever action arrives; the recorded name is what shows that the route was
    // reached.
    front.backup = [this](const std::string& action, const Request&) {
      lastAction = action;
      return jsonError(404, "inconnu");
    };
    // An empty string means no proof, and the route then replies 403. keyForCode below follows the
    // same convention.
    front.proof = [](const std::string& n) { return n == "good" ? std::string("proof") : std::string(); };
    front.quit = [this] { ++quits; };
    // The accepted value names the action, so a proof made for one does not serve for another:
    // ok-code sent to /__quit gives 403.
    front.permits = [](const std::string& action, const Request& r) {
      return r.header("X-QV-Proof").value_or("") == "ok-" + action;
    };
    front.challenge = [] { return std::string("n1"); };
    front.openCode = [] { return std::string("c1"); };
    front.keyForCode = [](const std::string& code) { return code == "c1" ? std::string("k1") : std::string(); };
  }

  // Calls handle directly, with no socket. The Host header goes first and defaults to the listen
  // address, since a request with another one is refused; the extra headers follow in their order.
  Response get(std::string target, Headers extra = {}, std::string method = "GET",
               std::string host = "127.0.0.1:47831") {
    Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.headers = {{"Host", std::move(host)}};
    for (auto& h : extra) r.headers.push_back(h);
    return handle(front, r);
  }
};

// Gives the first value under exactly this name, case included. A missing header becomes a text
// that a table row can expect, as the one for /__ping does for its Content-Type.
std::string header(const Response& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "(absent)";
}

}  // namespace

// Paths are matched without their query and with escapes decoded: /%69ndex.html is /index.html,
// since 0x69 is the letter i, while the malformed %zz gives 404. For the guarded routes, an
// accepted row stands beside rows that lack the X-QV header or have the wrong method, proof or
// code, and these expect 403.
TEST_F(FrontFixture, routesAnswerWithTheirStatusTypeAndBody) {
  struct Case {
    std::string target, method;
    Headers headers;
    int status;
    std::string type, body;
  } cases[] = {
      {"/", "GET", {}, 200, "text/html; charset=utf-8", "<html>page</html>"},
      {"/index.html?x=1", "GET", {}, 200, "text/html; charset=utf-8", "<html>page</html>"},
      {"/manifest.json", "GET", {}, 200, "application/manifest+json", R"({"name":"Orvane"})"},
      {"/favicon.ico", "GET", {}, 200, "image/x-icon", std::string("\0\0\1\0", 4) + "png"},
      {"/sw.js", "GET", {}, 200, "application/javascript", std::string(kServiceWorkerScript)},
      {"/__ver", "GET", {}, 200, "text/plain; charset=utf-8", "0123456789ab"},
      {"/__ping", "GET", {}, 204, "(absent)", ""},
      {"/__lan", "GET", {{"X-QV", "1"}}, 200, "application/json", R"({"ipv4":["192.168.1.20","10.0.0.5"]})"},
      {"/__lan", "GET", {}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__quit", "GET", {{"X-QV", "1"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__quit", "POST", {}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__qv/bk/status", "GET", {}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__qv/bk/status", "GET", {{"X-QV", "1"}, {"Origin", "http://localhost:47831"}}, 403,
       "text/plain; charset=utf-8", "forbidden\n"},
      {"/__qv/bk/status", "GET", {{"X-QV", "2"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__qv/bk", "GET", {{"X-QV", "1"}}, 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/nope", "GET", {}, 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/%69ndex.html", "GET", {}, 200, "text/html; charset=utf-8", "<html>page</html>"},
      {"/bad%zz", "GET", {}, 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/__proof?n=good", "GET", {{"X-QV", "1"}}, 200, "text/plain; charset=utf-8", "proof"},
      {"/__proof?n=good", "GET", {}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__proof?n=bad", "GET", {{"X-QV", "1"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      // Stopping the host takes a proof, whatever else is sent.
      {"/__quit", "POST", {{"X-QV", "1"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__quit", "POST", {{"X-QV", "1"}, {"X-QV-Proof", "ok-code"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__quit", "GET", {{"X-QV", "1"}, {"X-QV-Proof", "ok-quit"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__nonce", "GET", {{"X-QV", "1"}}, 200, "text/plain; charset=utf-8", "n1"},
      {"/__nonce", "GET", {}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__code", "POST", {{"X-QV", "1"}, {"X-QV-Proof", "ok-code"}}, 200, "text/plain; charset=utf-8", "c1"},
      {"/__code", "POST", {{"X-QV", "1"}, {"X-QV-Proof", "ok-quit"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__code", "GET", {{"X-QV", "1"}, {"X-QV-Proof", "ok-code"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__code", "POST", {{"X-QV-Proof", "ok-code"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__key", "POST", {{"X-QV", "1"}, {"X-QV-Code", "c1"}}, 200, "text/plain; charset=utf-8", "k1"},
      {"/__key", "POST", {{"X-QV", "1"}, {"X-QV-Code", "c2"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__key", "POST", {{"X-QV", "1"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__key", "GET", {{"X-QV", "1"}, {"X-QV-Code", "c1"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
      {"/__key", "POST", {{"X-QV-Code", "c1"}}, 403, "text/plain; charset=utf-8", "forbidden\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Response r = get(c.target, c.headers, c.method);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(header(r, "Content-Type"), c.type);
    EXPECT_EQ(r.text(), c.body);
    EXPECT_EQ(header(r, "Cache-Control"), "no-store");
    if (c.status == 403 || c.status == 404) {
      EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");
    }
  }
  // The quit rows each lack the POST method, the X-QV header or a matching proof, so none may have
  // reached the callback.
  EXPECT_EQ(quits, 0);
}

TEST_F(FrontFixture, hostHeaderMustBeTheListenAddressOnEveryPath) {
  for (std::string host : {"localhost:47831", "127.0.0.1", "127.0.0.1:47832", ""}) {
    for (std::string path : {"/", "/__ping", "/__ver", "/manifest.json"}) {
      Response r = get(path, {}, "GET", host);
      EXPECT_EQ(r.status, 403) << host << path;
      EXPECT_EQ(r.body, "forbidden\n");
    }
  }
  // /__ping was among the refused paths, so the Host check has to come before the heartbeat is
  // written.
  EXPECT_EQ(beat.load(), 0);
}

TEST_F(FrontFixture, backupRoutesReceiveTheActionWithoutQuery) {
  get("/__qv/bk/status?x=1", {{"X-QV", "1"}});
  EXPECT_EQ(lastAction, "status");
  get("/__qv/bk/", {{"X-QV", "1"}, {"Origin", "http://127.0.0.1:47831"}});
  // The action is what follows the slash after bk, here nothing; without that slash the route
  // table expects 404. An Origin equal to the listen address is admitted, as is a request without
  // one.
  EXPECT_EQ(lastAction, "");
  // OPTIONS reaches the callback as GET does, and an empty Origin passes like an absent one.
  Response r = get("/__qv/bk/save", {{"X-QV", "1"}, {"Origin", ""}}, "OPTIONS");
  EXPECT_EQ(lastAction, "save");
  EXPECT_EQ(r.body, R"({"error":"inconnu","ok":false})");
}

TEST_F(FrontFixture, pingRecordsTheHeartbeatAndQuitAsksToEnd) {
  EXPECT_EQ(get("/__ping", {}, "POST").status, 204);
  EXPECT_EQ(beat.load(), 1700000000);
  // X-QV alone is refused and leaves the count at 0; the later request differs only by the proof
  // for quit, and calls the callback once.
  EXPECT_EQ(get("/__quit", {{"X-QV", "1"}}, "POST").status, 403);
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(get("/__quit", {{"X-QV", "1"}, {"X-QV-Proof", "ok-quit"}}, "POST").status, 204);
  EXPECT_EQ(quits, 1);
}

TEST_F(FrontFixture, lanWithoutAddressesIsNull) {
  // An empty list is written as null, not as [].
  lan.clear();
  EXPECT_EQ(get("/__lan", {{"X-QV", "1"}}).body, R"({"ipv4":null})");
}

TEST(Page, heartbeatIsAdmittedByThePolicyAndInsertedBeforeBody) {
  // The sizes pin the script texts. The page expected below holds the Base64 SHA-256 of the
  // heartbeat script, which a browser compares with the bytes between the script tags, so an edit
  // to that script also needs a new hash in this test.
  EXPECT_EQ(kHeartbeatScript.size(), 142u);
  EXPECT_EQ(kServiceWorkerScript.size(), 145u);
  // The input has two script-src and two body ends; only the first of each may be touched.
  std::string page = pageWithHeartbeat("<meta content=\"script-src 'self'\"><body>x</body><p>script-src </p></body>");
  EXPECT_EQ(page,
            "<meta content=\"script-src 'sha256-" + std::string("lKtuV7iF4SM945jLRKnOalVn7AjIZo8fwKtsw9q6ESY=") +
                "' 'self'\"><body>x<script>" + std::string(kHeartbeatScript) +
                "</script></body><p>script-src </p></body>");
  EXPECT_EQ(pageWithHeartbeat("<p>no policy, no body end</p>"), "<p>no policy, no body end</p>");
}

TEST(Page, versionIsTwelveHexDigitsOfTheStoredPage) {
  // The first 12 of the 64 hex digits of the SHA-256 of abc.
  EXPECT_EQ(versionId("abc"), "ba7816bf8f01");
  // Inserting the script changes the digest, so the identifier depends on which of the two texts
  // is hashed.
  EXPECT_NE(versionId(embeddedPage()), versionId(pageWithHeartbeat(embeddedPage())));
  EXPECT_NE(embeddedManifest().substr(0, 400).find("Orvane"), std::string_view::npos);
}
