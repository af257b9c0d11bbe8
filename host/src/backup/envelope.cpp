// The encrypted backup envelope, written by the host and read back by the page.
#include "backup/envelope.h"

#include <algorithm>
#include <optional>
#include <nlohmann/json.hpp>

#include "common/encoding.h"
#include "crypto/crypto.h"

namespace qv::backup {

namespace {

// Borrows the bytes without copying them: the Bytes must outlive the view.
std::string_view view(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

Result<EnvelopeKey> keyWith(std::string_view password, std::string_view salt) {
  if (salt.size() != kSaltBytes) return Error{"sel invalide"};
  auto key = crypto::pbkdf2Sha256(password, salt, kEnvelopeIterations, crypto::kAesKeyBytes);
  if (!key) return Error{key.error()};
  // Copied into strings of its own, because the derived bytes go away with this call.
  return EnvelopeKey{std::string(salt), std::string(view(key.value()))};
}

// The Base64 of a byte stream given in pieces, put out piece by piece: the up to two bytes
// that end a piece short of a group of three wait for the next one.
class Base64Out {
 public:
  // Room for one full piece plus one carried group: 196608 + 3 bytes give 262144 + 4 characters,
  // the most that one turn of the loop in add writes.
  explicit Base64Out(const std::function<Status(std::string_view)>& put)
      : put_(put), slice_(base64Length(kSealPiece + 3), '\0') {}

  Status add(std::string_view bytes) {
    // Tops up the group left by the previous piece. With 2 bytes waiting and 5 arriving, one
    // completes the group, three are encoded at once and the last one waits: PUT gets 8
    // characters.
    while (carried_ && carried_ < 3 && !bytes.empty()) {
      group_[carried_++] = bytes.front();
      bytes.remove_prefix(1);
    }
    // The second condition covers a piece used up entirely by the top-up: its full group must
    // still go out.
    while (!bytes.empty() || carried_ == 3) {
      char* end = slice_.data();
      if (carried_ == 3) {
        end = base64EncodeTo(end, {group_, 3});
        carried_ = 0;
      }
      // Rounded down to whole groups, so that no padding appears inside the text, and capped so
      // that slice_ cannot overflow; longer input takes more turns.
      const std::size_t whole = std::min(bytes.size() / 3 * 3, kSealPiece);
      end = base64EncodeTo(end, bytes.substr(0, whole));
      bytes.remove_prefix(whole);
      if (bytes.size() < 3) {
        for (char c : bytes) group_[carried_++] = c;
        bytes = {};
      }
      // Nothing was encoded if fewer than three bytes are waiting in all; PUT is not called with
      // an empty text.
      if (end != slice_.data())
        if (auto s = put_({slice_.data(), std::size_t(end - slice_.data())}); !s) return s;
    }
    return okStatus();
  }

  // The last group, padded.
  Status finish() {
    // Padding is written only here, so this comes once, after the last add: 1 waiting byte gives
    // two characters and "==", 2 give three and "=".
    if (!carried_) return okStatus();
    char* end = base64EncodeTo(slice_.data(), {group_, carried_});
    carried_ = 0;
    return put_({slice_.data(), std::size_t(end - slice_.data())});
  }

 private:
  // A reference, so the function must outlive this object.
  const std::function<Status(std::string_view)>& put_;
  std::string slice_;
  char group_[3] = {};
  std::size_t carried_ = 0;
};

// On a failure PUT may already have received the start of the text, which is then an incomplete
// envelope for the caller to drop.
Status sealWith(std::span<char> plain, const EnvelopeKey& key, std::string_view nonce,
                const std::function<Status(std::string_view)>& put) {
  if (nonce.size() != crypto::kGcmNonceBytes) return Error{"nonce invalide"};
  // Members sorted by key, written by hand: the data needs no escaping.
  if (auto s = put("{\"alg\":\"AES-256-GCM\",\"data\":\""); !s) return s;
  Base64Out data(put);
  // A failure of PUT stops the sealing and is the answer; any other is the cipher's.
  std::optional<Error> putFailed;
  auto tag = crypto::aesGcmSealPieces(key.key, nonce, plain, kSealPiece, [&](std::string_view piece) {
    auto s = data.add(piece);
    if (!s) putFailed = s.failure();
    return s;
  });
  if (putFailed) return *putFailed;
  if (!tag) return Error{tag.error()};
  // The tag follows the sealed bytes in the same Base64 stream, because decQVENC hands aesGcmOpen
  // the decoded data as one block.
  if (auto s = data.add(tag.value()); !s) return s;
  if (auto s = data.finish(); !s) return s;
  return put("\",\"it\":" + std::to_string(kEnvelopeIterations) + ",\"iv\":\"" + base64Encode(nonce) +
             "\",\"kdf\":\"PBKDF2-SHA256\",\"qvenc\":1,\"salt\":\"" + base64Encode(key.salt) + "\"}");
}

// The envelope's text in memory, for PLAIN left as it is.
Result<std::string> textOf(std::string_view plain, const EnvelopeKey& key, std::string_view nonce) {
  // Sealing overwrites its input, and PLAIN is read-only here.
  std::string copy(plain);
  std::string text;
  auto made = sealWith(copy, key, nonce, [&text](std::string_view piece) {
    text += piece;
    return okStatus();
  });
  if (!made) return Error{made.error()};
  return text;
}

}  // namespace

Status sealQVENC(std::span<char> plain, const EnvelopeKey& key, const std::function<Status(std::string_view)>& put) {
  auto nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
  if (!nonce) return Error{nonce.error()};
  return sealWith(plain, key, view(nonce.value()), put);
}

Result<EnvelopeKey> envelopeKey(std::string_view password) {
  auto salt = crypto::randomBytes(kSaltBytes);
  if (!salt) return Error{salt.error()};
  return keyWith(password, view(salt.value()));
}

Result<std::string> encQVENCWith(std::string_view plain, std::string_view password, std::string_view salt,
                                 std::string_view nonce) {
  // Checked before keyWith, so that a wrong nonce does not first cost the 210000 iterations.
  if (salt.size() != kSaltBytes || nonce.size() != crypto::kGcmNonceBytes) return Error{"sel ou nonce invalide"};
  auto key = keyWith(password, salt);
  if (!key) return Error{key.error()};
  return textOf(plain, key.value(), nonce);
}

Result<std::string> encQVENC(std::string_view plain, std::string_view password) {
  auto key = envelopeKey(password);
  if (!key) return Error{key.error()};
  auto nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
  if (!nonce) return Error{nonce.error()};
  return textOf(plain, key.value(), view(nonce.value()));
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
  // Checked before the cast to unsigned and before the derivation, whose time grows with the
  // count: 9999 is refused, 10000 is accepted.
  if (iterations < kMinIterations || iterations > kMaxIterations) return failure;
  auto key = crypto::pbkdf2Sha256(password, *salt, unsigned(iterations), crypto::kAesKeyBytes);
  if (!key) return failure;
  // A wrong password derives another key, so the GCM tag does not match; altered data fails the
  // same way, and no text is returned.
  auto plain = crypto::aesGcmOpen(view(key.value()), *iv, *data);
  if (!plain) return failure;
  return std::move(plain).value();
}

}  // namespace qv::backup
