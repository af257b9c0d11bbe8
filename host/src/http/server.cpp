// Plain HTTP/1.1 server on one address (Boost.Beast). A few threads serve every socket without
// blocking and answer the quick routes, the heartbeat among them; a request whose head is judged
// lengthy (a backup of hundreds of megabytes, a key derivation) is answered on a pool of its own.
// Each connection moves through: waiting for a request, reading its head, the head judged, its
// body read up to the route's limit, the handler, the answer; then waiting again or closing.
#include "http/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace qv::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {
constexpr int kIoThreads = 2;  // every socket, and the quick routes
constexpr int kWorkers = 4;    // the lengthy handlers
// Beyond this many connections, each new one drops the one that has waited longest for a
// request. A waiting connection costs a few kilobytes, one inside a head at most the header
// limit more: some 150 MB for all. Dropping under a flood of reconnections delays heartbeats
// (tens of milliseconds), so the cap lies above the few thousands a flood holds at once.
constexpr std::size_t kMaxConnections = 8192;
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr auto kIdleTimeout = 15s;   // waiting for a request's first byte (the page pings every 8 s)
// Added to the idle time-out by connection, so that thousands opened at once do not all close
// (and come back) at the same moment.
constexpr auto kIdleSpread = 5000ms;
constexpr int kIdleSpreadSteps = 50;
constexpr auto kHeadTimeout = 10s;   // from a head's first byte to its end
constexpr auto kStallTimeout = 30s;  // a body or an answer that makes no progress
// After a refusal the client's unread bytes are drained for a moment, so that the close does
// not reset the connection before the client has read the answer.
constexpr auto kLingerTime = 500ms;
constexpr std::size_t kLingerBytes = 256 * 1024;
// Out of descriptors: this many waiting connections are dropped, then accepting resumes.
constexpr int kDropsWhenExhausted = 32;
constexpr auto kAcceptPause = 1ms;
constexpr std::size_t kFirstRead = 1024;
// Beast reads no more than the buffer's free room: a body is read through this much room
// (with the few kilobytes a header leaves, a body of 50 MB took some 15,000 reads).
constexpr std::size_t kReadRoom = 128 * 1024;
// A body of known length from this size on is read by the socket straight into its string, in
// reads as large as the system gives: through the buffer, each byte was copied once more.
constexpr std::size_t kDirectBody = 1024 * 1024;
// Such a body's string is filled this much ahead of the reads: filling all of it first held
// them up for its page faults (some 60 ms for 50 MB) while the client waited.
constexpr std::size_t kDirectStep = 1024 * 1024;
// Larger bodies are freed on a worker: freeing hundreds of megabytes takes milliseconds that a
// heartbeat need not wait for.
constexpr std::size_t kFreeAway = 1024 * 1024;

Response plainStatus(bhttp::status status) {
  return textResponse(static_cast<int>(status), "text/plain; charset=utf-8",
                      std::string(bhttp::obsolete_reason(status)) + "\n");
}

}  // namespace

class Connection;

struct Server::Impl {
  Admit admit;
  Handler handler;

  // Before the sockets' context: connections it still holds when destroyed deregister here.
  struct Waiter {
    Connection* raw;
    std::weak_ptr<Connection> weak;
  };
  std::mutex mutex;
  std::condition_variable ended;
  std::list<Waiter> waiting;  // connections between requests or inside a head, oldest first
  std::size_t live = 0;
  unsigned serial = 0;  // connections taken so far
  bool stopping = false;
  bool acceptPaused = false;

  asio::io_context ioc;
  tcp::acceptor acceptor{asio::make_strand(ioc)};
  asio::steady_timer acceptPause{acceptor.get_executor()};
  // Destroyed first, so a handler still running ends before the rest goes.
  asio::thread_pool workers{kWorkers};

  ~Impl() {
    std::lock_guard lock(mutex);
    stopping = true;
  }

