// The host's cryptographic primitives; OpenSSL or Windows CNG behind one interface.
#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/encoding.h"
#include "common/result.h"

namespace qv::crypto {

Bytes sha256(std::string_view data);
Bytes hmacSha256(std::string_view key, std::string_view data);
Result<Bytes> randomBytes(std::size_t count);

// PBKDF2 with HMAC-SHA-256; the password and salt are taken as raw bytes.
Result<Bytes> pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                           std::size_t length);
// AES-256-GCM with a 12-byte nonce and no additional data: ciphertext followed by the
// 16-byte tag. Opening fails when the tag does not match.
Result<std::string> aesGcmSeal(std::string_view key, std::string_view nonce, std::string_view plain,
                               std::string_view aad = {});
// The same sealing for a large text, which need not be held twice: DATA may be overwritten,
// and the ciphertext goes to PUT in order, in pieces of PIECE bytes (the last one shorter) as
// soon as each is ready; answers the tag. A failure of PUT stops the sealing.
Result<std::string> aesGcmSealPieces(std::string_view key, std::string_view nonce, std::span<char> data,
                                     std::size_t piece, const std::function<Status(std::string_view)>& put);
Result<std::string> aesGcmOpen(std::string_view key, std::string_view nonce, std::string_view sealed,
                               std::string_view aad = {});

constexpr std::size_t kGcmNonceBytes = 12;
constexpr std::size_t kGcmTagBytes = 16;
constexpr std::size_t kAesKeyBytes = 32;

}  // namespace qv::crypto
