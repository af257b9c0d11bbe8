// Plain HTTP/1.1 server on one address, one thread per connection (Boost.Beast).
#include "http/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/platform.h"

namespace qv::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// Backups of a whole school travel in one request body.
constexpr std::uint64_t kBodyLimit = 600ull * 1024 * 1024;
// Beast reads at most 64 KiB at a time, and no more than the connection buffer's free room:
// with the few kilobytes a header leaves, a body of 50 MB took some 15,000 reads.
constexpr std::size_t kReadRoom = 128 * 1024;
}  // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  Handler handler;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};

  std::mutex mutex;
  std::condition_variable idle;
  std::set<tcp::socket*> waiting;  // connections between requests
  int busy = 0;                    // requests being handled
  bool stopping = false;

  void accept();
  void session(tcp::socket& socket);
  bool markWaiting(tcp::socket* s, bool isWaiting);
};

namespace {

// The body is moved, not copied: a backup's is hundreds of megabytes.
Request toRequest(bhttp::request<bhttp::string_body>&& in) {
  Request r;
  r.method = std::string(in.method_string());
  r.target = std::string(in.target());
  for (const auto& field : in) r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  r.body = std::move(in.body());
  return r;
}

bhttp::response<bhttp::string_body> toBeast(Response&& in, unsigned version, bool keepAlive) {
  bhttp::response<bhttp::string_body> out{bhttp::status(in.status), version};
  for (const auto& [name, value] : in.headers) out.set(name, value);
  out.body() = std::move(in.body);
  out.keep_alive(keepAlive);
  out.prepare_payload();
  return out;
}

void writeError(tcp::socket& socket, bhttp::status status) {
  bhttp::response<bhttp::string_body> out{status, 11};
  out.set(bhttp::field::content_type, "text/plain; charset=utf-8");
  out.set(bhttp::field::connection, "close");
  out.body() = std::string(bhttp::obsolete_reason(status)) + "\n";
  out.prepare_payload();
  beast::error_code ec;
  bhttp::write(socket, out, ec);
}

}  // namespace

bool Server::Impl::markWaiting(tcp::socket* s, bool isWaiting) {
  std::lock_guard lock(mutex);
  if (isWaiting) {
    if (stopping) return false;
    waiting.insert(s);
    --busy;
  } else {
    waiting.erase(s);
    ++busy;
  }
  idle.notify_all();
  return true;
}

void Server::Impl::session(tcp::socket& socket) {
  beast::flat_buffer buffer;
  buffer.reserve(kReadRoom);
  {
    std::lock_guard lock(mutex);
    ++busy;
  }
  for (;;) {
    if (!markWaiting(&socket, true)) break;
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kBodyLimit);
    beast::error_code ec;
    bhttp::read_header(socket, buffer, parser, ec);
    markWaiting(&socket, false);
    if (!ec) bhttp::read(socket, buffer, parser, ec);
    if (ec) {
      if (ec == bhttp::error::header_limit) writeError(socket, bhttp::status::request_header_fields_too_large);
      else if (ec == bhttp::error::body_limit) writeError(socket, bhttp::status::payload_too_large);
      else if (ec != bhttp::error::end_of_stream && ec != asio::error::eof && ec != asio::error::connection_reset &&
               ec != asio::error::operation_aborted && ec != bhttp::error::partial_message)
        writeError(socket, bhttp::status::bad_request);
      break;
    }
    const bool keepAlive = parser.get().keep_alive();
    const unsigned version = parser.get().version();
    // Kept until the answer is out: freeing a large body takes milliseconds the client
    // need not wait for.
    Request request = toRequest(parser.release());
    Response answer;
    try {
      answer = handler(request);
    } catch (const std::exception& e) {
      answer = jsonError(500, e.what());
    }
    bool closing;
    {
      std::lock_guard lock(mutex);
      closing = stopping;
    }
    auto out = toBeast(std::move(answer), version, keepAlive && !closing);
    bhttp::write(socket, out, ec);
    if (ec || !keepAlive || closing) break;
  }
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  std::lock_guard lock(mutex);
  waiting.erase(&socket);
  --busy;
  idle.notify_all();
}

void Server::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      platform::keepFromChildren(static_cast<std::uintptr_t>(socket.native_handle()));
      // The thread keeps the server state alive and lets go of its socket first, so that a
      // connection still closing never touches a server that is being destroyed.
      auto peer = std::make_unique<tcp::socket>(std::move(socket));
      std::thread([self = shared_from_this(), peer = std::move(peer)]() mutable {
        self->session(*peer);
        peer.reset();
      }).detach();
    }
    accept();
  });
}

Server::Server(Handler handler) : impl_(std::make_shared<Impl>()) { impl_->handler = std::move(handler); }

// Connection threads share the state, so it outlives the server object until the last ends.
Server::~Server() = default;

Status Server::listen(const std::string& address, std::uint16_t port) {
  beast::error_code ec;
  tcp::endpoint endpoint{asio::ip::make_address(address, ec), port};
  if (ec) return Error{ec.message()};
  auto& a = impl_->acceptor;
  if (a.is_open()) a.close(ec);
  a.open(endpoint.protocol(), ec);
  if (!ec) platform::keepFromChildren(static_cast<std::uintptr_t>(a.native_handle()));
  if (!ec && platform::kReuseAddressOnListen) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    a.close(ignored);
    return Error{ec.message()};
  }
  return okStatus();
}

std::uint16_t Server::port() const {
  beast::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void Server::serve() {
  impl_->accept();
  impl_->ioc.run();
}

void Server::shutdown(std::chrono::milliseconds limit) {
  asio::post(impl_->ioc, [this] {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
  });
  std::unique_lock lock(impl_->mutex);
  impl_->stopping = true;
  for (auto* s : impl_->waiting) {
    beast::error_code ignored;
    s->shutdown(tcp::socket::shutdown_both, ignored);
  }
  impl_->idle.wait_for(lock, limit, [this] { return impl_->busy == 0; });
}

}  // namespace qv::http
