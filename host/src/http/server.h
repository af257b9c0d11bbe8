// Plain HTTP/1.1 server on one address: asynchronous sockets on a few threads, long handlers
// on a pool of their own, a bounded number of connections.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "http/message.h"

namespace qv::http {

class Server {
 public:
  // Judges a request's head (its body still empty) before any of the body is read.
  using Admit = std::function<Admission(const Request& head)>;
  // The handler may take what it needs out of the request (a backup decodes its body in place).
  using Handler = std::function<Response(Request&)>;
  Server(Admit admit, Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  Status listen(const std::string& address, std::uint16_t port);
  // The bound port (useful after listening on port 0).
  std::uint16_t port() const;
  // Serves until shutdown; call on a thread of its own.
  void serve();
  // Stops accepting, closes waiting connections and lets running requests end, at most LIMIT;
  // serve() then returns.
  void shutdown(std::chrono::milliseconds limit);

  struct Impl;  // opaque: the sockets, the connections and the workers

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace qv::http
