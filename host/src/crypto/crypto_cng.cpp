// Cryptographic primitives through Windows CNG (bcrypt).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "crypto/crypto.h"

namespace qv::crypto {

namespace {

constexpr ULONG kDigestBytes = 32;
// CNG takes ULONG lengths; longer input goes in pieces.
constexpr std::size_t kChunk = std::size_t(1) << 30;

BCRYPT_ALG_HANDLE openSha256(ULONG flags) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, flags))) return nullptr;
  return alg;
}

// Opened once and kept for the life of the process; CNG lets every thread share them.
BCRYPT_ALG_HANDLE sha256Provider() {
  static const BCRYPT_ALG_HANDLE alg = openSha256(0);
  return alg;
}

BCRYPT_ALG_HANDLE hmacProvider() {
  static const BCRYPT_ALG_HANDLE alg = openSha256(BCRYPT_ALG_HANDLE_HMAC_FLAG);
  return alg;
}

PUCHAR bytes(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

// Empty on failure, never a value a caller could take for a real digest: an all-zero HMAC
// would let any program answer the ownership proof.
Bytes digest(BCRYPT_ALG_HANDLE alg, std::string_view key, bool keyed, std::string_view data) {
  if (!alg || key.size() > kChunk) return {};
  // HMAC pads a short key with zeros, so one zero byte gives the value of the empty key,
  // which CNG may refuse.
  static const char kZero = 0;
  if (keyed && key.empty()) key = std::string_view(&kZero, 1);
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, keyed ? bytes(key) : nullptr,
                                       keyed ? ULONG(key.size()) : 0, 0)))
    return {};
  Bytes out(kDigestBytes);
  bool ok = true;
  for (std::size_t done = 0; ok && done < data.size();) {
    std::size_t n = std::min(data.size() - done, kChunk);
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, bytes(data.substr(done, n)), ULONG(n), 0));
    done += n;
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, out.data(), kDigestBytes, 0));
  BCryptDestroyHash(hash);
  if (!ok) return {};
  return out;
}

}  // namespace

Bytes sha256(std::string_view data) { return digest(sha256Provider(), {}, false, data); }

Bytes hmacSha256(std::string_view key, std::string_view data) { return digest(hmacProvider(), key, true, data); }

Result<Bytes> randomBytes(std::size_t count) {
  Bytes out(count);
  for (std::size_t done = 0; done < count;) {
    std::size_t n = std::min(count - done, kChunk);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data() + done, ULONG(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return Error{"générateur aléatoire indisponible"};
    done += n;
  }
  return out;
}

}  // namespace qv::crypto
