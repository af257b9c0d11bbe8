// The floor of the host's backup store, for `make bench`: the least a program can do with the
// same request. It receives a body over loopback HTTP straight into one buffer, seals it in
// place with AES-256-GCM through OpenSSL under a key derived before any request, writes the
// sealed bytes to a file with one write, fsyncs it, then answers. Nothing else: no parsing of
// the body, no Base64, no rename.
//
// Usage: orvane_store_floor FILE. It listens on a free loopback port, prints "port N" on its
// standard output, and serves requests one after the other until it is ended.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr unsigned kIterations = 210000;  // the envelope's count: paid once, before any request
constexpr std::size_t kHeadLimit = 16 * 1024;
constexpr std::size_t kTagBytes = 16;
constexpr int kPiece = 1 << 30;  // EVP takes int lengths

bool sendAll(int fd, const char* p, std::size_t n) {
  while (n) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= std::size_t(k);
  }
  return true;
}

bool writeAll(int fd, const char* p, std::size_t n) {
  while (n) {
    ssize_t k = ::write(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= std::size_t(k);
  }
  return true;
}

std::size_t contentLength(std::string_view head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  auto at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

bool seal(const unsigned char* key, unsigned char* data, std::size_t n) {
  unsigned char nonce[12];
  if (RAND_bytes(nonce, sizeof nonce) != 1) return false;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1) return false;
  for (std::size_t done = 0; done < n;) {
    int piece = int(std::min<std::size_t>(n - done, kPiece));
    if (EVP_EncryptUpdate(ctx.get(), data + done, &len, data + done, piece) != 1) return false;
    done += std::size_t(piece);
  }
  return EVP_EncryptFinal_ex(ctx.get(), data + n, &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagBytes), data + n) == 1;
}

bool store(const char* path, const unsigned char* data, std::size_t n) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, reinterpret_cast<const char*>(data), n) && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// One connection: requests until the client closes it.
void serve(int fd, const char* path, const unsigned char* key) {
  std::string pending;
  for (;;) {
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (pending.size() > kHeadLimit) return;
      char chunk[4096];
      ssize_t k = ::recv(fd, chunk, sizeof chunk, 0);
      if (k <= 0) return;
      pending.append(chunk, std::size_t(k));
    }
    const std::size_t length = contentLength(std::string_view(pending).substr(0, end + 2));
    // Uninitialised, as a server's fresh body buffer is: its pages are first touched by the read.
    std::unique_ptr<unsigned char[]> body(new unsigned char[length + kTagBytes]);
    std::size_t have = std::min(length, pending.size() - end - 4);
    std::memcpy(body.get(), pending.data() + end + 4, have);
    pending.erase(0, end + 4 + have);
    while (have < length) {
      ssize_t k = ::recv(fd, body.get() + have, length - have, 0);
      if (k <= 0) return;
      have += std::size_t(k);
    }
    const bool ok = seal(key, body.get(), length) && store(path, body.get(), length + kTagBytes);
    const std::string answer = ok ? "{\"ok\":true}\n" : "{\"ok\":false}\n";
    const std::string message = std::string(ok ? "HTTP/1.1 200 OK" : "HTTP/1.1 500 Internal Server Error") +
                                "\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(answer.size()) + "\r\n\r\n" + answer;
    if (!sendAll(fd, message.data(), message.size())) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  unsigned char salt[16], key[32];
  const char password[] = "Sauvegarde2026";
  if (RAND_bytes(salt, sizeof salt) != 1 ||
      PKCS5_PBKDF2_HMAC(password, int(sizeof password - 1), salt, int(sizeof salt), int(kIterations), EVP_sha256(),
                        int(sizeof key), key) != 1)
    return 1;
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    std::perror("listen");
    return 1;
  }
  std::printf("port %u\n", unsigned(ntohs(addr.sin_port)));
  std::fflush(stdout);
  for (;;) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd, argv[1], key);
    ::close(fd);
  }
}
