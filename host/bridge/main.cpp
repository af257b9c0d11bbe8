// The Access bridge: "orvane_pont <base.accdb> [port]". Serves the page's five calls on
// 127.0.0.1 only, with the token made at its first start (kept beside the database file, readable
// by its owner only) or a session cookie opened with it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "bridge.h"
#include "common/encoding.h"
#include "crypto/crypto.h"
#include "odbc_store.h"
#include "platform/platform.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr int kDefaultPort = 8765;
constexpr int kHostPort = 47831;
constexpr auto kIdle = std::chrono::seconds(30);
// A push of a large school is long to write: the page itself waits 120 s.
constexpr auto kCallTime = std::chrono::seconds(150);

std::string randomHex(std::size_t bytes) {
  auto r = qv::crypto::randomBytes(bytes);
  if (!r) {
    std::cerr << "Aléa indisponible : " << r.error() << "\n";
    std::exit(1);
  }
  return qv::toHex(r.value());
}

// The token of this database: read from its file, or made and written at the first start.
std::string tokenFor(const std::string& database, bool& made) {
  const std::string path = database + ".jeton";
  made = false;
  if (auto text = qv::platform::readFile(path)) {
    std::string t = text.value();
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    if (t.size() >= 32) return t;
  }
  std::string token = randomHex(24);
  if (auto s = qv::platform::writeAtomic(path, token + "\n"); !s) {
    std::cerr << "Jeton non enregistré (" << path << ") : " << s.error() << "\n";
    std::exit(1);
  }
  made = true;
  return token;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, qv::bridge::Bridge& bridge) : stream_(std::move(socket)), bridge_(bridge) {}
  void start() { read(); }

 private:
  void read() {
    parser_.emplace();
    parser_->body_limit(qv::bridge::kBodyLimit);
    parser_->header_limit(16 * 1024);
    stream_.expires_after(kIdle);
    bhttp::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->answer();
    });
  }

  void answer() {
    const auto& req = parser_->get();
    qv::bridge::Request in;
    in.method = std::string(req.method_string());
    in.target = std::string(req.target());
    in.host = std::string(req[bhttp::field::host]);
    in.origin = std::string(req[bhttp::field::origin]);
    in.authorization = std::string(req[bhttp::field::authorization]);
    in.cookie = std::string(req[bhttp::field::cookie]);
    in.body = req.body();
    stream_.expires_after(kCallTime);
    qv::bridge::Response out = bridge_.handle(in);
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(out.status), 11);
    for (const auto& [name, value] : out.headers) res->set(name, value);
    res->body() = std::move(out.body);
    res->keep_alive(req.keep_alive());
    res->prepare_payload();
    stream_.expires_after(kCallTime);
    bhttp::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      if (ec || !res->keep_alive()) return self->close();
      self->read();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  qv::bridge::Bridge& bridge_;
};

void accept(tcp::acceptor& acceptor, qv::bridge::Bridge& bridge) {
  acceptor.async_accept([&](beast::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<Session>(std::move(socket), bridge)->start();
    accept(acceptor, bridge);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "Usage : orvane_pont <fichier de la base (.accdb)> [port]\n";
    return 2;
  }
  const std::string database = argv[1];
  const int port = argc > 2 ? std::atoi(argv[2]) : kDefaultPort;
  if (port <= 0 || port > 65535) {
    std::cerr << "Port invalide.\n";
    return 2;
  }
  const char* connection = std::getenv("QV_PONT_ODBC");
  qv::bridge::OdbcStore store(connection && *connection ? connection : qv::bridge::connectionFor(database), database);
  bool made = false;
  const std::string token = tokenFor(database, made);
  const std::string hostPort = std::to_string(kHostPort);
  qv::bridge::Bridge bridge(token, port, {"http://127.0.0.1:" + hostPort, "http://localhost:" + hostPort}, store,
                            [] { return randomHex(24); });

  asio::io_context ioc;
  tcp::acceptor acceptor(ioc);
  beast::error_code ec;
  // Loopback only: the bridge is for the page on this computer.
  const tcp::endpoint at(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  acceptor.open(at.protocol(), ec);
#ifndef _WIN32
  // A new start right after the last one finds its old connections still closing; on Windows the
  // same option would let another program share the port, so it stays off there.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
#endif
  if (!ec) acceptor.bind(at, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::cerr << "Port " << port << " indisponible : " << ec.message() << "\n";
    return 1;
  }
  std::cout << "Pont Access prêt sur http://127.0.0.1:" << port << " — base : " << database << "\n"
            << (made ? "Nouveau jeton" : "Jeton") << " (à saisir dans Orvane, page « Base de données Access ») : "
            << token << "\n"
            << "Laissez cette fenêtre ouverte pendant les échanges." << std::endl;
  accept(acceptor, bridge);
  std::thread second([&] { ioc.run(); });
  ioc.run();
  second.join();
  return 0;
}
