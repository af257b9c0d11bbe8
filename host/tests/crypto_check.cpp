// Known answers of the crypto backend and of the envelope, without a test framework, so the
// Windows build (CNG, DPAPI) can be checked under wine against the values OpenSSL gives.
// Prints one line per failed check; exits with 0 when every check passes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "backup/envelope.h"
#include "common/encoding.h"
#include "crypto/crypto.h"
#include "platform/platform.h"

using namespace qv;

namespace {

int failures = 0;

void check(const char* what, const std::string& got, const std::string& want) {
  if (got == want) return;
  ++failures;
  std::printf("ÉCHEC %s : %s au lieu de %s\n", what, got.c_str(), want.c_str());
}

}  // namespace

int main() {
  const std::string salt = *base64Decode("AAECAwQFBgcICQoLDA0ODw==");
  const std::string nonce = *base64Decode("oKGio6Slpqeoqaqr");
  const std::string accented = "\xc3\xa9\xc3\xa0\xc3\xa8\xc3\xb9\xc3\xa2\xc3\xaa\xc3\xae\xc3\xb4";  // éàèùâêîô

  check("sha256", toHex(crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  check("hmac", toHex(crypto::hmacSha256("key", "The quick brown fox jumps over the lazy dog")),
        "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
  // RFC 7914, section 11.
  check("pbkdf2", toHex(crypto::pbkdf2Sha256("passwd", "salt", 1, 64).value()),
        "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
        "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  auto env = backup::encQVENCWith(
      "{\"qvbk\":1,\"\xc3\xa9"
      "cole\":\"Soci\xc3\xa9t\xc3\xa9\"}",
      "\xc3\x89l\xc3\xa9phant", salt, nonce);
  check("enveloppe", env ? env.value() : env.error(),
        "{\"alg\":\"AES-256-GCM\",\"data\":\"Tvce5VPKXInR2caz0b81bNlKzr/WXeii9aiGnfzOD8sO/0xit/73780XVJWjIUc=\","
        "\"it\":210000,\"iv\":\"oKGio6Slpqeoqaqr\",\"kdf\":\"PBKDF2-SHA256\",\"qvenc\":1,"
        "\"salt\":\"AAECAwQFBgcICQoLDA0ODw==\"}");
  const std::string page =
      "{\"qvenc\":1,\"alg\":\"AES-256-GCM\",\"kdf\":\"PBKDF2-SHA256\",\"it\":10000,"
      "\"salt\":\"EBESExQVFhcYGRobHB0eHw==\",\"iv\":\"sLGys7S1tre4ubq7\",\"data\":"
      "\"z0MXwdrGHZTSWuPki3dbqIlXFkcHfzBwOO8=\"}";
  auto plain = backup::decQVENC(page, accented);
  check("lecture", plain ? plain.value() : plain.error(), "{\"qvbk\":1}");
  auto wrong = backup::decQVENC(page, "eaeuaeio");
  check("mauvais mot de passe", wrong ? wrong.value() : wrong.error(), backup::kEnvelopeFailure);
  auto round = backup::encQVENC(std::string(100000, 'x'), accented);
  auto back = round ? backup::decQVENC(round.value(), accented) : Result<std::string>(Error{round.error()});
  check("aller-retour", back ? std::to_string(back.value().size()) : back.error(), "100000");
  // Sealed in pieces (as a store seals), the bytes and the tag of the sealing in one call.
  std::string text(100003, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char(i * 131 % 251);
  const std::string key(32, 'k');
  const std::string whole = crypto::aesGcmSeal(key, nonce, text).value();
  std::string pieces, sealing = text;
  auto tag = crypto::aesGcmSealPieces(key, nonce, sealing, 7777, [&pieces](std::string_view piece) {
    pieces += piece;
    return okStatus();
  });
  check("morceaux", !tag ? tag.error() : pieces + tag.value() == whole ? "identiques" : "différents", "identiques");

  // Where the POSIX side keeps its sealing key; Windows seals for the account instead.
  const std::string keys =
      platform::joinPath(platform::tempDir(), "qv-crypto-check-" + toHex(crypto::randomBytes(6).value()));
  auto sealed = platform::seal("jeton-secret", keys);
  check("scellé qv1:", sealed ? sealed.value().substr(0, 4) : sealed.error(), "qv1:");
  auto opened = sealed ? platform::unseal(sealed.value(), keys) : Result<std::string>(Error{"-"});
  check("descellé", opened ? opened.value() : opened.error(), "jeton-secret");
  auto foreign = platform::unseal("qv1:" + base64Encode(std::string(64, 'z')), keys);
  check("blob étranger refusé", foreign ? "accepté" : "refusé", "refusé");
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::u8path(keys), ignored);
  if (failures == 0) std::printf("crypto : tout passe\n");
  return failures == 0 ? 0 : 1;
}
