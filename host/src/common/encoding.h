// Hexadecimal and Base64 text forms of byte strings.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using Bytes = std::vector<std::uint8_t>;

std::string toHex(const Bytes& bytes);
std::string base64Encode(std::string_view bytes);
std::string base64Encode(const Bytes& bytes);
std::optional<std::string> base64Decode(std::string_view text);
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace qv
