// What a request's head decides before any of its body is read: guards first, then each route's
// body limit.
#include <gtest/gtest.h>

#include "backup/routes.h"
#include "http/front.h"

using namespace qv::http;

namespace {

// The one page key that the fixture's key check accepts.
const std::string kKey = "0123456789abcdef";
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kSaveLimit = 512 * kMiB;
constexpr std::uint64_t kConfigLimit = 65536;

// Builds a request with no body, only its declared length. An empty LENGTH stands for a body whose
// size isn't announced, as with chunked transfer.
Request head(std::string method, std::string target, Headers headers, std::optional<std::uint64_t> length) {
  Request r;
  r.method = std::move(method);
  r.target = std::move(target);
  r.headers = std::move(headers);
  r.bodyLength = length;
  return r;
}

// Returns the first header whose name matches exactly, case included. The fallback text makes a
// missing header show up plainly in a failed comparison.
std::string header(const Response& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "(absent)";
}

// Wires the real backup judge behind the front, and records each action before judging it. A test
// can therefore tell a refusal by the front, which leaves no record, from one by the backup.
struct AdmitFixture : ::testing::Test {
  Front front;
  std::vector<std::string> backupActions;

  void SetUp() override {
    front.listenAddress = "127.0.0.1:47831";
    front.backupHead = [this](const std::string& action, const Request& h) {
      backupActions.push_back(action);
      return qv::backup::admitHead([](const std::string& key) { return key == kKey; }, action, h);
    };
  }
};

}  // namespace

// The table pins which guard answers first as well as the answer. An oversized save with a wrong
// key gets 403, not 400, so the key is judged before the length. The status also tells who refused
// a long body: 413 on the front's routes, 400 on the backup's.
TEST_F(AdmitFixture, guardsAndLimitsDecideOnTheHead) {
  const Headers host = {{"Host", "127.0.0.1:47831"}};
  const Headers xqv = {{"Host", "127.0.0.1:47831"}, {"X-QV", "1"}};
  const Headers keyed = {{"Host", "127.0.0.1:47831"}, {"X-QV", "1"}, {"X-QV-Key", kKey}};
  const Headers badOrigin = {{"Host", "127.0.0.1:47831"}, {"X-QV", "1"}, {"X-QV-Key", kKey},
                             {"Origin", "http://localhost:47831"}};
  // One request head and the expected admission. LIMIT is compared only when the head is admitted,
  // so the 0 in refused rows is a filler, while LENGTHY is compared in each row, refused or not.
  struct Case {
    std::string method, target;
    Headers headers;
    std::optional<std::uint64_t> length;
    int refusal;  // 0: admitted
    std::uint64_t limit;
    bool lengthy;
  } cases[] = {
      // The Host guard comes before everything, a body's length included.
      {"POST", "/__ping", {{"Host", "localhost:47831"}}, 100 * kMiB, 403, 0, false},
      {"POST", "/__qv/bk/save", {{"Host", "localhost:47831"}, {"X-QV", "1"}, {"X-QV-Key", kKey}}, 10, 403, 0, false},
      // Routes without a body of use take a few bytes.
      {"GET", "/__ping", host, 0, 0, 4096, false},
      {"POST", "/__ping", host, 4096, 0, 4096, false},
      {"POST", "/__ping", host, 4097, 413, 0, false},
      {"POST", "/__ping", host, 100 * kMiB, 413, 0, false},
      {"POST", "/__ping", host, std::nullopt, 0, 4096, false},  // chunked: the server stops at the limit
      {"GET", "/", host, 0, 0, 4096, false},
      {"POST", "/__quit", xqv, 1 * kMiB, 413, 0, false},
      {"GET", "/__lan", xqv, 0, 0, 4096, true},
      // The backup's guards, then its page key, then the action's own limit.
      {"POST", "/__qv/bk/save", host, 100 * kMiB, 403, 0, true},
      {"POST", "/__qv/bk/save", badOrigin, 100 * kMiB, 403, 0, true},
      {"POST", "/__qv/bk/save", xqv, 100 * kMiB, 403, 0, true},
      {"POST", "/__qv/bk/save", keyed, 100 * kMiB, 0, kSaveLimit, true},
      {"POST", "/__qv/bk/save", keyed, kSaveLimit, 0, kSaveLimit, true},
      {"POST", "/__qv/bk/save", keyed, kSaveLimit + 1, 400, 0, true},
      {"POST", "/__qv/bk/config", keyed, 65536, 0, kConfigLimit, true},
      {"POST", "/__qv/bk/config", keyed, 65537, 400, 0, true},
      {"POST", "/__qv/bk/config", xqv, 10, 403, 0, true},
      {"GET", "/__qv/bk/status", keyed, 0, 0, 4096, true},
      {"POST", "/__qv/bk/gdrive/start", keyed, 2, 0, 4096, true},
      {"POST", "/__qv/bk/status", keyed, 100 * kMiB, 400, 0, true},
  };
  for (const auto& c : cases) {
    // An unannounced length is printed as the largest 64-bit number, which sets the chunked row
    // apart in a failure message.
    SCOPED_TRACE(c.method + " " + c.target + " " + std::to_string(c.length.value_or(~0ull)));
    Admission a = admit(front, head(c.method, c.target, c.headers, c.length));
    // Folds "no refusal" into 0, so one comparison covers both outcomes.
    EXPECT_EQ(a.refusal ? a.refusal->status : 0, c.refusal);
    if (a.refusal) {
      // A refusal depends on the headers of the moment, so it must not be cached.
      EXPECT_EQ(header(*a.refusal, "Cache-Control"), "no-store");
    } else {
      EXPECT_EQ(a.bodyLimit, c.limit);
    }
    EXPECT_EQ(a.lengthy, c.lengthy);
  }
}

