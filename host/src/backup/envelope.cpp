// The encrypted backup envelope, written by the host and read back by the page.
#include "backup/envelope.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/encoding.h"
#include "crypto/crypto.h"

namespace qv::backup {

namespace {

std::string_view view(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

Result<EnvelopeKey> keyWith(std::string_view password, std::string_view salt) {
  if (salt.size() != kSaltBytes) return Error{"sel invalide"};
  auto key = crypto::pbkdf2Sha256(password, salt, kEnvelopeIterations, crypto::kAesKeyBytes);
  if (!key) return Error{key.error()};
  return EnvelopeKey{std::string(salt), std::string(view(key.value()))};
}

Result<Envelope> sealWith(std::string_view plain, const EnvelopeKey& key, std::string_view nonce) {
  if (nonce.size() != crypto::kGcmNonceBytes) return Error{"nonce invalide"};
  auto sealed = crypto::aesGcmSeal(key.key, nonce, plain);
  if (!sealed) return Error{sealed.error()};
  return Envelope{std::move(sealed).value(), std::string(nonce), key.salt};
}

std::string textOf(const Envelope& envelope) {
  std::string text;
  // A sink into memory never fails.
  (void)writeQVENC(envelope, [&text](std::string_view piece) {
    text += piece;
    return okStatus();
  });
  return text;
}

}  // namespace

Result<Envelope> sealQVENC(std::string_view plain, const EnvelopeKey& key) {
  auto nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
  if (!nonce) return Error{nonce.error()};
  return sealWith(plain, key, view(nonce.value()));
}

Status writeQVENC(const Envelope& envelope, const std::function<Status(std::string_view)>& put) {
  // Members sorted by key, written by hand: the data needs no escaping. Its Base64 goes out
  // in slices of a multiple of 3 bytes (no padding inside), small enough to stay in cache
  // until written.
  constexpr std::size_t kSlice = 3 * 65536;
  if (auto s = put("{\"alg\":\"AES-256-GCM\",\"data\":\""); !s) return s;
  const std::string_view bytes = envelope.sealed;
  std::string slice(base64Length(std::min(bytes.size(), kSlice)), '\0');
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const char* end = base64EncodeTo(slice.data(), bytes.substr(at, kSlice));
    if (auto s = put({slice.data(), std::size_t(end - slice.data())}); !s) return s;
  }
  return put("\",\"it\":" + std::to_string(kEnvelopeIterations) + ",\"iv\":\"" + base64Encode(envelope.nonce) +
             "\",\"kdf\":\"PBKDF2-SHA256\",\"qvenc\":1,\"salt\":\"" + base64Encode(envelope.salt) + "\"}");
}

Result<EnvelopeKey> envelopeKey(std::string_view password) {
  auto salt = crypto::randomBytes(kSaltBytes);
  if (!salt) return Error{salt.error()};
  return keyWith(password, view(salt.value()));
}

Result<std::string> encQVENCWith(std::string_view plain, std::string_view password, std::string_view salt,
                                 std::string_view nonce) {
  if (salt.size() != kSaltBytes || nonce.size() != crypto::kGcmNonceBytes) return Error{"sel ou nonce invalide"};
  auto key = keyWith(password, salt);
  if (!key) return Error{key.error()};
  auto sealed = sealWith(plain, key.value(), nonce);
  if (!sealed) return Error{sealed.error()};
  return textOf(sealed.value());
}

Result<std::string> encQVENC(std::string_view plain, std::string_view password) {
  auto key = envelopeKey(password);
  if (!key) return Error{key.error()};
  auto sealed = sealQVENC(plain, key.value());
  if (!sealed) return Error{sealed.error()};
  return textOf(sealed.value());
}

Result<std::string> decQVENC(std::string_view envelope, std::string_view password) {
  const Error failure{kEnvelopeFailure};
  auto j = nlohmann::json::parse(envelope, nullptr, false);
  if (!j.is_object()) return failure;
  auto text = [&j](const char* k) -> std::optional<std::string> {
    auto it = j.find(k);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return base64Decode(it->get<std::string>());
  };
  auto salt = text("salt"), iv = text("iv"), data = text("data");
  auto it = j.find("it");
  if (!salt || !iv || !data || it == j.end() || !it->is_number_integer()) return failure;
  long long iterations = it->get<long long>();
  if (iterations < kMinIterations || iterations > kMaxIterations) return failure;
  auto key = crypto::pbkdf2Sha256(password, *salt, unsigned(iterations), crypto::kAesKeyBytes);
  if (!key) return failure;
  auto plain = crypto::aesGcmOpen(view(key.value()), *iv, *data);
  if (!plain) return failure;
  return std::move(plain).value();
}

}  // namespace qv::backup