  void accept();
  bool take(tcp::socket socket);
  // The following take the mutex.
  bool listWaiting(const std::shared_ptr<Connection>& c);
  void unlist(Connection& c);
  void forget(Connection& c);
  bool isStopping();
  // With the mutex held.
  std::shared_ptr<Connection> popOldestWaiting();
  void resumeAccepting();
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server::Impl& server, tcp::socket socket, unsigned serial)
      : server_(server),
        stream_(std::move(socket)),
        idleTimeout_(kIdleTimeout + kIdleSpread * static_cast<int>(serial % kIdleSpreadSteps) / kIdleSpreadSteps) {}
  ~Connection() { server_.forget(*this); }

  void start() { next(); }
  // Closes the connection if it is still waiting for a request (on its own executor).
  void drop() {
    if (phase_ == Phase::waiting || phase_ == Phase::head) close();
  }
  auto executor() { return stream_.get_executor(); }

  // Guarded by the server's mutex.
  std::list<Server::Impl::Waiter>::iterator place;
  bool listed = false;

 private:
  enum class Phase { waiting, head, request, lingering, closed };

  void next();
  void readHead();
  void onHead();
  void readBody();
  void readDirect();
  void handle();
  Response run();
  void answer(Response&& response, bool close);
  void write();
  void written();
  void failed(beast::error_code ec);
  void lingerClose();
  void drain();
  void close();
  // The buffer holds what it has and at most ROOM bytes more.
  void room(std::size_t room) { buffer_.max_size(buffer_.size() + room); }

  Server::Impl& server_;
  beast::tcp_stream stream_;
  std::chrono::milliseconds idleTimeout_;
  beast::flat_buffer buffer_;
  Phase phase_ = Phase::waiting;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Request request_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool lengthy_ = false;
  std::size_t directRead_ = 0;  // bytes of a body read straight into it
  std::size_t directLength_ = 0;
  bool direct_ = false;
  std::optional<bhttp::response<bhttp::empty_body>> continue_;
  std::string answerBody_;  // what the answer's body points into, unless it is a fixed one
  std::optional<bhttp::response<bhttp::span_body<const char>>> answer_;
  std::optional<bhttp::response_serializer<bhttp::span_body<const char>>> writer_;
  bool closeAfter_ = false;
  bool lingerAfter_ = false;
  std::size_t drained_ = 0;
  std::chrono::steady_clock::time_point lingerEnd_;
};

// ---- the server's bookkeeping

bool Server::Impl::listWaiting(const std::shared_ptr<Connection>& c) {
  std::lock_guard lock(mutex);
  if (stopping) return false;
  if (!c->listed) {
    c->place = waiting.insert(waiting.end(), Waiter{c.get(), c});
    c->listed = true;
  }
  if (acceptPaused) resumeAccepting();
  return true;
}

void Server::Impl::unlist(Connection& c) {
  std::lock_guard lock(mutex);
  if (c.listed) waiting.erase(c.place);
  c.listed = false;
}

void Server::Impl::forget(Connection& c) {
  std::lock_guard lock(mutex);
  if (c.listed) waiting.erase(c.place);
  c.listed = false;
  --live;
  if (acceptPaused && live < kMaxConnections) resumeAccepting();
  ended.notify_all();
}

bool Server::Impl::isStopping() {
  std::lock_guard lock(mutex);
  return stopping;
}

std::shared_ptr<Connection> Server::Impl::popOldestWaiting() {
  while (!waiting.empty()) {
    Waiter w = waiting.front();
    waiting.pop_front();
    w.raw->listed = false;  // a connection being destroyed waits for the mutex to unlist itself
    if (auto c = w.weak.lock()) return c;
  }
  return nullptr;
}

void Server::Impl::resumeAccepting() {
  acceptPaused = false;
  if (!stopping) asio::post(acceptor.get_executor(), [this] { accept(); });
}

// A connection over the limit makes room by dropping the longest waiting one; when every
// connection is inside a request, accepting pauses until one ends. The connection is built on
// its own strand, so that the acceptor takes the next one at once: a heartbeat queued behind a
// burst of connections waits only for their accepts.
bool Server::Impl::take(tcp::socket socket) {
  platform::keepFromChildren(static_cast<std::uintptr_t>(socket.native_handle()));
  std::shared_ptr<Connection> dropped;
  bool more;
  {
    std::lock_guard lock(mutex);
    ++live;  // the connection's end counts it off
    ++serial;
    if (live > kMaxConnections) dropped = popOldestWaiting();
    more = live < kMaxConnections || !waiting.empty();
    if (!more) acceptPaused = true;
  }
  if (dropped) asio::post(dropped->executor(), [dropped] { dropped->drop(); });
  auto strand = socket.get_executor();
  asio::post(strand, [this, socket = std::move(socket), n = serial]() mutable {
    std::make_shared<Connection>(*this, std::move(socket), n)->start();
  });
  return more;
}

