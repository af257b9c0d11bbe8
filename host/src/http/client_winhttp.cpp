// The HTTP client through WinHTTP. It runs in asynchronous mode: the calling thread waits
// for each step with what is left of the time-out, so the whole request has a deadline,
// which WinHTTP's own per-step time-outs cannot give.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "http/client.h"
#include "platform/win_text.h"

namespace qv::http {

namespace {

using platform::narrow;
using platform::wide;

using Clock = std::chrono::steady_clock;

constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kWriteChunk = 256 * 1024;
constexpr DWORD kDeadlinePassed = ERROR_WINHTTP_TIMEOUT;

// WinHTTP's text for its own codes (they live in winhttp.dll), else the system's.
std::string errorText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? narrow(text, n) : std::string();
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
  if (out.empty()) out = "erreur WinHTTP " + std::to_string(code);
  return out;
}

// What the status callback hands to the waiting thread. WinHTTP may still call back after
// a time-out, so this lives until the request handle reports that it is closing.
struct Exchange {
  HANDLE step = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD status = 0;  // the completion that ended the last step
  DWORD error = 0;
  DWORD length = 0;

  Exchange() = default;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange() {
    if (step) CloseHandle(step);
    if (closed) CloseHandle(closed);
  }
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* ex = reinterpret_cast<Exchange*>(context);
  if (!ex) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      SetEvent(ex->closed);  // the last call for this handle: ex must not be touched after
      return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      ex->error = info ? static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError : 0;
      if (ex->error == 0) ex->error = ERROR_WINHTTP_INTERNAL_ERROR;
      break;
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
      // The bytes written come as a DWORD the information points to.
      ex->length = info ? *static_cast<DWORD*>(info) : 0;
      break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      ex->length = length;
      break;
    default:
      return;
  }
  ex->status = status;
  SetEvent(ex->step);
}

// The three handles of one request. The request handle closes first, and the wait for its
// closing notice guarantees that WinHTTP is done with the exchange and the body buffer.
struct Handles {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  Exchange* exchange = nullptr;  // set once the callback is installed
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() {
    if (request) {
      WinHttpCloseHandle(request);
      if (exchange) WaitForSingleObject(exchange->closed, INFINITE);
    }
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
  }
};

// Waits for the step just started; 0 when it ended with EXPECTED, else the error code.
DWORD awaitStep(Exchange& ex, DWORD expected, bool bounded, Clock::time_point deadline) {
  DWORD wait = INFINITE;
  if (bounded) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return kDeadlinePassed;
    wait = DWORD(std::min<long long>(left, INFINITE - 1));
  }
  DWORD rc = WaitForSingleObject(ex.step, wait);
  if (rc == WAIT_TIMEOUT) return kDeadlinePassed;
  if (rc != WAIT_OBJECT_0) return GetLastError();
  if (ex.status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return ex.error;
  return ex.status == expected ? 0 : DWORD(ERROR_WINHTTP_INTERNAL_ERROR);
}

}  // namespace

