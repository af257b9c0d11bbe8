// Plain HTTP/1.1 server on one address, one thread per connection.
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
  // The handler may take what it needs out of the request (a backup decodes its body in place).
  using Handler = std::function<Response(Request&)>;
  explicit Server(Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  Status listen(const std::string& address, std::uint16_t port);
  // The bound port (useful after listening on port 0).
  std::uint16_t port() const;
  // Accepts connections until shutdown; call on a thread of its own.
  void serve();
  // Stops accepting, closes idle connections and waits for running requests, at most LIMIT.
  void shutdown(std::chrono::milliseconds limit);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace qv::http
