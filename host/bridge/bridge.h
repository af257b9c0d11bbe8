// The Access bridge's request handling, apart from the network and the database: the token, the
// sessions by cookie, the guards on Host and Origin, and the five calls.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace qv::bridge {

// Where the tables live; the ODBC store in the program, a fake in tests.
struct TableStore {
  virtual ~TableStore() = default;
  // {"backend", "db", "tables"}
  virtual Result<nlohmann::json> describe() = 0;
  // Replaces each table sent by its content; {"tables", "rows"} counts.
  virtual Result<nlohmann::json> replace(const nlohmann::json& tables) = 0;
  // {"tables": [{"name", "cols": [names], "rows": [[values]]}]}
  virtual Result<nlohmann::json> readAll() = 0;
};

struct Request {
  std::string method;
  std::string target;
  std::string host;
  std::string origin;
  std::string authorization;
  std::string cookie;
  std::string body;
};

struct Response {
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;
};

using Clock = std::function<std::chrono::steady_clock::time_point()>;
using RandomText = std::function<std::string()>;

class Bridge {
 public:
  // PAGE_ORIGINS: the origins whose page may call with its cookie (the host's page).
  Bridge(std::string token, int port, std::vector<std::string> pageOrigins, TableStore& store,
         RandomText random, Clock clock = std::chrono::steady_clock::now);
  Response handle(const Request& request);

 private:
  bool authorised(const Request& request);
  Response call(const Request& request);
  Response openSession(const Request& request);

  std::string token_;
  int port_;
  std::vector<std::string> pageOrigins_;
  TableStore& store_;
  RandomText random_;
  Clock clock_;
  std::mutex mutex_;  // guards the sessions, and one database call at a time
  std::map<std::string, std::chrono::steady_clock::time_point> sessions_;
};

// The cookie's value of NAME in a Cookie header, or "".
std::string cookieValue(const std::string& header, const std::string& name);

constexpr const char* kCookie = "qvpont";
constexpr std::chrono::hours kSessionIdle{12};
constexpr std::size_t kBodyLimit = 512u * 1024 * 1024;

}  // namespace qv::bridge
