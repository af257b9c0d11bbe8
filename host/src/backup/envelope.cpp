// The encrypted backup envelope, written by the host and read back by the page.
#include "backup/envelope.h"

#include <nlohmann/json.hpp>

#include "common/encoding.h"
#include "crypto/crypto.h"

namespace qv::backup {

namespace {

std::string_view view(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

}  // namespace

Result<std::string> encQVENCWith(std::string_view plain, std::string_view password, std::string_view salt,
                                 std::string_view nonce) {
  if (salt.size() != kSaltBytes || nonce.size() != crypto::kGcmNonceBytes) return Error{"sel ou nonce invalide"};
  auto key = crypto::pbkdf2Sha256(password, salt, kEnvelopeIterations, crypto::kAesKeyBytes);
  if (!key) return Error{key.error()};
  auto sealed = crypto::aesGcmSeal(view(key.value()), nonce, plain);
  if (!sealed) return Error{sealed.error()};
  // Members sorted by key, written by hand: the data may be hundreds of megabytes, needs no
  // escaping, and is encoded in slices straight into the answer so that no second copy of it
  // is ever held.
  const std::string_view bytes = sealed.value();
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4 + 160);
  out += "{\"alg\":\"AES-256-GCM\",\"data\":\"";
  constexpr std::size_t kSlice = 3 * 65536;  // a multiple of 3: no padding inside
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) out += base64Encode(bytes.substr(at, kSlice));
  out += "\",\"it\":" + std::to_string(kEnvelopeIterations) + ",\"iv\":\"" + base64Encode(nonce) +
         "\",\"kdf\":\"PBKDF2-SHA256\",\"qvenc\":1,\"salt\":\"" + base64Encode(salt) + "\"}";
  return out;
}

Result<std::string> encQVENC(std::string_view plain, std::string_view password) {
  auto salt = crypto::randomBytes(kSaltBytes);
  auto nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
  if (!salt) return Error{salt.error()};
  if (!nonce) return Error{nonce.error()};
  return encQVENCWith(plain, password, view(salt.value()), view(nonce.value()));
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