// Sends four refused heads, two to the ping route and two to the backup, and checks the body or a
// header that marks who refused.
TEST_F(AdmitFixture, refusalsCarryTheAnswersOfTheirGuard) {
  Admission front403 = admit(front, head("POST", "/__ping", {{"Host", "x"}}, 10));
  EXPECT_EQ(front403.refusal->body, "forbidden\n");
  Admission key = admit(front, head("POST", "/__qv/bk/save", {{"Host", "127.0.0.1:47831"}, {"X-QV", "1"}}, 10));
  EXPECT_EQ(key.refusal->body, "{\"error\":\"interdit\",\"ok\":false}\n");
  // 1 << 20 is 1048576 bytes, above the 65536 that config takes, and the key is right, so only the
  // length can cause this refusal.
  Admission tooLong = admit(front, head("POST", "/__qv/bk/config",
                                        {{"Host", "127.0.0.1:47831"}, {"X-QV", "1"}, {"X-QV-Key", kKey}}, 1 << 20));
  EXPECT_EQ(tooLong.refusal->body, "{\"error\":\"requête invalide\",\"ok\":false}\n");
  Admission big = admit(front, head("POST", "/__ping", {{"Host", "127.0.0.1:47831"}}, 1 << 20));
  EXPECT_EQ(header(*big.refusal, "X-Content-Type-Options"), "nosniff");
  // The backup's own judge hears only heads that passed the front's guards, with the action.
  EXPECT_EQ(backupActions, (std::vector<std::string>{"save", "config"}));
}

// Actions are compared whole: "save/" and the empty action fall back to 4096 bytes like an unknown
// name.
TEST(BackupBodyLimit, onlySaveAndConfigTakeMoreThanAFewBytes) {
  EXPECT_EQ(qv::backup::bodyLimit("save"), 536870912u);
  EXPECT_EQ(qv::backup::bodyLimit("config"), 65536u);
  for (std::string action : {"status", "file", "test", "detect", "run", "gdrive/start", "", "save/"})
    EXPECT_EQ(qv::backup::bodyLimit(action), 4096u) << action;
}

TEST(BackupHead, theKeyCheckHearsTheHeaderAndComesBeforeTheLength) {
  std::vector<std::string> heard;
  // Refuses each key and notes it, so the test sees exactly what text the judge passed on.
  auto check = [&heard](const std::string& key) {
    heard.push_back(key);
    return false;
  };
  // The declared length, 1 << 40 bytes, is far over the save limit too. A status of 403 rather
  // than 400 shows that the key was judged first.
  Admission a = qv::backup::admitHead(check, "save", head("POST", "/__qv/bk/save", {{"X-QV-Key", "k1"}}, 1ull << 40));
  ASSERT_TRUE(a.refusal);
  EXPECT_EQ(a.refusal->status, 403);
  // Without the header the check still runs and hears an empty string. A key check must therefore
  // refuse the empty key itself.
  a = qv::backup::admitHead(check, "status", head("GET", "/__qv/bk/status", {}, 0));
  ASSERT_TRUE(a.refusal);
  EXPECT_EQ(a.refusal->status, 403);
  // Two entries for two calls: the key is asked about once per head.
  EXPECT_EQ(heard, (std::vector<std::string>{"k1", ""}));
}
