// Cryptographic primitives through OpenSSL 3.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "crypto/crypto.h"

namespace qv::crypto {

Bytes sha256(std::string_view data) {
  Bytes out(32);
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

Bytes hmacSha256(std::string_view key, std::string_view data) {
  Bytes out(32);
  unsigned len = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out.data(), &len);
  return out;
}

Result<Bytes> randomBytes(std::size_t count) {
  Bytes out(count);
  if (count && RAND_bytes(out.data(), int(count)) != 1) return Error{"générateur aléatoire indisponible"};
  return out;
}

}  // namespace qv::crypto