Result<ClientResponse> fetch(const ClientRequest& request) {
  // As with libcurl, a time-out of zero or less means none. Without progress for stallMs,
  // each step has its own deadline, so a long transfer that keeps moving never ends early.
  const bool stall = request.stallMs > 0;
  const bool bounded = request.timeoutMs > 0 || stall;
  const Clock::time_point whole = request.timeoutMs > 0
                                      ? Clock::now() + std::chrono::milliseconds(request.timeoutMs)
                                      : Clock::time_point::max();
  auto deadline = [&] {
    if (!stall) return whole;
    return std::min(whole, Clock::now() + std::chrono::milliseconds(request.stallMs));
  };
  auto failure = [&](DWORD code) -> Error {
    if (code == kDeadlinePassed)
      return Error{"délai dépassé (" + std::to_string(stall ? request.stallMs : request.timeoutMs) +
                   " ms) : " + request.url};
    return Error{errorText(code)};
  };

  const std::wstring url = wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts))
    return Error{"adresse invalide : " + request.url};
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return Error{"adresse non HTTP : " + request.url};
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";
  if (request.body.size() > std::numeric_limits<DWORD>::max()) return Error{"corps de requête trop grand"};

  std::wstring headers;
  for (const auto& [name, value] : request.headers) headers += wide(name) + L": " + wide(value) + L"\r\n";

  // Declared before the handles, so that they outlive WinHTTP's last use of them.
  Exchange ex;
  std::string body;
  if (!ex.step || !ex.closed) return Error{errorText(GetLastError())};
  Handles h;

  h.session = WinHttpOpen(L"Orvane", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                          WINHTTP_FLAG_ASYNC);
  if (!h.session) return failure(GetLastError());
  if (bounded) {
    const int t = stall ? request.stallMs : request.timeoutMs;
    if (!WinHttpSetTimeouts(h.session, t, t, t, t)) return failure(GetLastError());
  }
  h.connection = WinHttpConnect(h.session, host.c_str(), parts.nPort, 0);
  if (!h.connection) return failure(GetLastError());
  h.request = WinHttpOpenRequest(h.connection, wide(request.method).c_str(), target.c_str(), nullptr,
                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!h.request) return failure(GetLastError());

  // Like libcurl by default: no redirects, no cookies, and above all no automatic logon,
  // which would hand the user's Windows credentials to whatever answers on the port.
  DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  if (!WinHttpSetOption(h.request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled))
    return failure(GetLastError());
  // The context goes on the handle itself, so that the closing notice finds it even when
  // no request was sent.
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&ex);
  if (!WinHttpSetOption(h.request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
    return failure(GetLastError());
  if (WinHttpSetStatusCallback(h.request, onStatus,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK)
    return failure(GetLastError());
  h.exchange = &ex;

  const DWORD bodySize = DWORD(request.body.size());
  // Bounded by progress, the body goes in slices, each with its own deadline.
  const bool sliced = stall && bodySize > kWriteChunk;
  LPVOID bodyData = bodySize && !sliced ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(h.request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          DWORD(headers.size()), bodyData, sliced ? 0 : bodySize, bodySize, context))
    return failure(GetLastError());
  if (DWORD rc = awaitStep(ex, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, bounded, deadline())) return failure(rc);
  for (DWORD sentBytes = 0; sliced && sentBytes < bodySize;) {
    const DWORD n = std::min<DWORD>(kWriteChunk, bodySize - sentBytes);
    if (!WinHttpWriteData(h.request, request.body.data() + sentBytes, n, nullptr)) return failure(GetLastError());
    if (DWORD rc = awaitStep(ex, WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE, bounded, deadline())) return failure(rc);
    if (ex.length == 0) return failure(ERROR_WINHTTP_INTERNAL_ERROR);
    sentBytes += ex.length;
  }

  if (!WinHttpReceiveResponse(h.request, nullptr)) return failure(GetLastError());
  if (DWORD rc = awaitStep(ex, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, bounded, deadline())) return failure(rc);

  DWORD status = 0;
  DWORD statusSize = sizeof status;
  if (!WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX))
    return failure(GetLastError());

  // Up to maxBody bytes; closing the handle then drops the rest unread.
  while (body.size() < request.maxBody) {
    const std::size_t old = body.size();
    const DWORD want = DWORD(std::min<std::size_t>(kReadChunk, request.maxBody - old));
    body.resize(old + want);
    if (!WinHttpReadData(h.request, body.data() + old, want, nullptr)) return failure(GetLastError());
    if (DWORD rc = awaitStep(ex, WINHTTP_CALLBACK_STATUS_READ_COMPLETE, bounded, deadline())) return failure(rc);
    body.resize(old + std::min(ex.length, want));
    if (ex.length == 0) break;
  }
  return ClientResponse{int(status), std::move(body)};
}

}  // namespace qv::http
