// A small HTTP client; libcurl or WinHTTP behind one interface.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "http/message.h"

namespace qv::http {

struct ClientRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  int timeoutMs = 1500;          // for the whole request
  std::size_t maxBody = 1 << 30;  // the rest of a longer body is not read
};

struct ClientResponse {
  int status = 0;
  std::string body;
};

Result<ClientResponse> fetch(const ClientRequest& request);

}  // namespace qv::http
