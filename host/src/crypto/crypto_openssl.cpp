// Cryptographic primitives through OpenSSL 3.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "crypto/crypto.h"

namespace qv::crypto {

namespace {

// Hashing, HMAC and PBKDF2 are single OpenSSL calls, while AES-GCM runs on a context created for
// each call and freed on every return path. Sealing and opening share one set-up step, which
// checks sizes and loads key, nonce and additional data, and the text follows through the cipher
// in bounded pieces. The tag is read after finalising when sealing, but must be supplied before
// finalising when opening. Sealing in pieces works inside the caller's buffer and hands out
// ciphertext as it goes.
const unsigned char* u8(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP takes int lengths; a backup is at most 512 MiB, but a longer text goes in pieces.
constexpr std::size_t kPiece = std::size_t(1) << 30;

// OpenSSL receives the key and nonce as bare pointers, so their sizes must be checked here or it
// could read past their ends. Additional data has to go in before any text, hence its place in
// this step.
bool gcmStart(EVP_CIPHER_CTX* ctx, bool encrypt, std::string_view key, std::string_view nonce, std::string_view aad) {
  if (key.size() != kAesKeyBytes || nonce.size() != kGcmNonceBytes) return false;
  int len = 0;
  // The cipher is chosen first without a key, because the nonce length can only be set on a chosen
  // cipher and must be set before the nonce itself is loaded.
  return EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1 &&
         EVP_CipherInit_ex(ctx, nullptr, nullptr, u8(key), u8(nonce), encrypt ? 1 : 0) == 1 &&
         (aad.empty() || EVP_CipherUpdate(ctx, nullptr, &len, u8(aad), int(aad.size())) == 1);
}

// OUT needs as many bytes as IN, since GCM adds no block padding. Empty input makes no call and
// succeeds.
bool gcmRun(EVP_CIPHER_CTX* ctx, std::string_view in, unsigned char* out) {
  for (std::size_t done = 0; done < in.size();) {
    std::size_t n = std::min(in.size() - done, kPiece);
    int len = 0;
    if (EVP_CipherUpdate(ctx, out + done, &len, u8(in.substr(done, n)), int(n)) != 1 || std::size_t(len) != n)
      return false;
    done += n;
  }
  return true;
}

}  // namespace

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
  // A request for zero bytes succeeds without asking the generator.
  if (count && RAND_bytes(out.data(), int(count)) != 1) return Error{"générateur aléatoire indisponible"};
  return out;
}

Result<Bytes> pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                           std::size_t length) {
  // OpenSSL takes these as int, so a larger value would change in the casts below.
  if (iterations == 0 || iterations > INT_MAX || password.size() > INT_MAX || salt.size() > INT_MAX)
    return Error{"paramètres de dérivation invalides"};
  Bytes out(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), u8(salt), int(salt.size()), int(iterations),
                        EVP_sha256(), int(length), out.data()) != 1)
    return Error{"dérivation de clé impossible"};
  return out;
}

Result<std::string> aesGcmSeal(std::string_view key, std::string_view nonce, std::string_view plain,
                               std::string_view aad) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // Ciphertext and tag share one buffer: 5 bytes of text give 21, with the tag at offset 5.
  std::string out(plain.size() + kGcmTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  // The order matters: the tag exists only once the cipher is finalised. Finalising writes no
  // bytes in GCM, so passing the tag's position as its output is harmless.
  if (!ctx || !gcmStart(ctx.get(), true, key, nonce, aad) || !gcmRun(ctx.get(), plain, o) ||
      EVP_CipherFinal_ex(ctx.get(), o + plain.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kGcmTagBytes), o + plain.size()) != 1)
    return Error{"chiffrement impossible"};
  return out;
}

Result<std::string> aesGcmSealPieces(std::string_view key, std::string_view nonce, std::span<char> data,
                                     std::size_t piece, const std::function<Status(std::string_view)>& put) {
  // A zero piece would never advance the loop, and a piece above 1 GiB could exceed the int length
  // taken by the cipher.
  if (piece == 0 || piece > kPiece) return Error{"chiffrement impossible"};
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || !gcmStart(ctx.get(), true, key, nonce, {})) return Error{"chiffrement impossible"};
  // Sealed where it lies, one piece at a time, each handed on while it is still in cache.
  for (std::size_t done = 0; done < data.size();) {
    std::size_t n = std::min(data.size() - done, piece);
    auto* p = reinterpret_cast<unsigned char*>(data.data() + done);
    int len = 0;
    // Input and output are the same pointer, so the plain text is replaced as the loop advances.
    if (EVP_CipherUpdate(ctx.get(), p, &len, p, int(n)) != 1 || std::size_t(len) != n)
      return Error{"chiffrement impossible"};
    // Stopping here leaves DATA partly encrypted, and the pieces already handed over have no tag.
    // A receiver can count the ciphertext as complete only when the tag is returned.
    if (auto s = put({data.data() + done, n}); !s) return s.failure();
    done += n;
  }
  std::string tag(kGcmTagBytes, '\0');
  auto* t = reinterpret_cast<unsigned char*>(tag.data());
  int len = 0;
  if (EVP_CipherFinal_ex(ctx.get(), t, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kGcmTagBytes), t) != 1)
    return Error{"chiffrement impossible"};
  return tag;
}

Result<std::string> aesGcmOpen(std::string_view key, std::string_view nonce, std::string_view sealed,
                               std::string_view aad) {
  // Without this check the subtraction below would wrap around. Exactly 16 bytes is a valid length
  // and stands for an empty text.
  if (sealed.size() < kGcmTagBytes) return Error{"données chiffrées trop courtes"};
  std::string_view body = sealed.substr(0, sealed.size() - kGcmTagBytes);
  // The tag is copied because OpenSSL's control call takes a pointer to writable memory.
  std::string tag(sealed.substr(body.size()));
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(body.size(), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  // Finalising is what compares the tag, so the expected one must be set before it. Until then OUT
  // holds unverified text, which is dropped with the error if the comparison fails.
  if (!ctx || !gcmStart(ctx.get(), false, key, nonce, aad) || !gcmRun(ctx.get(), body, o) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kGcmTagBytes), tag.data()) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + body.size(), &len) != 1)
    return Error{"déchiffrement impossible"};
  return out;
}

}  // namespace qv::crypto
