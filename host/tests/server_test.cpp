// The real server on a loopback port, fed with what a hostile or broken client sends.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <thread>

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

struct ServerFixture : ::testing::Test {
  std::atomic<int> handled{0};
  std::unique_ptr<Server> server;
  std::thread serving;
  std::uint16_t port = 0;

  void SetUp() override {
    server = std::make_unique<Server>(admitAll, [this](const Request& r) {
      ++handled;
      Response res = textResponse(200, "text/plain",
                                  r.method + " " + r.target + " " + std::to_string(r.body.size()) + " " +
                                      std::to_string(std::hash<std::string>{}(r.body)));
      return res;
    });
    ASSERT_TRUE(server->listen("127.0.0.1", 0).ok());
    port = server->port();
    serving = std::thread([this] { server->serve(); });
  }
  void TearDown() override {
    server->shutdown(2s);
    serving.join();
  }

  // Sends RAW on a fresh connection and reads until the server closes or the deadline passes.
  std::string exchange(const std::string& raw, bool halfClose = true) {
    boost::asio::io_context ioc;
    tcp::socket s(ioc);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(s, boost::asio::buffer(raw));
    if (halfClose) s.shutdown(tcp::socket::shutdown_send);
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

  std::string get(const std::string& path) {
    return exchange("GET " + path + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  }
};

}  // namespace

TEST_F(ServerFixture, answersAndKeepsServingAfterMalformedRequests) {
  EXPECT_NE(get("/a").find("200 OK"), std::string::npos);
  EXPECT_NE(exchange("NOT HTTP AT ALL\r\n\r\n").find("400"), std::string::npos);
  EXPECT_NE(exchange("GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(100 * 1024, 'a') + "\r\n\r\n").find("431"),
            std::string::npos);
  EXPECT_NE(exchange("GET / HTTP/1.1\r\nHost: h\r\nContent-Length: zz\r\n\r\n").find("400"), std::string::npos);
  EXPECT_EQ(exchange(std::string("\0\1\2\3garbage", 11)).find("200"), std::string::npos);
  EXPECT_EQ(exchange("GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nabc"), "");  // cut short
  auto body = get("/after");
  EXPECT_NE(body.find("GET /after 0"), std::string::npos);
}

TEST_F(ServerFixture, aSlowClientDoesNotBlockOthers) {
  boost::asio::io_context ioc;
  tcp::socket slow(ioc);
  slow.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  boost::asio::write(slow, boost::asio::buffer(std::string("GET / HTTP/1.1\r\nHo")));
  auto started = std::chrono::steady_clock::now();
  EXPECT_NE(get("/other").find("GET /other 0"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(ServerFixture, manyRequestsOnOneConnectionAndOnMany) {
  std::string pipeline;
  for (int i = 0; i < 10000; ++i) pipeline += "GET /p HTTP/1.1\r\nHost: h\r\n\r\n";
  pipeline += "POST /last HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc";
  std::string out = exchange(pipeline);
  EXPECT_NE(out.find("POST /last 3"), std::string::npos);
  EXPECT_EQ(handled.load(), 10001);
  for (int i = 0; i < 300; ++i) ASSERT_NE(get("/c").find("200 OK"), std::string::npos);
}

// A body far larger than the connection buffer, then a request in the same packets.
TEST_F(ServerFixture, aLargeBodyArrivesWholeAndTheNextRequestAfterIt) {
  std::string body(5'000'011, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = char(i * 2654435761u >> 13);
  std::string out = exchange("POST /big HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body + "GET /next HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_NE(out.find("POST /big 5000011 " + std::to_string(std::hash<std::string>{}(body))), std::string::npos);
  EXPECT_NE(out.find("GET /next 0 "), std::string::npos);
}

TEST(ServerShutdown, closesIdleConnectionsAndStopsAccepting) {
  Server server(admitAll, [](const Request&) { return textResponse(200, "text/plain", "x"); });
  ASSERT_TRUE(server.listen("127.0.0.1", 0).ok());
  auto port = server.port();
  std::thread serving([&] { server.serve(); });
  boost::asio::io_context ioc;
  tcp::socket idle(ioc);
  idle.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  std::this_thread::sleep_for(50ms);
  auto started = std::chrono::steady_clock::now();
  server.shutdown(2s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  serving.join();
  char c;
  boost::system::error_code ec;
  idle.read_some(boost::asio::buffer(&c, 1), ec);
  EXPECT_TRUE(ec);  // closed by the server
  tcp::socket late(ioc);
  late.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  EXPECT_TRUE(ec);
}

TEST(ServerListen, aTakenPortIsAnError) {
  Server a(admitAll, [](const Request&) { return Response{}; }), b(admitAll, [](const Request&) { return Response{}; });
  ASSERT_TRUE(a.listen("127.0.0.1", 0).ok());
  EXPECT_FALSE(b.listen("127.0.0.1", a.port()).ok());
}
