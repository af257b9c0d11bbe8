// The real server on a loopback port, fed with what a hostile or broken client sends.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <boost/asio.hpp>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "http/server.h"

using namespace qv::http;
using boost::asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// Admits every head, with bodies up to 64 MiB.
Admission admitAll(const Request&) {
  Admission a;
  a.bodyLimit = 64 << 20;
  return a;
}

// Reads from S until the server closes its side.
static std::string readUntilClosed(tcp::socket& s) {
  // There is no time limit here, so the caller must bring the server to close, by "Connection:
  // close", a half-close or a request that is refused. A read error also ends the loop, and what
  // came before it is returned.
  std::string out;
  boost::system::error_code ec;
  char buf[4096];
  for (;;) {
    size_t n = s.read_some(boost::asio::buffer(buf), ec);
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

// Each test gets its own server, run by a second thread while the test body plays the client. The
// handler runs on the server's side, hence the atomic counter.
struct ServerFixture : ::testing::Test {
  std::atomic<int> handled{0};
  std::unique_ptr<Server> server;
  std::thread serving;
  std::uint16_t port = 0;

  void SetUp() override {
    server = std::make_unique<Server>(admitAll, [this](const Request& r) {
      ++handled;
      // Answers with the size and hash of the body instead of the body, so that a test can compare
      // megabytes through one short line. std::hash gives equal values for equal strings within
      // one run, and client and server share the process.
      Response res = textResponse(200, "text/plain",
                                  r.method + " " + r.target + " " + std::to_string(r.body.size()) + " " +
                                      std::to_string(std::hash<std::string>{}(r.body)));
      return res;
    });
    // Port 0 lets the system choose a free one. Listening comes before the thread starts, so the
    // port is known and a client can already connect, even if serve() has not begun yet.
    ASSERT_TRUE(server->listen("127.0.0.1", 0).ok());
    port = server->port();
    serving = std::thread([this] { server->serve(); });
  }
  void TearDown() override {
    // The shutdown must come first: it makes serve() return, and join() would otherwise wait
    // forever.
    server->shutdown(2s);
    serving.join();
  }

  // Sends RAW on a fresh connection and reads until the server closes or the deadline passes.
  std::string exchange(const std::string& raw, bool halfClose = true) {
    boost::asio::io_context ioc;
    tcp::socket s(ioc);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(s, boost::asio::buffer(raw));
    // Tells the server that no more bytes will come, so a truncated request ends there instead of
    // being waited for. The receiving side stays open for the answer.
    if (halfClose) s.shutdown(tcp::socket::shutdown_send);
    return readUntilClosed(s);
  }

  std::string get(const std::string& path) {
    // "Connection: close" makes the server end the connection after its answer, which is what lets
    // exchange() return.
    return exchange("GET " + path + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  }
};

}  // namespace

TEST_F(ServerFixture, answersAndKeepsServingAfterMalformedRequests) {
  EXPECT_NE(get("/a").find("200 OK"), std::string::npos);
  EXPECT_NE(exchange("NOT HTTP AT ALL\r\n\r\n").find("400"), std::string::npos);
  // A header of 100 KiB has to be refused with 431, the status for header fields that are too
  // large.
  EXPECT_NE(exchange("GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(100 * 1024, 'a') + "\r\n\r\n").find("431"),
            std::string::npos);
  EXPECT_NE(exchange("GET / HTTP/1.1\r\nHost: h\r\nContent-Length: zz\r\n\r\n").find("400"), std::string::npos);
  // The length is explicit because the first byte is a NUL. The test leaves open whether an error
  // or nothing is answered, as long as it is not a success.
  EXPECT_EQ(exchange(std::string("\0\1\2\3garbage", 11)).find("200"), std::string::npos);
  // Three bytes of the ten declared, then the half-close: the connection ends without any
  // response.
  EXPECT_EQ(exchange("GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nabc"), "");  // cut short
  // The last request shows that none of the earlier ones took the server down. The 0 is the size
  // of its empty body.
  auto body = get("/after");
  EXPECT_NE(body.find("GET /after 0"), std::string::npos);
}

TEST_F(ServerFixture, aSlowClientDoesNotBlockOthers) {
  boost::asio::io_context ioc;
  tcp::socket slow(ioc);
  slow.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  // The head stops in the middle of a header name and the socket stays open, so the server is
  // still waiting for the rest while the other client is served.
  boost::asio::write(slow, boost::asio::buffer(std::string("GET / HTTP/1.1\r\nHo")));
  auto started = std::chrono::steady_clock::now();
  EXPECT_NE(get("/other").find("GET /other 0"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(ServerFixture, manyRequestsOnOneConnectionAndOnMany) {
  std::string pipeline;
  for (int i = 0; i < 10000; ++i) pipeline += "GET /p HTTP/1.1\r\nHost: h\r\n\r\n";
  pipeline += "POST /last HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc";
  // The GETs alone make 280,000 bytes, and exchange() reads nothing before all of it is written.
  // The answers have to wait in the server or in the socket buffers meanwhile.
  std::string out = exchange(pipeline);
  EXPECT_NE(out.find("POST /last 3"), std::string::npos);
  // The exact count, 10000 GETs and the final POST, shows that no pipelined request was lost or
  // handled twice.
  EXPECT_EQ(handled.load(), 10001);
  // These connections follow one another; they are not open at the same time.
  for (int i = 0; i < 300; ++i) ASSERT_NE(get("/c").find("200 OK"), std::string::npos);
}

// A body far larger than the connection buffer, then a request in the same packets.
TEST_F(ServerFixture, aLargeBodyArrivesWholeAndTheNextRequestAfterIt) {
  std::string body(5'000'011, '\0');
  // The product is shifted and cut to its low eight bits: for i = 1, 2654435761 >> 13 is 324027,
  // which leaves 0xBB. Neighbouring stretches differ, so a piece that is lost, repeated or moved
  // changes the hash.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = char(i * 2654435761u >> 13);
  std::string out = exchange("POST /big HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body + "GET /next HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_NE(out.find("POST /big 5000011 " + std::to_string(std::hash<std::string>{}(body))), std::string::npos);
  // Size 0 followed by a space: no byte of the large body spilled into the request behind it.
  EXPECT_NE(out.find("GET /next 0 "), std::string::npos);
}

// Around the length from which a body is read straight into its string, chunked or not, and
// cut short: a body arrives whole or the handler never sees it.
TEST_F(ServerFixture, bodiesOfEveryLengthArriveWholeAndACutOneNever) {
  auto bodyOf = [](std::size_t n) {
    std::string b(n, '\0');
    for (std::size_t i = 0; i < n; ++i) b[i] = char(i * 2654435761u >> 11);
    return b;
  };
  // 1,048,575, 1,048,576 and 1,048,577 bytes lie on both sides of the threshold and on it;
  // 3,145,728 is well beyond.
  for (std::size_t n : {(1u << 20) - 1, 1u << 20, (1u << 20) + 1, 3u << 20}) {
    const std::string body = bodyOf(n);
    const std::string want = "POST /b " + std::to_string(n) + " " + std::to_string(std::hash<std::string>{}(body));
    std::string out = exchange("POST /b HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(n) + "\r\n\r\n" + body);
    EXPECT_NE(out.find(want), std::string::npos) << n;
    char size[32];
    // Chunk sizes are written in hexadecimal: 1,048,576 becomes "100000". The whole body goes out
    // as a single chunk, then the empty chunk that ends it.
    std::snprintf(size, sizeof size, "%zx", n);
    out = exchange("POST /b HTTP/1.1\r\nHost: h\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n");
    EXPECT_NE(out.find(want), std::string::npos) << "chunked " << n;
  }
  const int before = handled;
  // One million bytes short of the declared length, and then the half-close. The counter must not
  // move, and the server must still answer afterwards.
  std::string out = exchange("POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 4000000\r\n\r\n" + bodyOf(3000000));
  EXPECT_EQ(out.find("POST /b"), std::string::npos);
  EXPECT_EQ(handled, before);
  EXPECT_NE(get("/after").find("GET /after 0 "), std::string::npos);
}

namespace {

// "/no" is refused on its head, "/small" takes ten bytes, "/slow" is lengthy.
struct JudgedServer : ::testing::Test {
  std::atomic<int> handled{0};
  std::atomic<int> slowRunning{0};
  std::atomic<int> slowDone{0};
  std::promise<void> release;
  // Several handlers wait for the same signal, which a plain future does not allow. It has to be
  // declared after the promise it is taken from, since members are initialized in that order.
  std::shared_future<void> released = release.get_future().share();
  std::unique_ptr<Server> server;
  std::thread serving;
  std::uint16_t port = 0;

  void SetUp() override {
    server = std::make_unique<Server>(
        [](const Request& head) {
          // Decided from the head alone. The limit is 1 MiB unless the target is "/small", and
          // only "/slow" is marked lengthy.
          Admission a;
          a.bodyLimit = 1 << 20;
          if (head.target == "/no") a.refusal = textResponse(403, "text/plain", "no\n");
          if (head.target == "/small") a.bodyLimit = 10;
          a.lengthy = head.target == "/slow";
          return a;
        },
        [this](const Request& r) {
          ++handled;
          if (r.target == "/slow") {
            // Counted on entry and again after the wait, so a test can tell handlers that are
            // still held from those that have finished. The wait ends after ten seconds, so a test
            // that fails before the release cannot hang the server.
            ++slowRunning;
            bool freed = released.wait_for(10s) == std::future_status::ready;
            ++slowDone;
            return textResponse(200, "text/plain", freed ? "released" : "timed out");
          }
          return textResponse(200, "text/plain", r.target + " " + r.body);
        });
    ASSERT_TRUE(server->listen("127.0.0.1", 0).ok());
    port = server->port();
    serving = std::thread([this] { server->serve(); });
  }
  void TearDown() override {
    server->shutdown(2s);
    serving.join();
  }

  // The socket refers to ioc, which must therefore outlive it.
  tcp::socket connect(boost::asio::io_context& ioc) {
    tcp::socket s(ioc);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    return s;
  }
  // Unlike the fixture above, this one does not half-close. It returns only once the server
  // closes, so a request must either ask for that or be one that is refused.
  std::string exchange(const std::string& raw) {
    boost::asio::io_context ioc;
    auto s = connect(ioc);
    boost::asio::write(s, boost::asio::buffer(raw));
    return readUntilClosed(s);
  }
};

}  // namespace

TEST_F(JudgedServer, aRefusedHeadIsAnsweredAtOnceAndItsBodyNeverRead) {
  boost::asio::io_context ioc;
  auto s = connect(ioc);
  // 104,857,600 bytes, also far over the 1 MiB limit. The 403 expected below shows that the
  // refusal takes precedence over the 413 for size.
  const std::size_t declared = 100u << 20;
  boost::asio::write(s, boost::asio::buffer("POST /no HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                                            std::to_string(declared) + "\r\n\r\n"));
  std::string answer = readUntilClosed(s);  // the answer comes, then the end, before any body byte
  EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
  EXPECT_NE(answer.find("Connection: close"), std::string::npos);
  EXPECT_EQ(answer.substr(answer.size() - 3), "no\n");
  // The body, sent anyway, meets a closed door long before its end.
  std::string chunk(64 * 1024, 'x');
  // The first writes may still succeed, because the system buffers them before it learns that the
  // other end is gone. The test therefore allows up to a quarter of the body, 26,214,400 bytes,
  // before the error.
  std::size_t sent = 0;
  boost::system::error_code ec;
  while (!ec && sent < declared) sent += boost::asio::write(s, boost::asio::buffer(chunk), ec);
  EXPECT_TRUE(ec);
  EXPECT_LT(sent, declared / 4);
  EXPECT_EQ(handled.load(), 0);
}

TEST_F(JudgedServer, aBodyOverTheRouteLimitIsRefusedDeclaredOrChunked) {
  // Ten bytes are exactly the limit and still pass. The GET behind them on the same connection
  // shows that the body was consumed to its last byte and no further.
  EXPECT_NE(exchange("POST /small HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n0123456789"
                     "GET /small HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")
                .find("/small 0123456789"),
            std::string::npos);
  EXPECT_EQ(handled.load(), 2);
  // Eleven bytes are declared and none is sent, so the refusal rests on the declaration alone.
  EXPECT_EQ(exchange("POST /small HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\n").rfind("HTTP/1.1 413", 0), 0u);
  // A chunked body announces no total. Each chunk of six is under the limit, and only their sum,
  // twelve, exceeds it.
  EXPECT_EQ(exchange("POST /small HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "6\r\nabcdef\r\n6\r\nghijkl\r\n0\r\n\r\n")
                .rfind("HTTP/1.1 413", 0),
            0u);
  EXPECT_EQ(handled.load(), 2);
}

TEST_F(JudgedServer, leaveToSendIsGivenOnlyToAnAdmittedHead) {
  boost::asio::io_context ioc;
  auto s = connect(ioc);
  boost::asio::write(s, boost::asio::buffer(std::string(
                            "POST /small HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 3\r\n"
                            "Connection: close\r\n\r\n")));
  char buf[64];
  std::size_t n = s.read_some(boost::asio::buffer(buf));
  // The body has not been sent yet, so nothing but the interim answer can be there.
  EXPECT_EQ(std::string(buf, n), "HTTP/1.1 100 Continue\r\n\r\n");
  boost::asio::write(s, boost::asio::buffer(std::string("abc")));
  std::string answer = readUntilClosed(s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(answer.find("/small abc"), std::string::npos);

  std::string refused = exchange("POST /no HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
  // The 403 must be the very first thing received; a "100 Continue" before it would fail the check
  // at position 0.
  EXPECT_EQ(refused.rfind("HTTP/1.1 403", 0), 0u) << refused;
}

// More lengthy requests at once than there are threads serving sockets: quick ones still pass.
TEST_F(JudgedServer, lengthyHandlersLeaveTheQuickRoutesFree) {
  constexpr int kSlow = 3;
  // A future from std::async waits for its task when destroyed. If an assertion leaves the test
  // early, the ten-second limit in the handler is what ends that wait.
  std::vector<std::future<std::string>> slow;
  for (int i = 0; i < kSlow; ++i)
    slow.push_back(std::async(std::launch::async, [this] {
      return exchange("GET /slow HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    }));
  // Waits up to five seconds for all three requests to be inside the handler. Without this, the
  // quick ones might pass before any slow one was running.
  for (int i = 0; i < 500 && slowRunning.load() < kSlow; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(slowRunning.load(), kSlow);
  for (int i = 0; i < 20; ++i)
    EXPECT_NE(exchange("GET /quick HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n").find("/quick "),
              std::string::npos);
  // Has to be checked before the release, after which the slow handlers finish at any moment.
  EXPECT_EQ(slowDone.load(), 0);  // the quick ones did not wait for them
  release.set_value();
  for (auto& f : slow) EXPECT_NE(f.get().find("released"), std::string::npos);
}

TEST(ServerShutdown, closesIdleConnectionsAndStopsAccepting) {
  Server server(admitAll, [](const Request&) { return textResponse(200, "text/plain", "x"); });
  ASSERT_TRUE(server.listen("127.0.0.1", 0).ok());
  auto port = server.port();
  std::thread serving([&] { server.serve(); });
  boost::asio::io_context ioc;
  tcp::socket idle(ioc);
  idle.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  // Gives the server time to take the connection in, so that the shutdown finds it idle and not
  // still queued.
  std::this_thread::sleep_for(50ms);
  auto started = std::chrono::steady_clock::now();
  server.shutdown(2s);
  // Two seconds are allowed, but an idle connection has nothing to finish and must not use them
  // up.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  serving.join();
  char c;
  boost::system::error_code ec;
  // This read blocks until the server's end is closed. Either an end of file or a reset will do.
  idle.read_some(boost::asio::buffer(&c, 1), ec);
  EXPECT_TRUE(ec);  // closed by the server
  tcp::socket late(ioc);
  // The listening socket must be gone as well, so a new connection fails.
  late.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  EXPECT_TRUE(ec);
}

// At the cap, a new connection is served and the one that has waited longest is dropped.
TEST(ServerCap, theLongestWaitingConnectionMakesRoom) {
  constexpr std::size_t kCap = 8192;  // the server's kMaxConnections
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Each connection takes two descriptors here, one per end: 2 * 8192 + 256 = 16640, with 256 to
  // spare for everything else. The soft limit can be raised up to the hard one; where even the
  // hard one is too low, the test is skipped.
  const rlim_t need = 2 * kCap + 256;  // both ends live in this process
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < need) GTEST_SKIP() << "ulimit -Hn below " << need;
  if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < need) {
    files.rlim_cur = need;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  Server server(admitAll, [](const Request& r) { return textResponse(200, "text/plain", r.target); });
  ASSERT_TRUE(server.listen("127.0.0.1", 0).ok());
  const tcp::endpoint at{boost::asio::ip::make_address("127.0.0.1"), server.port()};
  std::thread serving([&] { server.serve(); });
  {
    // The sockets live in this inner block so that they are closed before the shutdown. The
    // context is declared ahead of them because it must outlive them.
    boost::asio::io_context ioc;
    std::vector<tcp::socket> waiting;
    waiting.reserve(kCap);
    for (std::size_t i = 0; i < kCap; ++i) waiting.emplace_back(ioc).connect(at);
    std::this_thread::sleep_for(200ms);  // let the server take them all in

    // The new one stays open: the host holds one more than the cap once it has taken every
    // connection in (a full backlog may delay some of them).
    tcp::socket late(ioc);
    late.connect(at);
    boost::asio::write(late, boost::asio::buffer(std::string("GET /late HTTP/1.1\r\nHost: h\r\n\r\n")));
    std::string answer;
    boost::system::error_code ec;
    // The request did not ask for a close, so the loop reads until the target shows up in the
    // answer, not until the connection ends.
    char buf[1024];
    while (answer.find("/late") == std::string::npos && !ec) answer.append(buf, late.read_some(boost::asio::buffer(buf), ec));
    EXPECT_NE(answer.find("200 OK"), std::string::npos);

    // One of the oldest was closed by the server (they were taken in on two threads, so not
    // exactly in order); the newest is still served.
    for (std::size_t i = 0; i < 8; ++i) waiting[i].non_blocking(true);
    bool dropped = false;
    // The server drops the connection in its own time, so the first eight are polled for up to
    // five seconds.
    for (auto end = std::chrono::steady_clock::now() + 5s; !dropped && std::chrono::steady_clock::now() < end;) {
      for (std::size_t i = 0; i < 8 && !dropped; ++i) {
        char c;
        boost::system::error_code e;
        waiting[i].read_some(boost::asio::buffer(&c, 1), e);
        // Those eight sockets are non-blocking: would_block means that the connection is open with
        // nothing to read, and any other error that the server has closed it.
        dropped = e && e != boost::asio::error::would_block;
      }
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(dropped);
    // The last of the waiting sockets was left in blocking mode, so the plain read loop works on
    // it.
    boost::asio::write(waiting.back(), boost::asio::buffer(std::string("GET /newest HTTP/1.1\r\nHost: h\r\n\r\n")));
    answer.clear();
    while (answer.find("/newest") == std::string::npos && !ec)
      answer.append(buf, waiting.back().read_some(boost::asio::buffer(buf), ec));
    EXPECT_NE(answer.find("/newest"), std::string::npos);
  }
  server.shutdown(2s);
  serving.join();
}

TEST(ServerListen, aTakenPortIsAnError) {
  // Neither server runs serve(): listening alone is enough to hold the port. The second attempt
  // must come back as an error value, not as an exception.
  Server a(admitAll, [](const Request&) { return Response{}; }), b(admitAll, [](const Request&) { return Response{}; });
  ASSERT_TRUE(a.listen("127.0.0.1", 0).ok());
  EXPECT_FALSE(b.listen("127.0.0.1", a.port()).ok());
}
