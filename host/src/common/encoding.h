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
// Characters of the Base64 of COUNT bytes, padding included.
constexpr std::size_t base64Length(std::size_t count) { return (count + 2) / 3 * 4; }
// Writes the Base64 of BYTES at OUT (base64Length characters); returns the end.
char* base64EncodeTo(char* out, std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace qv
