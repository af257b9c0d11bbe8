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
  int timeoutMs = 1500;          // for the whole request; 0: none
  std::size_t maxBody = 1 << 30;  // the rest of a longer body is not read
  // When set, the request fails once no byte went either way for this long, however long the
  // whole takes: a large file on a slow line still arrives. Connecting is bounded apart.
  int stallMs = 0;
  // Certificate authorities trusted instead of the system's (libcurl only; WinHTTP always
  // takes the system's store). The server's certificate is verified either way.
  std::string caFile;
};

struct ClientResponse {
  int status = 0;
  std::string body;
};

Result<ClientResponse> fetch(const ClientRequest& request);

}  // namespace qv::http
