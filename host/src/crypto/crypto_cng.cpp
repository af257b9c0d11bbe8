// Cryptographic primitives through Windows CNG (bcrypt).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <string>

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

BCRYPT_ALG_HANDLE openAesGcm() {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_AES_ALGORITHM, nullptr, 0))) return nullptr;
  auto mode = const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM);
  if (!BCRYPT_SUCCESS(BCryptSetProperty(alg, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode),
                                        ULONG(sizeof(BCRYPT_CHAIN_MODE_GCM)), 0))) {
    BCryptCloseAlgorithmProvider(alg, 0);
    return nullptr;
  }
  return alg;
}

BCRYPT_ALG_HANDLE aesGcmProvider() {
  static const BCRYPT_ALG_HANDLE alg = openAesGcm();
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

namespace {

// One AES-GCM call; CNG takes ULONG lengths, so a text must stay under 4 GiB (a backup is
// at most 512 MiB).
bool gcm(bool encrypt, std::string_view key, std::string_view nonce, std::string_view in, std::string_view aad,
         unsigned char* out, unsigned char* tag) {
  if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes || in.size() >= ULONG_MAX ||
      aad.size() >= ULONG_MAX || !aesGcmProvider())
    return false;
  BCRYPT_KEY_HANDLE handle = nullptr;
  if (!BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(aesGcmProvider(), &handle, nullptr, 0, bytes(key), ULONG(key.size()), 0)))
    return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = bytes(nonce);
  info.cbNonce = ULONG(nonce.size());
  info.pbAuthData = aad.empty() ? nullptr : bytes(aad);
  info.cbAuthData = ULONG(aad.size());
  info.pbTag = tag;
  info.cbTag = ULONG(kGcmTagBytes);
  ULONG written = 0;
  PUCHAR input = in.empty() ? nullptr : bytes(in);
  NTSTATUS status = encrypt ? BCryptEncrypt(handle, input, ULONG(in.size()), &info, nullptr, 0, out, ULONG(in.size()),
                                            &written, 0)
                            : BCryptDecrypt(handle, input, ULONG(in.size()), &info, nullptr, 0, out, ULONG(in.size()),
                                            &written, 0);
  BCryptDestroyKey(handle);
  return BCRYPT_SUCCESS(status) && written == in.size();
}

}  // namespace

Result<Bytes> pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                           std::size_t length) {
  if (iterations == 0 || password.size() >= ULONG_MAX || salt.size() >= ULONG_MAX || length >= ULONG_MAX ||
      !hmacProvider())
    return Error{"paramètres de dérivation invalides"};
  // As for HMAC above: one zero byte is the empty key.
  static const char kZero = 0;
  if (password.empty()) password = std::string_view(&kZero, 1);
  Bytes out(length);
  if (!BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(hmacProvider(), bytes(password), ULONG(password.size()),
                                            salt.empty() ? nullptr : bytes(salt), ULONG(salt.size()), iterations,
                                            out.data(), ULONG(length), 0)))
    return Error{"dérivation de clé impossible"};
  return out;
}

Result<std::string> aesGcmSeal(std::string_view key, std::string_view nonce, std::string_view plain,
                               std::string_view aad) {
  std::string out(plain.size() + kGcmTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (!gcm(true, key, nonce, plain, aad, o, o + plain.size())) return Error{"chiffrement impossible"};
  return out;
}

Result<std::string> aesGcmSealPieces(std::string_view key, std::string_view nonce, std::span<char> data,
                                     std::size_t piece, const std::function<Status(std::string_view)>& put) {
  // One call, as aesGcmSeal: CNG's chained GCM cannot be checked under wine, so the pieces
  // are cut from the whole ciphertext afterwards; the bytes are the same.
  if (piece == 0) return Error{"chiffrement impossible"};
  std::string out(data.size(), '\0');
  std::string tag(kGcmTagBytes, '\0');
  if (!gcm(true, key, nonce, {data.data(), data.size()}, {}, reinterpret_cast<unsigned char*>(out.data()),
           reinterpret_cast<unsigned char*>(tag.data())))
    return Error{"chiffrement impossible"};
  for (std::size_t done = 0; done < out.size(); done += piece)
    if (auto s = put(std::string_view(out).substr(done, piece)); !s) return s.failure();
  return tag;
}

Result<std::string> aesGcmOpen(std::string_view key, std::string_view nonce, std::string_view sealed,
                               std::string_view aad) {
  if (sealed.size() < kGcmTagBytes) return Error{"données chiffrées trop courtes"};
  std::string_view body = sealed.substr(0, sealed.size() - kGcmTagBytes);
  std::string tag(sealed.substr(body.size()));
  std::string out(body.size(), '\0');
  if (!gcm(false, key, nonce, body, aad, reinterpret_cast<unsigned char*>(out.data()),
           reinterpret_cast<unsigned char*>(tag.data())))
    return Error{"déchiffrement impossible"};
  return out;
}

}  // namespace qv::crypto
