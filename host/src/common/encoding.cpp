// Hexadecimal and Base64 text forms of byte strings.
#include "common/encoding.h"

#include <array>
#include <cstring>

namespace qv {

namespace {
// Hex output splits each byte into two nibbles. Base64 encoding takes three bytes at a time
// through a table built at compile time, then finishes a tail of one or two bytes by hand; the
// string overloads size the buffer and hand it to the raw writer. Decoding goes the other way
// through a bit accumulator, one character at a time. No state is kept between calls.
constexpr char kHex[] = "0123456789abcdef";
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits: a backup's tens of megabytes take one look-up per
// half of each 3-byte group.
constexpr std::array<char, 8192> kB64Pairs = [] {
  std::array<char, 8192> t{};
  for (int i = 0; i < 4096; ++i) {
    // Entry 77, for example, holds 77 >> 6 = 1 and 77 & 63 = 13, so "BN".
    t[2 * i] = kB64[i >> 6];
    t[2 * i + 1] = kB64[i & 63];
  }
  return t;
}();

int b64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string toHex(const Bytes& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

char* base64EncodeTo(char* out, std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // "Man" gives 0x4D616E: the upper 12 bits, 0x4D6, look up "TW" and the lower 12, 0x16E, "Fu".
    const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
    std::memcpy(out, &kB64Pairs[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kB64Pairs[2 * (v & 0xFFF)], 2);
    out += 4;
  }
  if (i < n) {
    // Missing bytes count as zero bits: "M" alone becomes "TQ==".
    const unsigned v = unsigned(in[i]) << 16 | (i + 1 < n ? unsigned(in[i + 1]) << 8 : 0u);
    *out++ = kB64[v >> 18];
    *out++ = kB64[(v >> 12) & 63];
    *out++ = i + 1 < n ? kB64[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  return out;
}

std::string base64Encode(std::string_view in) {
  // The writer checks no bounds, so the buffer must have its full length beforehand.
  std::string out(base64Length(in.size()), '\0');
  base64EncodeTo(out.data(), in);
  return out;
}

std::string base64Encode(const Bytes& bytes) {
  return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  size_t pad = 0;
  for (char c : text) {
    if (c == '=') {
      ++pad;
      continue;
    }
    if (c == '\r' || c == '\n') continue;
    int v = b64Value(c);
    // Once padding has begun, only more '=' or line breaks may follow.
    if (v < 0 || pad) return std::nullopt;
    // Old bits fall off the top of the accumulator harmlessly, since only the newest ones are
    // read. Over four characters the leftover goes 6, 4, 2, 0, giving three bytes.
    acc = (acc << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((acc >> bits) & 0xff));
    }
  }
  if (pad > 2) return std::nullopt;
  return out;
}

// Differences are gathered over the whole length, so the time taken does not tell where the first
// one lies. Unequal lengths do return at once.
bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= (unsigned char)(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace qv
