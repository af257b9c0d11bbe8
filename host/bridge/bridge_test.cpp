/*
 * Drives the bridge through handle with hand-made requests, over a fake store that counts its
 * calls, so a refused request can be shown never to have reached the tables. Each TEST_F gets a
 * fresh fixture with no session and a serial of 0, which makes cookie values predictable. The last
 * two tests leave the bridge out and run the ODBC store itself, once on a SQLite file and once
 * with a driver name that does not exist.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "bridge.h"
#include "odbc_store.h"

namespace {

using nlohmann::json;
using qv::bridge::Bridge;
using qv::bridge::Request;

struct FakeStore : qv::bridge::TableStore {
  json last;
  int calls = 0;
  qv::Result<json> describe() override { ++calls; return json{{"backend", "fake"}, {"db", "x"}}; }
  qv::Result<json> replace(const json& tables) override { ++calls; last = tables; return json{{"tables", 1}, {"rows", 0}}; }
  qv::Result<json> readAll() override { ++calls; return json{{"tables", json::array()}}; }
};

const std::string kToken = "0123456789abcdef0123456789abcdef";
const std::string kPage = "http://127.0.0.1:47831";

// Starts from a request that passes both guards, with the page's origin and the fixture's port;
// tests then change the fields they are about.
Request req(std::string method, std::string target, std::string body = "") {
  Request r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.host = "127.0.0.1:8765";
  r.origin = kPage;
  r.body = std::move(body);
  return r;
}

struct BridgeTest : ::testing::Test {
  FakeStore store;
  int serial = 0;
  // Declared after store and serial, since it keeps a reference to the first and its random source
  // counts up the second: the first session is "s1", the next "s2".
  Bridge bridge{kToken, 8765, {kPage}, store, [this] { return "s" + std::to_string(++serial); }};

  std::string openSession() {
    auto r = bridge.handle(req("POST", "/api/session", json{{"jeton", kToken}}.dump()));
    EXPECT_EQ(r.status, 200);
    const std::string cookie = r.headers["Set-Cookie"];
    // Keeps only the name and value, such as "qvpont=s1", as a browser sends them back.
    return cookie.substr(0, cookie.find(';'));
  }
};

TEST_F(BridgeTest, SessionCookieOpensCallsUntilLogout) {
  auto before = bridge.handle(req("GET", "/api/ping"));
  EXPECT_EQ(before.status, 401);
  Request ping = req("GET", "/api/ping");
  // Another cookie comes first, so the lookup has to pass it and the space after ';'.
  ping.cookie = "autre=1; " + openSession();
  auto r = bridge.handle(ping);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body)["backend"], "fake");
  EXPECT_EQ(r.headers["Access-Control-Allow-Origin"], kPage);
  EXPECT_EQ(r.headers["Access-Control-Allow-Credentials"], "true");
  Request out = req("POST", "/api/logout", "{}");
  out.cookie = ping.cookie;
  EXPECT_EQ(bridge.handle(out).status, 200);
  EXPECT_EQ(bridge.handle(ping).status, 401);
}

TEST_F(BridgeTest, WrongTokensAreRefused) {
  // One wrong last character at the right length, one character short, and empty.
  for (const std::string& given : {std::string("0123456789abcdef0123456789abcdeX"), kToken.substr(1), std::string()}) {
    auto r = bridge.handle(req("POST", "/api/session", json{{"jeton", given}}.dump()));
    EXPECT_EQ(r.status, 403) << given;
    EXPECT_TRUE(r.headers["Set-Cookie"].empty());
    Request bearer = req("GET", "/api/pull");
    bearer.authorization = "Bearer " + given;
    EXPECT_EQ(bridge.handle(bearer).status, 401);
  }
  Request forged = req("GET", "/api/pull");
  // "s1" is the value a first session would get, but none was opened here: the refused tokens
  // never reached the random source.
  forged.cookie = "qvpont=s1";
  EXPECT_EQ(bridge.handle(forged).status, 401);
  EXPECT_EQ(store.calls, 0);
}

TEST_F(BridgeTest, BearerTokenServesAPageOpenedFromAFileButNotItsCookie) {
  const std::string cookie = openSession();
  Request file = req("GET", "/api/pull");
  file.origin = "null";
  // The cookie is live, so the 401 comes from the "null" origin alone.
  file.cookie = cookie;
  EXPECT_EQ(bridge.handle(file).status, 401);
  file.authorization = "Bearer " + kToken;
  auto r = bridge.handle(file);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.headers["Access-Control-Allow-Credentials"].empty());
}

TEST_F(BridgeTest, OtherNamesAndOriginsAreRefusedBeforeAnyCheck) {
  // The token is right in both requests, so the 403 can only come from the Host and Origin guards.
  Request rebound = req("POST", "/api/session", json{{"jeton", kToken}}.dump());
  rebound.host = "evil.example:8765";
  EXPECT_EQ(bridge.handle(rebound).status, 403);
  Request foreign = req("POST", "/api/session", json{{"jeton", kToken}}.dump());
  foreign.origin = "http://evil.example";
  EXPECT_EQ(bridge.handle(foreign).status, 403);
  EXPECT_TRUE(bridge.handle(foreign).headers["Access-Control-Allow-Origin"].empty());
  auto preflight = bridge.handle(req("OPTIONS", "/api/push"));
  EXPECT_EQ(preflight.status, 204);
  EXPECT_NE(preflight.headers["Access-Control-Allow-Headers"].find("Authorization"), std::string::npos);
}

TEST_F(BridgeTest, PushBodyMustHoldTables) {
  Request push = req("POST", "/api/push", "{\"x\":1}");
  // With a session open, the refusal is about the body: first an object without "tables", then
  // text that does not parse.
  push.cookie = openSession();
  EXPECT_EQ(bridge.handle(push).status, 400);
  push.body = "[not json";
  EXPECT_EQ(bridge.handle(push).status, 400);
  EXPECT_EQ(store.calls, 0);
}

// Through the real SQLite ODBC driver: what is pushed is read back with its types.
TEST(OdbcStore, SqliteRoundTripReplacesTables) {
  // The process number keeps two runs at once from sharing a file.
  const auto file = std::filesystem::temp_directory_path() / ("orvane_pont_" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(file);
  qv::bridge::OdbcStore store(qv::bridge::connectionFor(file.string()), file.string());
  const json tables = json::parse(R"([
    {"name": "Eleves", "cols": [{"n": "Id", "t": "T"}, {"n": "Nom", "t": "T"}, {"n": "Sorti", "t": "N"}],
     "rows": [["s1", "Kouassi Aïcha", 1], ["s2", null, null], ["s3", "", 0.5]]},
    {"name": "Vide", "cols": [{"n": "A", "t": "T"}], "rows": []}])");
  // The second round finds both tables there and has to drop them first; rows added to the old
  // ones would read back as six.
  for (int round = 0; round < 2; ++round) {
    auto pushed = store.replace(tables);
    ASSERT_TRUE(pushed) << pushed.error();
    EXPECT_EQ(pushed.value()["rows"], 3);
  }
  auto pulled = store.readAll();
  ASSERT_TRUE(pulled) << pulled.error();
  json eleves;
  for (const json& t : pulled.value()["tables"]) if (t["name"] == "Eleves") eleves = t;
  EXPECT_EQ(eleves["cols"], json::parse(R"(["Id", "Nom", "Sorti"])"));
  // A null and an empty text stay apart, and the number 1 compares equal to 1.0.
  EXPECT_EQ(eleves["rows"], json::parse(R"([["s1", "Kouassi Aïcha", 1.0], ["s2", null, null], ["s3", "", 0.5]])"));
  auto described = store.describe();
  ASSERT_TRUE(described) << described.error();
  EXPECT_EQ(described.value()["tables"], 2);

  // The ';' and the space break the rule for names, and the ragged row below has two values for
  // one column; both are refused before a connection is opened.
  const json bad = json::parse(R"([{"name": "Eleves; DROP", "cols": [{"n": "A", "t": "T"}], "rows": []}])");
  EXPECT_EQ(store.replace(bad).status(), 400);
  const json ragged = json::parse(R"([{"name": "Eleves", "cols": [{"n": "A", "t": "T"}], "rows": [["a", "b"]]}])");
  EXPECT_EQ(store.replace(ragged).status(), 400);
  std::filesystem::remove(file);
}

TEST(OdbcStore, MissingDatabaseDriverIsAnError) {
  qv::bridge::OdbcStore store("Driver=NoSuchDriver;Database=x", "x");
  auto r = store.readAll();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Base de données inaccessible"), std::string::npos);
}

}  // namespace
