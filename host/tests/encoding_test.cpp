/*
 * Checks the Base64 functions against fixed pairs and OpenSSL's encoder, and the digests against
 * known values.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

#include "common/encoding.h"
#include "crypto/crypto.h"

using namespace qv;

TEST(Base64, roundTripsEveryPaddingLength) {
  // The last pair has a zero byte in the middle, hence its explicit length of 3.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\x10", 3), "/wAQ"}};
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(base64Encode(plain), coded);
    EXPECT_EQ(base64Decode(coded).value(), plain);
  }
  EXPECT_FALSE(base64Decode("Zm9v!").has_value());
  EXPECT_FALSE(base64Decode("Zg==Zg").has_value());
}

// OpenSSL's encoder as the oracle, for every length around the 3-byte groups and every byte.
TEST(Base64, asOpenSslEncodesRandomBytes) {
  std::mt19937 rng(7);
  for (std::size_t n = 0; n < 300; ++n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(rng());
    // EVP_EncodeBlock ends its output with a zero byte that its return value does not count: one
    // input byte gives 4 characters but 5 bytes written. The buffer has room for it and the resize
    // cuts it off.
    std::string want(base64Length(n) + 1, '\0');
    want.resize(std::size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(want.data()),
                                            reinterpret_cast<const unsigned char*>(bytes.data()), int(n))));
    ASSERT_EQ(base64Encode(bytes), want) << n;
    // The extra # must survive: base64EncodeTo writes no terminator and returns the position just
    // after its last character.
    std::string into(want.size() + 1, '#');
    EXPECT_EQ(base64EncodeTo(into.data(), bytes), into.data() + want.size());
    EXPECT_EQ(into, want + "#");
    EXPECT_EQ(base64Decode(want).value(), bytes);
  }
}

TEST(Crypto, knownDigests) {
  EXPECT_EQ(toHex(crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231, test case 2.
  EXPECT_EQ(toHex(crypto::hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  auto a = crypto::randomBytes(16), b = crypto::randomBytes(16);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.value(), b.value());
}
