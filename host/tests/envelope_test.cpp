#include "backup/envelope.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/encoding.h"
#include "crypto/crypto.h"

using namespace qv;
using namespace qv::backup;
using json = nlohmann::json;

namespace {
const std::string kSalt = *base64Decode("AAECAwQFBgcICQoLDA0ODw==");  // bytes 00..0f
const std::string kNonce = *base64Decode("oKGio6Slpqeoqaqr");         // bytes a0..ab
const std::string kAccented = "éàèùâêîô";                             // 8 letters, 16 bytes

// Written by the page's algorithm (Node's PBKDF2 and AES-GCM) with 10000 iterations, in
// the page's member order.
const std::string kPageEnvelope =
    R"({"qvenc":1,"alg":"AES-256-GCM","kdf":"PBKDF2-SHA256","it":10000,"salt":"EBESExQVFhcYGRobHB0eHw==",)"
    R"("iv":"sLGys7S1tre4ubq7","data":"z0MXwdrGHZTSWuPki3dbqIlXFkcHfzBwOO8="})";

std::string withMember(const std::string& envelope, const std::string& key, const json& value) {
  json j = json::parse(envelope);
  j[key] = value;
  return j.dump();
}
}  // namespace

TEST(Envelope, knownAnswerForFixedSaltAndNonce) {
  // Expected value computed by Node's crypto (the page's algorithm) for the same inputs.
  auto env = encQVENCWith(R"({"qvbk":1,"école":"Société"})", "Éléphant", kSalt, kNonce);
  ASSERT_TRUE(env) << env.error();
  EXPECT_EQ(
      env.value(),
      R"({"alg":"AES-256-GCM","data":"Tvce5VPKXInR2caz0b81bNlKzr/WXeii9aiGnfzOD8sO/0xit/73780XVJWjIUc=",)"
      R"("it":210000,"iv":"oKGio6Slpqeoqaqr","kdf":"PBKDF2-SHA256","qvenc":1,"salt":"AAECAwQFBgcICQoLDA0ODw=="})");
}

// The Base64 is written in slices of 192 KiB of sealed bytes; around their ends too, the data
// member is the encoding of the sealing in one piece.
TEST(Envelope, theDataIsTheBase64OfTheSealedTextAtEveryLength) {
  const std::string password = "Éléphant";
  const auto key = crypto::pbkdf2Sha256(password, kSalt, kEnvelopeIterations, crypto::kAesKeyBytes).value();
  const std::string_view keyView(reinterpret_cast<const char*>(key.data()), key.size());
  const std::size_t slice = 3 * 65536 - crypto::kGcmTagBytes;
  for (std::size_t n : {slice - 1, slice, slice + 1, 2 * slice + 17}) {
    std::string plain(n, '\0');
    for (std::size_t i = 0; i < n; ++i) plain[i] = char('a' + i * 7 % 26);
    auto env = encQVENCWith(plain, password, kSalt, kNonce);
    ASSERT_TRUE(env) << env.error();
    EXPECT_EQ(json::parse(env.value())["data"], base64Encode(crypto::aesGcmSeal(keyView, kNonce, plain).value())) << n;
  }
}

// Sealed and encoded piece by piece: at every length around the pieces' ends, and with a sink
// that fails half-way, whose failure is the answer.
TEST(Envelope, sealedInPiecesItIsTheSealingInOnePiece) {
  const std::string password = "Éléphant";
  const auto keyBytes = crypto::pbkdf2Sha256(password, kSalt, kEnvelopeIterations, crypto::kAesKeyBytes).value();
  const EnvelopeKey key{kSalt, std::string(keyBytes.begin(), keyBytes.end())};
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), kSealPiece - 1, kSealPiece,
                        kSealPiece + 1, kSealPiece + 2, 2 * kSealPiece + 4}) {
    std::string plain(n, '\0');
    for (std::size_t i = 0; i < n; ++i) plain[i] = char(i * 131 % 251);
    std::string text;
    std::size_t pieces = 0;
    auto put = [&](std::string_view piece) {
      ++pieces;
      text += piece;
      return okStatus();
    };
    std::string inPlace = plain;
    ASSERT_TRUE(sealQVENC(inPlace, key, put)) << n;
    json j = json::parse(text);
    EXPECT_EQ(decQVENC(text, password).value(), plain) << n;
    // The nonce is fresh: the same one seals the same bytes in one piece.
    const std::string nonce = *base64Decode(j["iv"].get<std::string>());
    EXPECT_EQ(j["data"], base64Encode(crypto::aesGcmSeal(key.key, nonce, plain).value())) << n;
    EXPECT_EQ(j["salt"], base64Encode(kSalt));
    if (n > kSealPiece) {
      EXPECT_GT(pieces, 3u) << "the text was not given in pieces";
    }
  }

  std::string big(3 * kSealPiece, 'x');
  std::size_t puts = 0;
  auto failing = sealQVENC(big, key, [&](std::string_view) -> Status {
    return ++puts == 3 ? Status(Error{"disque plein"}) : okStatus();
  });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error(), "disque plein");
  EXPECT_EQ(puts, 3u);
}

TEST(Envelope, roundTripWithFreshSaltAndNonceEachTime) {
  const std::string text = R"({"qvbk":1,"db":{"eleves":[{"nom":"Koné Aïcha"}]}})";
  auto a = encQVENC(text, kAccented);
  auto b = encQVENC(text, kAccented);
  ASSERT_TRUE(a && b);
  json ja = json::parse(a.value()), jb = json::parse(b.value());
  for (const char* k : {"salt", "iv", "data"}) EXPECT_NE(ja[k], jb[k]) << k;
  EXPECT_EQ(ja["salt"].get<std::string>().size(), 24u);
  EXPECT_EQ(ja["iv"].get<std::string>().size(), 16u);
  EXPECT_EQ(ja["it"], 210000);
  EXPECT_EQ(decQVENC(a.value(), kAccented).value(), text);
  EXPECT_EQ(decQVENC(b.value(), kAccented).value(), text);
}

// Also the lowest iteration count a reader accepts.
TEST(Envelope, anEnvelopeOfThePageOpens) {
  auto plain = decQVENC(kPageEnvelope, kAccented);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain.value(), R"({"qvbk":1})");
}

TEST(Envelope, alteredOrWronglyOpenedEnvelopesFailAlike) {
  auto env = encQVENC("{\"qvbk\":1}", kAccented).value();
  json j = json::parse(env);
  auto changedFirst = [&](const char* key) {
    std::string v = j[key];
    v[0] = v[0] == 'A' ? 'B' : 'A';
    return withMember(env, key, v);
  };
  const std::pair<std::string, std::string> cases[] = {
      {changedFirst("data"), kAccented},
      {changedFirst("iv"), kAccented},
      {changedFirst("salt"), kAccented},
      {env, "eaeuaeio"},       // the same letters without accents
      {env, kAccented + " "},  // passwords are not trimmed
      {withMember(env, "it", 9999), kAccented},
      {withMember(env, "it", 10000001), kAccented},
      {withMember(env, "it", 4000000000LL), kAccented},
      {withMember(env, "it", -210000), kAccented},
      {withMember(env, "it", "210000"), kAccented},
      {withMember(env, "data", 12), kAccented},
      {"[1,2]", kAccented},
      {"pas du json", kAccented},
  };
  for (const auto& [text, password] : cases) {
    auto r = decQVENC(text, password);
    ASSERT_FALSE(r) << text.substr(0, 80);
    EXPECT_EQ(r.error(), "Mot de passe incorrect ou fichier altéré.");
  }
  EXPECT_TRUE(decQVENC(env, kAccented));
}