void Server::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Most likely out of descriptors: the longest waiting connections make room.
      std::vector<std::shared_ptr<Connection>> dropped;
      {
        std::lock_guard lock(mutex);
        for (int i = 0; i < kDropsWhenExhausted; ++i)
          if (auto c = popOldestWaiting()) dropped.push_back(std::move(c));
      }
      for (auto& c : dropped) asio::post(c->executor(), [c] { c->drop(); });
      acceptPause.expires_after(kAcceptPause);
      acceptPause.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    if (take(std::move(socket))) accept();
  });
}

// ---- one connection, always on its own strand

void Connection::next() {
  request_ = Request{};
  parser_.reset();
  continue_.reset();
  answer_.reset();
  writer_.reset();
  phase_ = Phase::waiting;
  if (!server_.listWaiting(shared_from_this())) return close();
  // A waiting connection keeps no more than its next request's first bytes.
  if (buffer_.capacity() > 2 * kFirstRead && buffer_.size() < kFirstRead) buffer_.shrink_to_fit();
  if (buffer_.size() > 0) return readHead();  // the next request came with the last one
  room(kFirstRead);
  stream_.expires_after(idleTimeout_);
  stream_.async_read_some(buffer_.prepare(kFirstRead),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return self->close();
                            self->buffer_.commit(n);
                            self->readHead();
                          });
}

void Connection::readHead() {
  phase_ = Phase::head;
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  // The route's limit is known once the head is judged (and "none" here refuses any length).
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  room(kHeaderLimit + kFirstRead);
  stream_.expires_after(kHeadTimeout);
  bhttp::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->failed(ec);
    self->onHead();
  });
}

void Connection::onHead() {
  server_.unlist(*this);
  phase_ = Phase::request;
  auto& head = parser_->get();
  request_.method = std::string(head.method_string());
  request_.target = std::string(head.target());
  for (const auto& field : head)
    request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  request_.bodyLength = parser_->chunked() ? std::nullopt : std::optional(parser_->content_length().value_or(0));
  version_ = head.version();
  keepAlive_ = head.keep_alive();

  Admission verdict;
  try {
    verdict = server_.admit(request_);
  } catch (const std::exception& e) {
    verdict.refusal = jsonError(500, e.what());
  }
  if (!verdict.refusal && request_.bodyLength.value_or(0) > verdict.bodyLimit)
    verdict.refusal = plainStatus(bhttp::status::payload_too_large);
  if (verdict.refusal) {
    lingerAfter_ = true;
    return answer(std::move(*verdict.refusal), true);
  }
  lengthy_ = verdict.lengthy;
  parser_->body_limit(verdict.bodyLimit);
  if (parser_->is_done()) return handle();
  // A client that waits for leave to send its body gets it only now, after the head passed.
  if (beast::iequals(head[bhttp::field::expect], "100-continue")) {
    continue_.emplace(bhttp::status::continue_, version_);
    stream_.expires_after(kStallTimeout);
    return bhttp::async_write(stream_, *continue_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->readBody();
    });
  }
  readBody();
}

void Connection::readBody() {
  if (parser_->is_done()) return handle();
  if (request_.bodyLength && *request_.bodyLength >= kDirectBody && !parser_->chunked()) {
    // The head passed, so the length is within the route's limit.
    direct_ = true;
    directLength_ = std::size_t(*request_.bodyLength);
    request_.body.reserve(directLength_);
    request_.body.resize(std::min(directLength_, std::max(buffer_.size(), kDirectStep)));
    directRead_ = asio::buffer_copy(asio::buffer(request_.body), buffer_.data());
    buffer_.consume(directRead_);
    return readDirect();
  }
  if (request_.bodyLength.value_or(kReadRoom) >= kReadRoom && buffer_.capacity() < kReadRoom)
    buffer_.reserve(kReadRoom);
  room(kReadRoom);
  stream_.expires_after(kStallTimeout);
  bhttp::async_read_some(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->failed(ec);
    self->readBody();
  });
}

void Connection::readDirect() {
  if (directRead_ == directLength_) return handle();
  if (directRead_ == request_.body.size())
    request_.body.resize(std::min(directLength_, directRead_ + kDirectStep));
  stream_.expires_after(kStallTimeout);
  stream_.async_read_some(asio::buffer(request_.body.data() + directRead_, request_.body.size() - directRead_),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return self->failed(ec);
                            self->directRead_ += n;
                            self->readDirect();
                          });
}

Response Connection::run() {
  try {
    return server_.handler(request_);
  } catch (const std::exception& e) {
    return jsonError(500, e.what());
  }
}

