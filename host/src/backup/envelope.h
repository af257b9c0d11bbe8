// The encrypted backup envelope: a compact JSON object holding PBKDF2-SHA256 parameters and
// the AES-256-GCM output of the backup text, readable by the page with the same password.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qv::backup {

constexpr unsigned kEnvelopeIterations = 210000;
// A reader refuses other counts outside this range: a crafted file must not freeze it.
constexpr long long kMinIterations = 10000;
constexpr long long kMaxIterations = 10000000;
constexpr std::size_t kSaltBytes = 16;
constexpr const char* kEnvelopeFailure = "Mot de passe incorrect ou fichier altéré.";

// The key of one envelope: a salt and the PBKDF2 derivation of the password with it.
struct EnvelopeKey {
  std::string salt;
  std::string key;
};
// The key for PASSWORD with a fresh salt: the slow part of sealing, which a store can start
// before its text is ready.
Result<EnvelopeKey> envelopeKey(std::string_view password);

// Bytes of the backup sealed and encoded at a time: a multiple of 3, so that no Base64 padding
// falls inside, and small enough to stay in cache from the sealing to the file.
constexpr std::size_t kSealPiece = 3 * 65536;
// Seals PLAIN under KEY with a fresh nonce and gives the envelope's text to PUT in pieces, as
// each piece is sealed: the text is mostly the Base64 of the sealed bytes, 4/3 of the backup,
// and neither is held whole. PLAIN is overwritten. A key seals one envelope only. Stops at the
// first failure of PUT.
Status sealQVENC(std::span<char> plain, const EnvelopeKey& key, const std::function<Status(std::string_view)>& put);

// The text of the envelope of PLAIN under PASSWORD, with a fresh salt and nonce.
Result<std::string> encQVENC(std::string_view plain, std::string_view password);
// The same with the salt (16 bytes) and nonce (12 bytes) given, for known answers.
Result<std::string> encQVENCWith(std::string_view plain, std::string_view password, std::string_view salt,
                                 std::string_view nonce);
// The text inside an envelope; every failure (wrong password, altered member, count out of
// range, not an envelope) is kEnvelopeFailure.
Result<std::string> decQVENC(std::string_view envelope, std::string_view password);

}  // namespace qv::backup
