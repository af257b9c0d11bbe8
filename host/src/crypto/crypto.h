// The host's cryptographic primitives; OpenSSL or Windows CNG behind one interface.
#pragma once
#include <cstddef>
#include <string_view>

#include "common/encoding.h"
#include "common/result.h"

namespace qv::crypto {

Bytes sha256(std::string_view data);
Bytes hmacSha256(std::string_view key, std::string_view data);
Result<Bytes> randomBytes(std::size_t count);

}  // namespace qv::crypto