void Connection::handle() {
  if (!direct_) request_.body = std::move(parser_->get().body());
  direct_ = false;
  parser_.reset();
  if (!lengthy_) return answer(run(), false);
  asio::post(server_.workers, [self = shared_from_this()] {
    Response r = self->run();
    asio::post(self->executor(), [self, r = std::move(r)]() mutable { self->answer(std::move(r), false); });
  });
}

void Connection::answer(Response&& in, bool close) {
  closeAfter_ = close || !keepAlive_ || server_.isStopping();
  answer_.emplace();
  answer_->version(version_);
  answer_->result(static_cast<unsigned>(in.status));
  for (const auto& [name, value] : in.headers) answer_->set(name, value);
  answerBody_ = std::move(in.body);
  std::string_view body = in.fixedBody ? *in.fixedBody : std::string_view(answerBody_);
  answer_->body() = {body.data(), body.size()};
  answer_->keep_alive(!closeAfter_);
  answer_->prepare_payload();
  writer_.emplace(*answer_);
  write();
}

void Connection::write() {
  if (writer_->is_done()) return written();
  stream_.expires_after(kStallTimeout);
  bhttp::async_write_some(stream_, *writer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->close();
    self->write();
  });
}

void Connection::written() {
  if (request_.body.capacity() > kFreeAway) asio::post(server_.workers, [body = std::move(request_.body)] {});
  if (answerBody_.capacity() > kFreeAway) asio::post(server_.workers, [body = std::move(answerBody_)] {});
  answerBody_ = {};
  if (!closeAfter_) return next();
  if (lingerAfter_) return lingerClose();
  close();
}

void Connection::failed(beast::error_code ec) {
  server_.unlist(*this);
  phase_ = Phase::request;
  lingerAfter_ = true;
  keepAlive_ = false;
  if (ec == bhttp::error::header_limit) return answer(plainStatus(bhttp::status::request_header_fields_too_large), true);
  if (ec == bhttp::error::body_limit) return answer(plainStatus(bhttp::status::payload_too_large), true);
  // Any other fault of the message itself; a closed, reset or timed-out connection just ends.
  if (ec.category() == bhttp::make_error_code(bhttp::error::end_of_stream).category() &&
      ec != bhttp::error::end_of_stream &&
      ec != bhttp::error::partial_message)
    return answer(plainStatus(bhttp::status::bad_request), true);
  close();
}

// The answer is out and the sending side closed; what the client still sends is read and
// dropped for a moment, never kept.
void Connection::lingerClose() {
  phase_ = Phase::lingering;
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  lingerEnd_ = std::chrono::steady_clock::now() + kLingerTime;
  drained_ = 0;
  drain();
}

void Connection::drain() {
  if (drained_ >= kLingerBytes) return close();
  buffer_.consume(buffer_.size());
  room(kFirstRead);
  stream_.expires_at(lingerEnd_);
  stream_.async_read_some(buffer_.prepare(kFirstRead),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return self->close();
                            self->drained_ += n;
                            self->drain();
                          });
}

void Connection::close() {
  phase_ = Phase::closed;
  server_.unlist(*this);
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.close();
}

// ---- the server

Server::Server(Admit admit, Handler handler) : impl_(std::make_shared<Impl>()) {
  impl_->admit = std::move(admit);
  impl_->handler = std::move(handler);
}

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
  auto self = impl_;  // the state stays while serving
  asio::post(self->acceptor.get_executor(), [s = self.get()] { s->accept(); });
  std::vector<std::thread> others;
  for (int i = 1; i < kIoThreads; ++i) others.emplace_back([s = self.get()] { s->ioc.run(); });
  self->ioc.run();
  for (auto& t : others) t.join();
  beast::error_code ignored;
  self->acceptor.close(ignored);
}

void Server::shutdown(std::chrono::milliseconds limit) {
  auto& s = *impl_;
  std::vector<std::shared_ptr<Connection>> waiting;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    for (auto& w : s.waiting)
      if (auto c = w.weak.lock()) waiting.push_back(std::move(c));
  }
  asio::post(s.acceptor.get_executor(), [&s] {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.acceptPause.cancel();
  });
  for (auto& c : waiting) asio::post(c->executor(), [c] { c->drop(); });
  waiting.clear();
  {
    std::unique_lock lock(s.mutex);
    s.ended.wait_for(lock, limit, [&s] { return s.live == 0; });
  }
  s.ioc.stop();
}

}  // namespace qv::http
